// "/environment.qarc": each accepted id list names ids that lie inside its entry, never
// more than the entry can hold, and only under its kind's magic.
#include <cstring>
#include <vector>

#include "stage/streaming/stage_environment.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  static const char magics[4][5] = {"pvlc", "ivlc", "cplc", "ltlc"};
  for (uint32_t entry = 0; entry < 5; ++entry) {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    const bool ok = app::game::ReadEnvironmentIdList(image.data(), image.size(), entry, &ids, &count);
    if (!ok) {
      FUZZ_CHECK(ids == nullptr && count == 0);
      continue;
    }
    FUZZ_CHECK(entry < 4 && count > 0);
    const auto* begin = reinterpret_cast<const uint8_t*>(ids);
    FUZZ_CHECK(fuzz::Inside(begin, uint64_t{count} * 4, image.data(), image.size()));
    FUZZ_CHECK(std::memcmp(begin - 8, magics[entry], 4) == 0);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t id;
      std::memcpy(&id, begin + 4 * uint64_t{i}, 4);
      sum += id;
    }
    (void)sum;
  }
  return 0;
}
