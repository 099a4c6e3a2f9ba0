// "_stage_location.qarc": the area and point tables read from any image keep their
// counts within 65535 and within what their entries hold, and every record read lies
// inside the image.
#include <vector>

#include "stage/streaming/stage_location_area.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  const float origin[3] = {10, 0, -10};
  app::game::LocationTables t;
  const bool ok = app::game::ReadLocationTables(image.data(), image.size(), origin, nullptr, &t);
  if (!ok) FUZZ_CHECK(t.area_count == 0 && t.point_count == 0);
  FUZZ_CHECK(t.area_count <= app::game::kLocationTableLimit && t.point_count <= app::game::kLocationTableLimit);
  FUZZ_CHECK(uint64_t{t.area_count} * app::game::kAreaRecordSize <= image.size());
  FUZZ_CHECK(uint64_t{t.point_count} * app::game::kLocationPointSize <= image.size());
  float sum = 0;
  for (uint32_t i = 0; i < t.area_count; ++i) {
    app::game::StageLocationArea area(t.areas[i], {});
    sum += t.areas[i].centre[0] + t.areas[i].rotation.w;
    FUZZ_CHECK(!area.ContainsPoint(origin));
  }
  for (uint32_t i = 0; i < t.point_count; ++i) sum += t.points[i].x;
  (void)sum;
  app::game::FreeLocationTables(nullptr, &t);
  return 0;
}
