#include "engine/assets/archive_table.h"

#include <cstring>

#include "runtime/archive/byte_order.h"

namespace zk {

using qor::util::LoadU16;
using qor::util::LoadU32;

bool ArchiveTable::Set(const void* image_data, uint64_t size) {
  Clear();
  if (image_data == nullptr || size < kHeaderSize) return false;
  const auto* base = static_cast<const uint8_t*>(image_data);
  const uint64_t n = LoadU32(base);
  const uint64_t m = LoadU32(base + 4);
  const uint64_t keys_at = kHeaderSize + n * sizeof(ArchiveFileEntry);
  const uint64_t counts_at = keys_at + m * 4;
  const uint64_t subs_at = counts_at + m * 4;
  if (subs_at > size) return false;
  uint64_t sub_total = 0;
  for (uint64_t i = 0; i < m; ++i) sub_total += LoadU32(base + counts_at + i * 4);
  if (sub_total > (size - subs_at) / 8) return false;
  for (uint64_t i = 1; i < n; ++i) {
    const uint32_t before = LoadU32(base + kHeaderSize + (i - 1) * sizeof(ArchiveFileEntry));
    const uint32_t hash = LoadU32(base + kHeaderSize + i * sizeof(ArchiveFileEntry));
    if (hash <= before) return false;
  }
  image = base;
  entries = base + kHeaderSize;
  keys = base + keys_at;
  counts = base + counts_at;
  sub_entries = base + subs_at;
  entry_count_ = static_cast<uint32_t>(n);
  key_count_ = static_cast<uint32_t>(m);
  return true;
}

uint16_t ArchiveTable::number() const { return image == nullptr ? 0 : LoadU16(image + 8); }

uint8_t ArchiveTable::kind() const { return image == nullptr ? 0 : image[10]; }

bool ArchiveTable::FindEntry(uint32_t name_hash, ArchiveFileEntry* out) const {
  if (image == nullptr || entry_count_ == 0) return false;
  // Branch-free lower bound: the loop runs log2(N) times whatever the data.
  const uint8_t* base = entries;
  uint64_t n = entry_count_;
  while (n > 1) {
    const uint64_t half = n / 2;
    const uint8_t* probe = base + half * sizeof(ArchiveFileEntry);
    base = LoadU32(probe) <= name_hash ? probe : base;
    n -= half;
  }
  if (LoadU32(base) != name_hash) return false;
  std::memcpy(out, base, sizeof(ArchiveFileEntry));
  return true;
}

int64_t ArchiveTable::KeyIndex(uint32_t key) const {
  if (image == nullptr) return -1;
  for (uint32_t i = 0; i < key_count_; ++i) {
    if (LoadU32(keys + uint64_t{i} * 4) == key) return i;
  }
  return -1;
}

uint32_t ArchiveTable::FindValue(const ArchiveTable& view, uint32_t key) {
  const int64_t index = view.KeyIndex(key);
  return index < 0 ? 0 : LoadU32(view.counts + index * 4);
}

uint32_t ArchiveTable::FindSubValue(const ArchiveTable& view, uint32_t key, uint32_t k) {
  const int64_t index = view.KeyIndex(key);
  if (index < 0) return 0;
  uint64_t offset = 0;
  for (int64_t i = 0; i < index; ++i) offset += LoadU32(view.counts + i * 4);
  if (k >= LoadU32(view.counts + index * 4)) return 0;
  return LoadU32(view.sub_entries + (offset + k) * 8 + 4);
}

}  // namespace zk
