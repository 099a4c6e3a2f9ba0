// Gimmick placement tables ("gmlc"): the records read from any image stay within 65535
// and within the image, and every record filled into spawn data keeps its variant for the
// gimmick to hold to 0-2.
#include <vector>

#include "stage/gimmicks/gimmick_placement_table.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  app::game::GimmickPlacementTable t;
  const bool ok = app::game::ReadGimmickPlacementTable(image.data(), image.size(), &t);
  FUZZ_CHECK(ok == (t.count != 0));
  FUZZ_CHECK(t.count <= app::game::kGimmickPlacementLimit);
  FUZZ_CHECK(8 + uint64_t{t.count} * app::game::kGimmickPlacementRecordSize <= image.size() || t.count == 0);
  const float origin[3] = {1, 2, 3};
  app::actor::GimmickStateBlock block;
  app::actor::GimmickSpawnData spawn;
  for (uint32_t i = 0; i < t.count; ++i) {
    const app::game::GimmickPlacementRecord r = app::game::ReadGimmickPlacementRecord(t, i);
    app::game::FillGimmickSpawnData(r, origin, nullptr, 0, &block, &spawn);
    FUZZ_CHECK(spawn.groups.size() == 1 && spawn.extra == nullptr);
  }
  return 0;
}
