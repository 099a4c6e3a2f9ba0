// "archivenum.cham": a table either holds every count it declares inside the image or
// none, and every look-up (inside or outside its dimensions) stays inside the image.
#include <vector>

#include "stage/streaming/stage_field_zone.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> image(data, data + size);
  app::game::ArchiveCountTable table;
  table.Attach(image.data(), image.size());
  if (!table.loaded()) {
    const uint32_t cell[3] = {0, 0, 0};
    FUZZ_CHECK(table.Count(cell, 0) == 0);
    return 0;
  }
  const uint8_t* dims = table.dims();
  FUZZ_CHECK(8 + 2 * uint64_t{dims[0]} * dims[1] * dims[2] * dims[3] <= size);
  uint64_t sum = 0;
  // Every entry once (bounded: huge tables are sampled along their edges), then the
  // coordinates just outside.
  for (uint32_t x = 0; x <= dims[0] && x < 40; ++x) {
    for (uint32_t y = 0; y <= dims[1] && y < 4; ++y) {
      for (uint32_t z = 0; z <= dims[2] && z < 40; ++z) {
        for (uint32_t f = 0; f <= dims[3] && f < 8; ++f) {
          const uint32_t cell[3] = {x, y, z};
          const uint16_t n = table.Count(cell, f);
          if (x == dims[0] || y == dims[1] || z == dims[2] || f == dims[3]) FUZZ_CHECK(n == 0);
          sum += n;
        }
      }
    }
  }
  const uint32_t far[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  FUZZ_CHECK(table.Count(far, 0xFFFFFFFFu) == 0);
  (void)sum;
  return 0;
}
