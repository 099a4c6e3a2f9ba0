// Maravek's whirl setting record through the character's record path, copied to its exact
// size so that a read past its end is caught: a short record changes nothing, a full one
// sets the bands and angles. The first byte picks the whirl level and how many location
// points the boss has; two whirls are then placed (with the point test reading the
// angles) and a few frames pull the target with whatever the record set.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/bosses/maravek_sand_components.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "runtime/name_hash.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace app::actor;
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    s->ReserveEntities(16);
    core::EntitySystem::SetInstance(s);
    RegisterStateBehaviorTypes();
    return s;
  }();
  (void)system;
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  std::vector<uint8_t> record(data + 1, data + size);

  auto boss = std::make_unique<Character>("maravek", 1);
  boss->AttachMove();
  const uint32_t type = qor::util::NameHash("maravek");
  FUZZ_CHECK(CreateStateBehaviorComponent(boss.get(), &type, sizeof type));
  auto* whirls = GetMaravekDunewhirl(boss.get());
  FUZZ_CHECK(whirls != nullptr);
  boss->character_status()->attack_level = static_cast<uint8_t>(pick % 6);
  const bool applied = ApplyCharacterRecord(boss.get(), CharacterRecord::kMaravekDunewhirlSetting,
                                            record.empty() ? nullptr : record.data(),
                                            static_cast<uint32_t>(record.size()));
  FUZZ_CHECK(applied == (record.size() >= maravek::kDunewhirlSettingSize));
  if (!applied) FUZZ_CHECK(whirls->pullRangesSquared[0] == 0.0f && whirls->maxAngle == 0.0f);

  // Up to seven location points around the target, some near the boss.
  const uint32_t n = (pick >> 3) % 8;
  std::vector<uint8_t> block(20 + 12 * n);
  std::memcpy(block.data(), &n, 4);
  for (uint32_t i = 0; i < n; ++i) {
    const float p[3] = {static_cast<float>(i) * 3.0f - 9.0f, 0.0f, static_cast<float>(i % 3) * 4.0f};
    std::memcpy(block.data() + 20 + 12 * i, p, sizeof p);
  }
  auto* location = new CharacterComponentForActionDataLocation();
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  location->Setup(block.data(), block.size(), zero);
  FUZZ_CHECK(boss->AddCharacterComponent(location));

  auto target = std::make_unique<Character>("target", 1);
  target->AttachMove();
  const float at[3] = {0.0f, 0.0f, 10.0f};
  core::SetActorPosition(target.get(), at);
  const uint32_t target_id = core::AcquireActorId(target.get());
  for (int i = 0; i < 3; ++i) whirls->PlaceDunewhirl(7, 101, target_id, 0);
  FUZZ_CHECK(whirls->liveCount == 2);
  for (const auto& s : whirls->whirls) {
    FUZZ_CHECK(s.locationIndex == CharacterMaravekComponentForDunewhirl::kNoLocation || s.locationIndex < n);
  }
  whirls->active = 1;
  whirls->RaiseDunewhirls();  // no attack objects here: every slot is freed
  for (int frame = 0; frame < 3; ++frame) boss->StepCharacter(0.016666666f);
  whirls->ClearDunewhirls();
  FUZZ_CHECK(whirls->liveCount == 0);
  return 0;
}
