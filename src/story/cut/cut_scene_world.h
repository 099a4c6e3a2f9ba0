#pragma once
// What the cut-scene player uses of the world it plays in, and the seam of the parts of
// playback that come from the cut's characters and commands.
//
// CutSceneWorld: the action world's notifications, transition state, event sound channel,
// talk manager and camera manager. The story services implement it over the action world;
// the defaults answer as a world that is not the action world.
//
// CutSceneCast: the cut command playback and the cut-scene characters and models. The
// action world's cast (ActionCutSceneCast, cut_scene_cast.h) implements it; the defaults
// are a cast of nobody, for players outside the action world and for tests: records pass
// without effect as their time comes, no model or character is made and every wait on
// them is met.
#include <cstdint>

#include "script/event/cut_stream.h"

namespace core {
class CameraManager;
}

namespace app::game::action {

class CutScenePlayer;
struct CutSceneCutSequence;

class CutSceneWorld {
 public:
  virtual ~CutSceneWorld() = default;
  virtual bool IsActionWorld() { return false; }
  // The world keeps this player as its cut-scene player (results are posted only then).
  virtual bool HoldsCutScenePlayer() { return false; }
  // Posted through the world, never under the player's lock.
  virtual void PostNotification(uint32_t kind, const void* payload) {
    (void)kind;
    (void)payload;
  }
  // No world transition runs (the world's transition state is 14).
  virtual bool IsTransitionIdle() { return true; }
  virtual void FadeInEventChannel() {}
  virtual void FadeOutEventChannel() {}
  virtual bool HasTalkManager() { return false; }
  // Takes the talk manager's read lock.
  virtual uint32_t GetCurrentTalkId() { return 0; }
  // The engine's camera manager; null: the camera calls are skipped.
  virtual core::CameraManager* cameras() { return nullptr; }
  // Bit 0 of the engine's event flag word: a skippable cut scene runs.
  // default is the game's answer: the word is the engine's, whichever world plays.
  virtual void SetEventFlag(bool on);
  virtual void SetReflectionPassEnabled(bool on) { (void)on; }
};

class CutSceneCast {
 public:
  virtual ~CutSceneCast() = default;
  // Runs the records of `stream` from `offset` while their time is below `ratio`; the
  // offset of the first record left. The empty seam passes them without effect.
  virtual uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutStream& stream,
                           uint64_t offset, float ratio, bool has_talk);
  // Created characters: adopted into the actor registry once loaded.
  virtual void AdoptCreatedCharacters() {}
  virtual bool AreCreatedCharactersAdopted() { return true; }
  // A created character has no registry key yet (the whole update waits).
  virtual bool HasUnadoptedCharacter() { return false; }
  // A cut's models: made when its archive is read, loaded, registered, activated for
  // playback (deactivation reason 64 kept until its motion command) and released.
  virtual void CreateCutModels(CutSceneCutSequence& cut) { (void)cut; }
  virtual bool AreCutModelsLoaded(CutSceneCutSequence& cut) {
    (void)cut;
    return true;
  }
  virtual void RegisterCutModels(CutSceneCutSequence& cut) { (void)cut; }
  virtual void ActivateCutModels(CutSceneCutSequence& cut) { (void)cut; }
  virtual void ReleaseCutModels(CutSceneCutSequence& cut) { (void)cut; }
  // Stops the effects and sounds a cut's commands started.
  virtual void StopCutHandles(CutSceneCutSequence& cut) { (void)cut; }
  // The registered actors: prepared at the start, their motion sets dropped, restored,
  // hidden; the created characters discarded; motions restarted after a fast-forward.
  virtual void PrepareActors() {}
  virtual void ReleaseActorMotionSets() {}
  virtual void RestoreActors() {}
  virtual void DiscardCreatedCharacters() {}
  virtual void RestartActorMotions() {}
  virtual void HideActors() {}
  // The world's characters are deactivated for the cut scene (the start's second half).
  virtual void DeactivateWorldCharacters() {}
};

}  // namespace app::game::action
