#pragma once
// The cut-scene player's view of the running action world: its notifications, transition
// state, event sound channel, talk manager and camera manager; the reflection byte goes
// to the application engine, the skippable cut scene's bit to the engine's event flag
// word (the seam's own default).
#include "story/cut/cut_scene_world.h"

namespace app::game::action {

class ActionWorld;
class TalkManager;

class ActionCutSceneWorld final : public CutSceneWorld {
 public:
  ActionCutSceneWorld(ActionWorld* world, TalkManager* talks) : world_(world), talks_(talks) {}
  bool IsActionWorld() override { return true; }
  bool HoldsCutScenePlayer() override { return true; }
  void PostNotification(uint32_t kind, const void* payload) override;
  bool IsTransitionIdle() override;
  void FadeInEventChannel() override;
  void FadeOutEventChannel() override;
  bool HasTalkManager() override { return talks_ != nullptr; }
  uint32_t GetCurrentTalkId() override;
  core::CameraManager* cameras() override;
  void SetReflectionPassEnabled(bool on) override;

 private:
  ActionWorld* world_;
  TalkManager* talks_;
};

}  // namespace app::game::action
