#include "control/camera/game_camera_link.h"

#include "characters/character.h"
#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"

namespace app::system {

bool GameCameraLinkForControl::PlayMotionCamera(app::actor::Character* character, uint32_t id, const void* image,
                                                uint64_t size) {
  if (manager_ == nullptr || image == nullptr || size == 0) return false;
  if (manager_->GetCamera(kMotionCameraSlot) == nullptr) manager_->CreateMotionCamera(kMotionCameraSlot);
  if (manager_->GetCamera(kMotionCameraSlot) == nullptr) return false;
  qor::node::TransformNode* parent = character != nullptr ? character->GetRootNode() : nullptr;
  // The motion camera only reads the image; the character keeps it loaded while it lives.
  manager_->SetupMotionCamera(kMotionCameraSlot, const_cast<void*>(image), size, parent);
  if (!playing_) manager_->PushViewCamera(kView);
  manager_->SetViewCamera(kView, kMotionCameraSlot, kBlendFrames, 0);
  playing_ = true;
  motion_id_ = id;
  return true;
}

bool GameCameraLinkForControl::FollowPlayer(app::actor::PlayableCharacter* player) {
  auto* camera = manager_ != nullptr ? dynamic_cast<GameCamera*>(manager_->GetCamera(kGameCameraSlot)) : nullptr;
  if (camera == nullptr || player == nullptr) return false;
  // Follow takes the player's actor id and root node; a camera that has both already
  // keeps its target (an id of 0 means the entity table had none to give).
  if (camera->target_node() != player->GetRootNode() || camera->target_actor_id() == 0) camera->Follow(player);
  return true;
}

void GameCameraLinkForControl::StartCameraTransition(uint32_t camera, float duration) {
  if (manager_ != nullptr) manager_->StartCameraTransition(camera, duration);
}

void GameCameraLinkForControl::EndMotionCamera() {
  if (!playing_ || manager_ == nullptr) return;
  const uint32_t previous = manager_->PopViewCamera(kView);
  if (manager_->GetCamera(previous) != nullptr) manager_->SetViewCamera(kView, previous, kBlendFrames, 0);
  else manager_->ClearViewCamera(kView);
  manager_->StopCameraMotion(kMotionCameraSlot);
  playing_ = false;
  motion_id_ = 0;
}

}  // namespace app::system
