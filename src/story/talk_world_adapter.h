#pragma once
// The talks' view of the running action world: its notifications, fast travel, stage,
// event sound channel, character control, game camera, view 0's camera stack, music
// slot 0 and the effects of the talk's group. The calls come from the world's system step, which the control manager's and
// the cameras' tickers follow, so the world state read here is not being written.
//
// The talk camera's shots are composed from the characters' shot points and view 0's lens,
// tested with the camera's collision radius against the terrain meshes and placed on the
// fixed camera 4; the missions are reached once the story managers hand over the mission
// manager; command 3 opens the world's menus; commands 33 and 34 set the characters'
// talk motion and expression keys through the control manager. The cut-scene player is
// the story managers' own, handed over once made (its queries answer as absent before).
#include "story/talk/talk_world.h"

namespace app::game::action {

class ActionWorld;
class CutScenePlayer;
class MissionManager;

class TalkWorldAdapter final : public TalkWorld {
 public:
  explicit TalkWorldAdapter(ActionWorld* world) : world_(world) {}

  // The world's cut-scene player (null: none). Its queries take the player's lock; the
  // talks step in "World(System)", which the player's own step follows, so the talk lock
  // held here is never waited for by the player at the same time.
  void set_cut_scene_player(CutScenePlayer* player) { cut_scenes_ = player; }
  bool HasCutScenePlayer() override { return cut_scenes_ != nullptr; }
  bool HasCurrentCutScene() override;
  bool IsCutScenePlayerStarted() override;

  bool IsActionWorld() override { return true; }
  void PostNotification(uint32_t kind, const void* payload) override;
  bool IsFastTravelIdle() override;
  bool IsStageReady() override;

  // Command 3's menus 0-3 (dress, exploration, creation, disassembly) by their name hashes.
  bool RequestMenu(uint32_t menu) override;
  uint32_t OpenMenuHash() override;

  void FadeInEventChannel() override;
  void FadeOutEventChannel() override;
  bool IsEventChannelFading() override;

  bool HasControlManager() override;
  uint32_t PlayerActorId() override;
  void BeginTalkControl(const uint32_t* ids, uint32_t count) override;
  void EndTalkControl(const uint32_t* ids, uint32_t count) override;
  bool IsPlayerActionSetReady() override;
  void SetTalkMotion(uint32_t actor_id, uint32_t motion_key) override;
  void SetTalkExpression(uint32_t actor_id, uint32_t expression_key) override;
  void ClearTalkExpressions() override;
  bool GetActorEulerAngles(uint32_t actor_id, float angles[3]) override;
  void SetActorEulerAngles(uint32_t actor_id, const float angles[3]) override;

  bool HasGameCamera() override;
  void RequestShake(float frames, float amplitude, bool endless) override;
  void StopShake(float fade) override;
  void SetCameraTargetFromParam(uint32_t param_id) override;
  void PushTalkCamera() override;
  void PopTalkCamera() override;
  bool GetTalkActor(uint32_t actor_id, ActorView* view) override;
  bool GetTalkLens(TalkLens* lens) override;
  bool IsSweepClear(const TalkVec3& from, const TalkVec3& delta) override;
  void TurnTalkActor(uint32_t actor_id, float yaw) override;
  void ApplyTalkShot(const TalkShot& shot) override;
  void SetTalkProjectionFlag(uint8_t value) override;

  bool HasMissions() override { return missions_ != nullptr; }
  // The talk names its own id as the challenge id.
  void AcceptMissionByTalk(uint32_t code, uint32_t talk_id) override;
  void set_missions(MissionManager* missions) { missions_ = missions; }

  void PlayTalkMusic(uint32_t sheet, uint32_t cue, float fade) override;
  void StopTalkMusic(float fade) override;
  void SetTalkMusicVolume(float volume, float fade) override;
  // The talk's voices and sounds (effect group 0x80000000), stopped at once.
  void StopTalkEffects() override;

 private:
  ActionWorld* world_;
  MissionManager* missions_ = nullptr;
  CutScenePlayer* cut_scenes_ = nullptr;
};

}  // namespace app::game::action
