#pragma once
// A behaviour's primary work in its component's work area: placed there (kept across the
// behaviour's steps) and read back as its own type.
#include <new>

#include "characters/state_behavior_component.h"

namespace app::actor::behaviors {

// The component's primary work when it is a W, else null.
template <typename W>
W* PrimaryAs(CharacterComponentForStateBehavior* component) {
  return component->primary_work != nullptr && component->primary_work->IsA(&W::kTypeTag)
             ? static_cast<W*>(component->primary_work)
             : nullptr;
}

// Builds a W in the work area as the kept primary work.
template <typename W>
W* PlacePrimary(CharacterComponentForStateBehavior* component) {
  static_assert(sizeof(W) <= CharacterComponentForStateBehavior::kWorkAreaSize);
  W* work = new (component->work_area()) W();
  component->primary_work = work;
  component->keep_primary_work = 1;
  return work;
}

}  // namespace app::actor::behaviors
