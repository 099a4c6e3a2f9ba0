// Gimmick settings and events from any bytes: byte 0 picks the variant, byte 1 the
// setting, the rest is its payload (and the gimmick's extra block). Every setting either
// makes its component or is ignored, a second one changes nothing, and the components,
// the turret's fire event and a settings parameter set of the same bytes read nothing
// past their records.
#include <vector>

#include "runtime/name_hash.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/gimmicks/gimmick_watchers.h"
#include "support/fuzz_check.h"

namespace {
constexpr uint32_t kSettings[] = {
    qor::util::NameHashConst("AccessLockSetting"),     qor::util::NameHashConst("AlarmSetting"),
    qor::util::NameHashConst("AlwaysEffectorSetting"), qor::util::NameHashConst("SwitchControlSetting"),
    qor::util::NameHashConst("SwitchControlTargetSetting"), qor::util::NameHashConst("TurretSetting"),
    qor::util::NameHashConst("DrawCategorySetting"),   qor::util::NameHashConst("ClingFlagSetting"),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<uint8_t> payload(data + 2, data + size);
  app::actor::GimmickSpawnData spawn;
  spawn.placement_id = 1;
  spawn.variant = data[0];
  spawn.extra_copy = payload;
  app::actor::Gimmick g(spawn);
  FUZZ_CHECK(g.variant <= 2);
  const uint32_t name = kSettings[data[1] % (sizeof(kSettings) / sizeof(kSettings[0]))];
  const uint32_t n = static_cast<uint32_t>(payload.size());
  g.OnParamMessage(name, payload.empty() ? nullptr : payload.data(), n);
  app::actor::ActorComponent* first = g.GetComponent(qor::util::NameHashConst("Turret"));
  g.OnParamMessage(name, payload.empty() ? nullptr : payload.data(), n);
  FUZZ_CHECK(g.GetComponent(qor::util::NameHashConst("Turret")) == first);
  g.OnMessage(qor::util::NameHashConst("AlwaysEffectorSetting"), payload.data(), n);
  for (int i = 0; i < 3; ++i) g.OnBehaviorUpdate(1.0f / 60.0f);
  g.HandleEvent(app::actor::GimmickCategory::kTurret, qor::util::NameHashConst("Fire"), payload.data(), n, 0);
  app::actor::ApplyParamSet(&g, payload.data(), payload.size());
  g.Break(false);
  g.Restore();
  return 0;
}
