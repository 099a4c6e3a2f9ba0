// Forms: the form keys, the form records from the database and the form change.
#include <cstdio>

#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/character_status.h"
#include "game_data/database.h"

namespace app::actor {

namespace {
// Modifier kinds that scale the hero's form timer: its start (the change to form index 2)
// and its end (any other form).
constexpr uint32_t kFormTimerStartModifier = 2;
constexpr uint32_t kFormTimerEndModifier = 3;
constexpr uint8_t kTimedForm = 2;
}  // namespace

uint8_t FormHashToIndex(uint32_t form_key) {
  for (uint8_t i = 0; i < Character::kFormCount; ++i) {
    if (Character::kFormKeys[0][i] == form_key || Character::kFormKeys[1][i] == form_key) return i;
  }
  return Character::kNoForm;
}

uint32_t FormIndexToHash(uint32_t form_index) {
  return Character::kFormKeys[0][form_index < Character::kFormCount ? form_index : 0];
}

void Character::ReadForms() {
  const app::system::Database* database = GetCharacterDatabase();
  if (database == nullptr) return;
  const uint32_t count = database->GetFormTableCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (database->GetFormTableKey(i) != data_id_) continue;
    const app::system::ParamView entry = database->GetFormTableEntry(i);
    profile_id = entry.U32(0);
    for (uint32_t f = 0; f < kFormCount; ++f) form_ids_[f] = entry.U32(4 + 4 * uint64_t{f});
    return;
  }
}

void Character::ApplyForm(uint8_t index) {
  form_index_ = index;
  const app::system::Database* database = GetCharacterDatabase();
  form_params_ = database != nullptr && form_ids_[index] != 0 ? database->GetCharacterFormParams(form_ids_[index])
                                                             : app::system::CharacterFormParams();
  if (form_params_) {
    body_height = form_params_.body_height();
    body_radius = form_params_.body_radius();
    height_offset = form_params_.body_height();
  }
  ApplyMoveCollisionSize();
  ApplyMoveFallLimit();
}

bool Character::ChangeForm(uint32_t form_index) {
  // Only four forms exist; a larger index would read past the form table.
  if (form_index >= kFormCount) return false;
  ApplyForm(static_cast<uint8_t>(form_index));
  float scale = 1.0f;
  if (status_modifier != nullptr) {
    scale = status_modifier->Query(form_index_ == kTimedForm ? kFormTimerStartModifier : kFormTimerEndModifier, scale);
  }
  for (uint32_t i = 0; i < extra_count_; ++i) {
    if (extras_[i]->OnFormChanged(*this, form_index_, scale)) {
      ResetCharacterFade();
      SetControlFlag(kControlConcealed, false);
    }
  }
  return true;
}

float Character::ScaleBySpeed(float value) const {
  const float factor = form_params_.field(2);
  return value * (factor > 0.0f ? factor : 1.0f);
}

}  // namespace app::actor
