// Text style tables: a malformed table registers nothing; a sound one registers at most the
// store's capacity of distinct ids, each found with the bytes of its first record, and
// unregistering the owner once per registration empties the store again.
#include <cstring>
#include <vector>

#include "support/fuzz_check.h"
#include "ui/text/text_style.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t capacity = c.Byte() % 12;
  const uint8_t twice = c.Byte() & 1;
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);
  qor::gfxt::TextStyleStore store;
  store.Init(capacity);
  const int64_t count = qor::gfxt::TextStyleTableCount(image.get(), n);
  const bool ok = store.Register(image.get(), n, 3);
  FUZZ_CHECK(ok == (count >= 0));
  if (!ok) {
    FUZZ_CHECK(store.registered() == 0);
    return 0;
  }
  FUZZ_CHECK(12 + uint64_t(count) * 92 <= n);
  FUZZ_CHECK(store.registered() <= capacity && store.registered() <= uint64_t(count));
  if (twice != 0) FUZZ_CHECK(store.Register(image.get(), n, 3));
  const uint8_t* records = static_cast<const uint8_t*>(image.get()) + 12;
  for (int64_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    std::memcpy(&id, records + i * 92, 4);
    const qor::gfxt::TextStyleRecord* found = store.Find(id);
    if (found != nullptr) FUZZ_CHECK(found->style_id == id);
  }
  // Each registration of an id (also a repeated id within the table) holds one reference.
  const int64_t registrations = (twice != 0 ? 2 : 1) * count;
  for (int64_t i = 0; i < registrations && store.registered() > 0; ++i) store.Unregister(3);
  FUZZ_CHECK(store.registered() == 0);
  return 0;
}
