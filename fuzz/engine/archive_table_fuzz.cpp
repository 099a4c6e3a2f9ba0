// Archive-table images ("chunk%04d.bin", "addon.meta") through the view the asset manager
// and the add-on manager keep: every part lies in the image, each listed hash is found
// with its own entry, and key look-ups stay within their key's sub-entries.
#include <cstring>
#include <memory>

#include "engine/assets/archive_table.h"
#include "support/fuzz_check.h"

namespace {

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t probe = c.Word();
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);

  zk::ArchiveTable table;
  zk::ArchiveFileEntry entry{};
  if (!table.Set(image.get(), n)) {
    FUZZ_CHECK(!table.ready() && table.entry_count() == 0 && table.key_count() == 0);
    FUZZ_CHECK(!table.FindEntry(probe, &entry) && zk::ArchiveTable::FindValue(table, probe) == 0);
    FUZZ_CHECK(zk::ArchiveTable::FindSubValue(table, probe, 0) == 0 && table.number() == 0 && table.kind() == 0);
    return 0;
  }
  const uint64_t entries = table.entry_count(), keys = table.key_count();
  FUZZ_CHECK(table.image == image.get());
  FUZZ_CHECK(fuzz::Inside(table.entries, entries * 16, image.get(), n));
  FUZZ_CHECK(fuzz::Inside(table.keys, keys * 4, image.get(), n));
  FUZZ_CHECK(fuzz::Inside(table.counts, keys * 4, image.get(), n));
  uint64_t subs = 0;
  for (uint64_t k = 0; k < keys; ++k) subs += U32(table.counts + 4 * k);
  FUZZ_CHECK(fuzz::Inside(table.sub_entries, subs * 8, image.get(), n));

  for (uint64_t i = 0; i < entries && i < 256; ++i) {
    const uint32_t hash = U32(table.entries + 16 * i);
    FUZZ_CHECK(table.FindEntry(hash, &entry));
    FUZZ_CHECK(std::memcmp(&entry, table.entries + 16 * i, sizeof entry) == 0);
  }
  if (table.FindEntry(probe, &entry)) FUZZ_CHECK(entry.name_hash == probe);
  for (uint64_t k = 0; k < keys && k < 64; ++k) {
    const uint32_t key = U32(table.keys + 4 * k);
    const uint32_t count = zk::ArchiveTable::FindValue(table, key);
    FUZZ_CHECK(count <= subs);
    for (uint32_t j = 0; j < count && j < 16; ++j) zk::ArchiveTable::FindSubValue(table, key, j);
    FUZZ_CHECK(zk::ArchiveTable::FindSubValue(table, key, count) == 0);
  }
  const uint32_t count = zk::ArchiveTable::FindValue(table, probe);
  FUZZ_CHECK(count <= subs && zk::ArchiveTable::FindSubValue(table, probe, count) == 0);
  return 0;
}
