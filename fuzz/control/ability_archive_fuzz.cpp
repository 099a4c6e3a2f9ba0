// Ability archives: any image becomes an ability manager whose entries are records inside
// the image; look-ups, learning and applying the abilities to a status stay inside it.
#include <cstdint>
#include <vector>

#include "characters/character_status.h"
#include "control/manager/character_ability_manager.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> image(data, data + size);
  app::game::action::CharacterAbilityManager m(
      app::system::ParamView(image.data(), static_cast<uint32_t>(image.size())), nullptr, nullptr);
  for (uint32_t i = 0; i < m.entry_count(); ++i) {
    const auto& e = m.entry(i);
    FUZZ_CHECK(e.record.size() >= app::game::action::CharacterAbilityManager::kRecordSize);
    FUZZ_CHECK(fuzz::Inside(e.record.data(), e.record.size(), image.data(), image.size()));
    m.IsAbilityUnlocked(&e);
    m.LearnAbility(e.fields().id());
  }
  app::actor::CharacterStatus status(nullptr, 5);
  m.ApplyAbilities(&status, false);
  for (uint32_t kind = 0; kind < 4; ++kind) m.ApplyLevels(&status, kind);
  float ratio = 0.0f;
  for (uint32_t category = 0; category <= 5; ++category) m.GetDamageRatio(category, &ratio);
  return 0;
}
