#pragma once
// The character a cut scene creates: a character of the Database's data id and form that
// shows at full value at once, stands still until the cut scene moves it, and carries a
// status of its own.
#include <cstdint>

#include "characters/character.h"
#include "characters/character_status.h"

namespace app::game::action {

class CutSceneCharacterStatus final : public app::actor::CharacterStatus {
 public:
  CutSceneCharacterStatus(app::actor::Actor* owner, uint32_t allocator_number)
      : CharacterStatus(owner, allocator_number) {}
  // Set at construction: the status belongs to a cut scene's character.
  uint8_t cut_scene_owned = 1;
};

class CutSceneCharacter final : public app::actor::Character {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = 0xD87D6C0Du;  // its class name's hash
  static constexpr const char* kName = "CutSceneCharacter";

  CutSceneCharacter(uint32_t data_id, uint8_t form_index);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }
  // Takes the status's body shapes out first.
  void Discard() override;
};

// Every ramp of the character not at 1.0 reaches 1.0 at once (start := current, timer
// cleared) and the ramp-changed byte is set.
void RampCharacterToFull(app::actor::Character* character);

}  // namespace app::game::action
