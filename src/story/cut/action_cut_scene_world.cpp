#include "story/cut/action_cut_scene_world.h"

#include "control/camera/game_camera_manager.h"
#include "story/talk/talk_manager.h"
#include "world/action/action_world.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {

void ActionCutSceneWorld::PostNotification(uint32_t kind, const void* payload) { world_->PostNotification(kind, payload); }
bool ActionCutSceneWorld::IsTransitionIdle() { return world_->fast_travel_state() == 14; }
void ActionCutSceneWorld::FadeInEventChannel() { world_->FadeInEventChannel(); }
void ActionCutSceneWorld::FadeOutEventChannel() { world_->FadeOutEventChannel(); }
void ActionCutSceneWorld::SetReflectionPassEnabled(bool on) {
  if (system::EngineLink* engine = system::GetEngineLink()) engine->SetReflectionPassEnabled(on);
}
uint32_t ActionCutSceneWorld::GetCurrentTalkId() { return talks_ != nullptr ? talks_->GetCurrentTalkId() : 0; }
core::CameraManager* ActionCutSceneWorld::cameras() { return world_->services().cameras; }

}  // namespace app::game::action
