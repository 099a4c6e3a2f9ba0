#include "story/talk_world_adapter.h"

#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "story/mission/mission_manager.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
constexpr uint32_t kEventChannel = 11;
constexpr uint32_t kTalkMusicSlot = 0;
constexpr uint32_t kTalkCamera = 4;
}  // namespace

void TalkWorldAdapter::PostNotification(uint32_t kind, const void* payload) { world_->PostNotification(kind, payload); }
bool TalkWorldAdapter::IsFastTravelIdle() { return world_->fast_travel_state() == 14; }
bool TalkWorldAdapter::IsStageReady() { return world_->IsStageReady(); }

void TalkWorldAdapter::FadeInEventChannel() { world_->FadeInEventChannel(); }
void TalkWorldAdapter::FadeOutEventChannel() { world_->FadeOutEventChannel(); }

bool TalkWorldAdapter::IsEventChannelFading() {
  system::GameSoundController* sound = world_->services().sound;
  if (sound == nullptr) return false;
  const system::VolumeChannel channel = sound->volumes().channel(kEventChannel);
  return channel.elapsed < channel.duration;
}

bool TalkWorldAdapter::HasControlManager() { return world_->control() != nullptr; }

uint32_t TalkWorldAdapter::PlayerActorId() {
  actor::PlayableCharacter* player = world_->playable();
  return player != nullptr ? core::AcquireActorId(player) : 0;
}

void TalkWorldAdapter::BeginTalkControl(const uint32_t* ids, uint32_t count) {
  if (CharacterControlManager* control = world_->control()) control->BeginTalkControl(ids, count, false);
}

void TalkWorldAdapter::EndTalkControl(const uint32_t* ids, uint32_t count) {
  if (CharacterControlManager* control = world_->control()) control->EndTalkControl(ids, count, false);
}

bool TalkWorldAdapter::IsPlayerActionSetReady() {
  CharacterControlManager* control = world_->control();
  return control == nullptr || control->IsPlayerActionSetReady();
}

bool TalkWorldAdapter::GetActorEulerAngles(uint32_t actor_id, float angles[3]) {
  core::Entity* entity = core::FindActorById(actor_id);
  if (entity == nullptr) return false;
  for (int a = 0; a < 3; ++a) angles[a] = entity->root_angles[a];
  return true;
}

void TalkWorldAdapter::SetActorEulerAngles(uint32_t actor_id, const float angles[3]) {
  if (core::Entity* entity = core::FindActorById(actor_id)) core::SetActorEulerAnglesV(entity, angles);
}

bool TalkWorldAdapter::HasGameCamera() { return world_->game_camera() != nullptr; }

void TalkWorldAdapter::RequestShake(float frames, float amplitude, bool endless) {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  // The shake stands where view 0's camera is.
  const core::CameraViewRecord* view = cameras->GetViewCamera(0);
  qor::math::Vector3 position{0.0f, 0.0f, 0.0f};
  if (view != nullptr) position = {view->camera.eye[0], view->camera.eye[1], view->camera.eye[2]};
  cameras->RequestShake(0, 1.0f, 0.0f, frames, 0, amplitude, 0, 0, &position, endless ? 1 : 0);
}

void TalkWorldAdapter::StopShake(float fade) {
  if (system::GameCameraManager* cameras = world_->services().cameras) cameras->StopShake(0, fade);
}

void TalkWorldAdapter::SetCameraTargetFromParam(uint32_t param_id) {
  if (world_->camera_targets() == nullptr) return;
  system::SetCameraTargetFromParam(world_->camera_targets(), 2, world_->services().database, param_id);
}

void TalkWorldAdapter::PushTalkCamera() {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  cameras->PushViewCamera(0);
  cameras->SetViewCamera(0, kTalkCamera, 0.0f, 0);
}

void TalkWorldAdapter::PopTalkCamera() {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  cameras->SetViewCamera(0, cameras->PopViewCamera(0), 0.0f, 0);
}

void TalkWorldAdapter::PlayTalkMusic(uint32_t sheet, uint32_t cue, float fade) {
  system::GameSoundController* sound = world_->services().sound;
  if (sound == nullptr) return;
  // Requesting the slot also clears its stop bit.
  sound->ActivateMusicSlot(kTalkMusicSlot);
  sound->PlayMusicSlot(kTalkMusicSlot, cue, fade, sheet, 0);
}

void TalkWorldAdapter::StopTalkMusic(float fade) {
  if (system::GameSoundController* sound = world_->services().sound) sound->StopMusicSlot(kTalkMusicSlot, fade);
}

void TalkWorldAdapter::SetTalkMusicVolume(float volume, float fade) {
  if (system::GameSoundController* sound = world_->services().sound) sound->SetMusicSlotVolume(kTalkMusicSlot, volume, fade);
}

void TalkWorldAdapter::AcceptMissionByTalk(uint32_t code, uint32_t talk_id) {
  if (missions_ != nullptr) missions_->AcceptByTalk(code, talk_id);
}

}  // namespace app::game::action
