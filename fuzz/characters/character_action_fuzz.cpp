// Character action archives: a character takes any image as its battle set (parameters,
// animation set, machine, timeline, attack table), then steps a few frames and answers
// its attack records; and action-location blocks name only points inside themselves.
#include <cstring>
#include <memory>
#include <vector>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_files.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    s->ReserveEntities(16);
    core::EntitySystem::SetInstance(s);
    return s;
  }();
  (void)system;
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> image(data, data + size);
  {
    auto c = std::make_unique<app::actor::Character>("fuzz", 1);
    FUZZ_CHECK(c->AttachAnimation(app::actor::CharacterFiles::kAnimationSetCount, true));
    FUZZ_CHECK(c->CreateStateMachine());
    c->BindStateHooks();
    c->AttachActionArchive(app::actor::CharacterFiles::kBattleSet, image.data(), image.size());
    c->CompleteSetUp();
    c->EnterBattleMode();
    for (int frame = 0; frame < 3; ++frame) {
      c->state_machine->Update(~uint64_t{0});
      c->state_machine->BehaviorStep();
    }
    uint32_t record_size = 0;
    if (const void* record = c->FindAttackRecord(1, &record_size)) {
      FUZZ_CHECK(fuzz::Inside(record, record_size, image.data(), image.size()));
    }
  }
  app::actor::CharacterComponentForActionDataLocation location;
  const float offset[3] = {0.0f, 0.0f, 0.0f};
  if (location.Setup(image.data(), image.size(), offset)) {
    for (uint32_t kind = 0; kind < app::actor::CharacterComponentForActionDataLocation::kKindCount; ++kind) {
      if (location.point_count[kind] == 0) continue;
      FUZZ_CHECK(fuzz::Inside(location.offsets[kind], uint64_t{location.point_count[kind]} * 12, image.data(),
                              image.size()));
      float p[3];
      FUZZ_CHECK(location.GetPoint(kind, location.point_count[kind] - 1, p));
    }
  }
  return 0;
}
