#include "story/cut/cut_scene_character.h"

#include "entity/core/entity_component.h"

namespace app::game::action {

const zk::TypeTag CutSceneCharacter::kTypeTag{"app::game::action::CutSceneCharacter"};

void RampCharacterToFull(app::actor::Character* character) {
  for (app::actor::ValueRamp& ramp : character->ramps) {
    if (ramp.target == 1.0f) continue;
    ramp.start = ramp.current;
    ramp.target = 1.0f;
    ramp.elapsed = 0.0f;
    ramp.duration = 0.0f;
    character->ramp_changed = 1;
  }
}

CutSceneCharacter::CutSceneCharacter(uint32_t data_id, uint8_t form_index)
    : Character(kName, data_id, 0, 2, form_index, 0) {
  RampCharacterToFull(this);
  if (move != nullptr) move->Disable();
  ReplaceCharacterStatus(new CutSceneCharacterStatus(this, allocator_number));
}

void CutSceneCharacter::Discard() {
  if (status != nullptr) status->RemoveBodyGroup();
  Character::Discard();
}

}  // namespace app::game::action
