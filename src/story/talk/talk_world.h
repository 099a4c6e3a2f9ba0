#pragma once
// What the talk manager uses of the action world it runs in: the world's notifications,
// its cut-scene player, fast travel, menus, stage, event sound channel, game camera and
// character control. The story services implement it over the action world; the default
// answers as a world that is not the action world (every world-bound command then does
// nothing and the cursor moves on).
#include <cstdint>

#include "story/talk/talk_camera.h"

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

  // The talk camera: the characters' shot points, the lens of the camera bound to view 0,
  // the camera-radius sweep test, turning a character and placing camera 4's shot.
  struct ActorView {
    TalkVec3 position;
    float height = 0;
    TalkVec3 first_point;  // not raised
    TalkVec3 second_point;
    TalkVec3 forward;      // divided by the scale
    bool has_model = false;
  };
  virtual bool GetTalkActor(uint32_t, ActorView*) { return false; }
  virtual bool GetTalkLens(TalkLens*) { return false; }
  virtual bool IsSweepClear(const TalkVec3&, const TalkVec3&) { return true; }
  virtual void TurnTalkActor(uint32_t, float) {}
  virtual void ApplyTalkShot(const TalkShot&) {}
  // The byte option of camera 4's projection record, raised for the frame after a shot.
  virtual void SetTalkProjectionFlag(uint8_t) {}
  // View 0's camera saved and camera 4 bound in its place; the saved one bound again.
  virtual void PushTalkCamera() {}
  virtual void PopTalkCamera() {}

  // Music slot 0 of the sound controller (commands 40-42).
  virtual void PlayTalkMusic(uint32_t, uint32_t, float) {}
  virtual void StopTalkMusic(float) {}
  virtual void SetTalkMusicVolume(float, float) {}
  virtual void StopTalkEffects() {}
};

}  // namespace app::game::action
