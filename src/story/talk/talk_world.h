#pragma once
// What the talk manager uses of the action world it runs in: the world's notifications,
// its cut-scene player, fast travel, menus, stage, event sound channel, game camera and
// character control. The story services implement it over the action world; the default
// answers as a world that is not the action world (every world-bound command then does
// nothing and the cursor moves on).
#include <cstdint>

namespace app::game::action {

class TalkWorld {
 public:
  virtual ~TalkWorld() = default;
  virtual bool IsActionWorld() { return false; }
  // Posted through the world, never under the talk manager's lock.
  virtual void PostNotification(uint32_t, const void*) {}

  virtual bool HasCutScenePlayer() { return false; }
  virtual bool HasCurrentCutScene() { return false; }
  virtual bool IsCutScenePlayerStarted() { return true; }
  // Fast travel state 14 is idle.
  virtual bool IsFastTravelIdle() { return true; }
  virtual bool IsStageReady() { return true; }

  // Menus of command 3 (0-3): false when another menu is already requested.
  virtual bool RequestMenu(uint32_t) { return false; }
  // The name hash of the open menu, 0 when none.
  virtual uint32_t OpenMenuHash() { return 0; }

  virtual void FadeInEventChannel() {}
  virtual void FadeOutEventChannel() {}
  virtual bool IsEventChannelFading() { return false; }

  // Character control; false from HasControlManager makes the others unused.
  virtual bool HasControlManager() { return false; }
  virtual uint32_t PlayerActorId() { return 0; }
  virtual void BeginTalkControl(const uint32_t*, uint32_t) {}
  virtual void EndTalkControl(const uint32_t*, uint32_t) {}
  virtual bool IsPlayerActionSetReady() { return true; }
  virtual void SetTalkMotion(uint32_t, uint32_t) {}
  virtual void SetTalkExpression(uint32_t, uint32_t) {}
  virtual void ClearTalkExpressions() {}
  virtual bool GetActorEulerAngles(uint32_t, float[3]) { return false; }
  virtual void SetActorEulerAngles(uint32_t, const float[3]) {}

  // Game camera: a shake (kind 0) and its stop; camera-target row 2 from a parameter record.
  virtual bool HasGameCamera() { return false; }
  virtual void RequestShake(float, float, bool) {}
  virtual void StopShake(float) {}
  virtual void SetCameraTargetFromParam(uint32_t) {}

  virtual bool HasMissions() { return false; }
  virtual void AcceptMissionByTalk(uint32_t, uint32_t) {}

  // Music slot 0 of the sound controller (commands 40-42).
  virtual void PlayTalkMusic(uint32_t, uint32_t, float) {}
  virtual void StopTalkMusic(float) {}
  virtual void SetTalkMusicVolume(float, float) {}
  virtual void StopTalkEffects() {}
};

}  // namespace app::game::action
