// Kit pack images through the table parse a bind makes and the look-ups loads make:
// every entry's data lies in the file, every name ends inside its field, and each
// name and id finds the first entry that carries it.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/kit/fs/pack_table.h"
#include "support/fuzz_check.h"

namespace {

using host::kit::fs::PackTable;

int g_live_blocks = 0;

void* Allocate(void*, uint64_t size, uint32_t alignment) {
  if (size > (uint64_t{1} << 30)) return nullptr;
  void* p = std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16 + 16);
  if (p != nullptr) ++g_live_blocks;
  return p;
}
void Free(void*, void* p) {
  if (p != nullptr) --g_live_blocks;
  std::free(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t probe_id = c.Word();
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);
  {
    PackTable table;
    if (!table.ParseImage(image.get(), n, Allocate, Free, nullptr)) {
      FUZZ_CHECK(table.count() == 0 && table.Find("a") == nullptr && table.FindById(probe_id) == nullptr);
    }
    for (uint32_t i = 0; i < table.count() && i < 256; ++i) {
      const PackTable::Item& item = table.item(i);
      FUZZ_CHECK(item.offset <= n && item.size <= n - item.offset);
      FUZZ_CHECK(std::memchr(item.name, 0, sizeof item.name) != nullptr);
      const PackTable::Item* by_name = table.Find(item.name);
      FUZZ_CHECK(by_name != nullptr && by_name <= &item && strcasecmp(by_name->name, item.name) == 0);
      const PackTable::Item* by_id = table.FindById(item.id);
      FUZZ_CHECK(by_id != nullptr && by_id <= &item && by_id->id == item.id);
    }
    if (const PackTable::Item* found = table.FindById(probe_id)) FUZZ_CHECK(found->id == probe_id);
    const std::string probe_name(reinterpret_cast<const char*>(c.rest()), strnlen(reinterpret_cast<const char*>(c.rest()), n));
    if (const PackTable::Item* found = table.Find(probe_name.c_str())) {
      FUZZ_CHECK(strcasecmp(found->name, probe_name.c_str()) == 0);
    }
  }
  // Everything the table took is given back.
  FUZZ_CHECK(g_live_blocks == 0);
  return 0;
}
