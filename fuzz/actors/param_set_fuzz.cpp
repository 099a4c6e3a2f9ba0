// Parameter blocks: every record the reader hands over lies inside the block, and an
// actor is given exactly those records.
#include <vector>

#include "actors/actor.h"
#include "actors/param_set.h"
#include "support/fuzz_check.h"

namespace {
struct CountingActor : app::actor::Actor {
  CountingActor() : Actor("fuzz", false) {}
  bool OnParamMessage(uint32_t, const void* data, uint32_t size) override {
    bytes += size;
    if (size != 0) checksum ^= static_cast<const uint8_t*>(data)[size - 1];
    ++records;
    return true;
  }
  uint64_t bytes = 0;
  uint32_t records = 0;
  uint8_t checksum = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> block(data, data + size);
  app::actor::ParamSetReader reader(block.data(), block.size());
  app::actor::ParamSetRecord record;
  uint32_t count = 0;
  uint64_t bytes = 0;
  while (reader.Next(&record)) {
    FUZZ_CHECK(fuzz::Inside(record.payload, record.size, block.data(), block.size()));
    FUZZ_CHECK(count < reader.declared_count());
    bytes += record.size;
    ++count;
  }
  FUZZ_CHECK(reader.valid() || count == 0);
  FUZZ_CHECK(!reader.Next(&record));
  static CountingActor* actor = new CountingActor;
  actor->records = 0;
  actor->bytes = 0;
  FUZZ_CHECK(app::actor::ApplyParamSet(actor, block.data(), block.size()) == count);
  FUZZ_CHECK(actor->records == count && actor->bytes == bytes);
  return 0;
}
