#pragma once
// The action world's cast of a cut scene: the actor registry (borrowed world characters,
// characters the cut scene creates, the models of its cuts), the created-character table,
// each cut's model table, and the cut command playback over the registry.
//
// A borrowed character is saved when the player starts and given back as it was when
// everything ends with restoring; a created character lives until everything ends and
// takes part once it has loaded and been adopted; a cut's models live from the loading of
// the cut until it is released. Every operation takes the player's lock (re-entrant: the
// player's own calls come with it held).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "story/cut/cut_actor_registry.h"
#include "story/cut/cut_commands.h"
#include "story/cut/cut_scene_world.h"

namespace app::actor {
class Actor;
class Character;
}  // namespace app::actor
namespace qor::async {
class CriticalSection;
}
namespace zk {
class Mesh;
}

namespace app::game::action {

class CutSceneCharacter;

struct CutSceneCreatedCharacter {
  uint32_t profile_id = 0;
  uint32_t form_index = 0;
  CutSceneCharacter* character = nullptr;
  uint32_t registry_key = 0;  // 0 until loaded and adopted
  uint32_t form_id = 0;
  uint32_t index = 0;
};

struct CutSceneModelEntry {
  uint32_t key = 0;
  app::actor::Actor* entity = nullptr;
  uint32_t model_id = 0;
  uint32_t registry_key = 0;  // 0: no registry entry
};

// The texture path of a cut model's mesh: kind 1 only, "<id %08x>.qtex" in the cut-scene
// texture folder; other kinds write nothing.
void ResolveCutSceneTexturePath(char* out, uint32_t size, uint32_t kind, uint32_t id, zk::Mesh* mesh);

// The world's side of a cut scene in the running action world (nothing outside it):
// every character of the world's actor list is deactivated for the cut scene and its
// effects stopped, and the mob and enemy managers hold (bit 2 of their hold words); the
// show takes the deactivation off first, the resume puts effects and managers back.
void HideWorldForCutScene();
void ShowWorldCharacters();
void ResumeWorldAfterCutScene();
// The first character of the action world's actor list with that profile id, or null.
app::actor::Character* FindWorldCharacterByProfile(uint32_t profile_id);

class ActionCutSceneCast final : public CutSceneCast {
 public:
  static constexpr uint32_t kFreeIndexCount = 10;
  static constexpr uint64_t kCutSceneTimeScaleSource = 0x40000000u;

  ActionCutSceneCast();
  ~ActionCutSceneCast() override;
  ActionCutSceneCast(const ActionCutSceneCast&) = delete;
  ActionCutSceneCast& operator=(const ActionCutSceneCast&) = delete;

  // The player whose lock guards the cast and whose allocator index the models use.
  void BindPlayer(CutScenePlayer* player) { player_ = player; }

  // The seam.
  uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutStream& stream,
                   uint64_t offset, float ratio, bool has_talk) override;
  void AdoptCreatedCharacters() override;
  bool AreCreatedCharactersAdopted() override;
  bool HasUnadoptedCharacter() override { return !AreCreatedCharactersAdopted(); }
  void CreateCutModels(CutSceneCutSequence& cut) override;
  bool AreCutModelsLoaded(CutSceneCutSequence& cut) override;
  void RegisterCutModels(CutSceneCutSequence& cut) override;
  void ActivateCutModels(CutSceneCutSequence& cut) override;
  void ReleaseCutModels(CutSceneCutSequence& cut) override;
  void StopCutHandles(CutSceneCutSequence& cut) override;
  void PrepareActors() override;
  void ReleaseActorMotionSets() override;
  void RestoreActors() override;
  void DiscardCreatedCharacters() override;
  void HideActors() override;
  void RestartActorMotions() override;
  void DeactivateWorldCharacters() override { HideWorldForCutScene(); }

  // Registration. A created character: nothing when a record of the same (profile id,
  // form index, form id, index) exists; else a new character in the "Game" layer, whose
  // data id is the Database's first form record of the profile with that form.
  void CreateCutSceneCharacter(uint32_t form_id, uint32_t index, uint32_t profile_id, uint32_t form_index);
  // A borrowed character (data type 1 of the script function).
  void RegisterWorldCharacter(uint32_t form_id, uint32_t index, app::actor::Character* character,
                              uint32_t end_show_type, uint32_t end_state_machine_type, bool alias);
  // Stores an entry under the key of (id, index), replacing the block of that key; the key.
  uint32_t AddActorEntry(uint32_t id, uint32_t index, app::actor::Actor* actor, uint32_t end_show_type,
                         uint32_t end_state_machine_type, bool alias, bool created, bool model);
  // Under the first index 0-9 whose key is free; 0 when all ten are taken.
  uint32_t AddActorEntryAtFreeIndex(uint32_t model_id, app::actor::Actor* actor, uint32_t end_show_type,
                                    uint32_t end_state_machine_type, bool alias, bool created, bool model);
  // Both erase without restoring anything.
  void UnregisterCharacter(uint32_t form_id, uint32_t index);
  void EraseActorEntry(uint32_t key);

  // A borrowed character's state, once per entry, and its return.
  void SaveCharacterState(CutSceneActorEntry& entry);
  void RestoreCharacterState(CutSceneActorEntry& entry);

  // State for tests and diagnostics (take the player's lock to read a consistent set).
  CutSceneActorRegistry& actors() { return actors_; }
  const std::vector<CutSceneCreatedCharacter>& created() const { return created_; }
  const std::vector<CutSceneModelEntry>* models_of(const CutSceneCutSequence& cut) const;

 private:
  qor::async::CriticalSection* lock();
  void DropMotionSet(CutSceneActorEntry& entry);

  CutScenePlayer* player_ = nullptr;
  CutSceneActorRegistry actors_;
  CutCommandPlayback playback_{actors_};
  std::vector<CutSceneCreatedCharacter> created_;
  std::unordered_map<const CutSceneCutSequence*, std::vector<CutSceneModelEntry>> models_;
};

}  // namespace app::game::action
