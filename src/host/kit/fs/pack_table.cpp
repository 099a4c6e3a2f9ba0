#include "host/kit/fs/pack_table.h"

#include <cstring>
#include <new>

namespace host::kit::fs {

namespace {

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Load64(const uint8_t* p) {
  return static_cast<uint64_t>(Load32(p)) | static_cast<uint64_t>(Load32(p + 4)) << 32;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr uint32_t kEmpty = 0xFFFFFFFFu;

// FNV-1a over the case-folded name.
uint32_t HashName(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(Lower(*name))) * 16777619u;
  return h;
}

uint32_t HashId(uint32_t id) { return (id ^ (id >> 16)) * 0x45D9F3Bu; }

// strcmp with ASCII letters folded to lower case.
int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto ca = static_cast<unsigned char>(Lower(*a));
    const auto cb = static_cast<unsigned char>(Lower(*b));
    if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
  }
}

}  // namespace

bool PackTable::ParseHeader(const uint8_t* bytes, uint64_t file_size, uint32_t* count,
                            uint64_t* table_offset) {
  if (bytes == nullptr || file_size < pack::kHeaderBytes) return false;
  if (Load32(bytes) != pack::kMagic || Load32(bytes + 4) != pack::kVersion) return false;
  const uint32_t n = Load32(bytes + 8);
  const uint64_t offset = Load64(bytes + 16);
  if (n > pack::kMaxEntries) return false;
  // n < 2^32 and entry bytes < 2^7, so the table size cannot overflow 64 bits.
  const uint64_t table_bytes = static_cast<uint64_t>(n) * pack::kEntryBytes;
  if (offset < pack::kHeaderBytes || offset > file_size || table_bytes > file_size - offset) {
    return false;
  }
  *count = n;
  *table_offset = offset;
  return true;
}

bool PackTable::Parse(const uint8_t* table, uint32_t count, uint64_t file_size,
                      AllocateFn allocate, FreeFn free, void* user) {
  Clear();
  if (count == 0) return true;
  if (table == nullptr || allocate == nullptr || count > pack::kMaxEntries) return false;
  void* memory = allocate(user, static_cast<uint64_t>(count) * sizeof(Item), alignof(Item));
  if (memory == nullptr) return false;
  Item* items = static_cast<Item*>(memory);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* raw = table + static_cast<uint64_t>(i) * pack::kEntryBytes;
    Item& item = *new (&items[i]) Item{};
    item.id = Load32(raw);
    item.offset = Load64(raw + 8);
    item.size = Load64(raw + 16);
    const uint8_t* name = raw + offsetof(pack::Entry, name);
    const void* end = std::memchr(name, 0, pack::kNameBytes);
    if (item.offset > file_size || item.size > file_size - item.offset || end == nullptr) {
      free(user, memory);
      return false;
    }
    std::memcpy(item.name, name, static_cast<const uint8_t*>(end) - name + 1);
  }
  // At most half the slots are used, so probes stay short.
  uint64_t slots = 16;
  while (slots < static_cast<uint64_t>(count) * 2) slots *= 2;
  const uint64_t index_bytes = slots * sizeof(uint32_t);
  auto* by_name = static_cast<uint32_t*>(allocate(user, index_bytes, alignof(uint32_t)));
  auto* by_id = static_cast<uint32_t*>(allocate(user, index_bytes, alignof(uint32_t)));
  if (by_name == nullptr || by_id == nullptr) {
    if (by_name != nullptr) free(user, by_name);
    if (by_id != nullptr) free(user, by_id);
    free(user, memory);
    return false;
  }
  const auto mask = static_cast<uint32_t>(slots - 1);
  std::memset(by_name, 0xFF, index_bytes);
  std::memset(by_id, 0xFF, index_bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = HashName(items[i].name) & mask;
    while (by_name[at] != kEmpty && CompareNames(items[by_name[at]].name, items[i].name) != 0) {
      at = (at + 1) & mask;
    }
    if (by_name[at] == kEmpty) by_name[at] = i;
    at = HashId(items[i].id) & mask;
    while (by_id[at] != kEmpty && items[by_id[at]].id != items[i].id) at = (at + 1) & mask;
    if (by_id[at] == kEmpty) by_id[at] = i;
  }
  slot_mask_ = mask;
  items_ = items;
  by_name_ = by_name;
  by_id_ = by_id;
  count_ = count;
  free_ = free;
  user_ = user;
  return true;
}

bool PackTable::ParseImage(const uint8_t* image, uint64_t size, AllocateFn allocate, FreeFn free,
                           void* user) {
  Clear();
  uint32_t count = 0;
  uint64_t offset = 0;
  if (!ParseHeader(image, size, &count, &offset)) return false;
  return Parse(image + offset, count, size, allocate, free, user);
}

void PackTable::Clear() {
  if (items_ != nullptr && free_ != nullptr) {
    free_(user_, items_);
    free_(user_, by_name_);
    free_(user_, by_id_);
  }
  items_ = nullptr;
  by_name_ = nullptr;
  by_id_ = nullptr;
  count_ = 0;
}

const PackTable::Item* PackTable::Find(const char* name) const {
  if (name == nullptr || count_ == 0) return nullptr;
  for (uint32_t at = HashName(name) & slot_mask_; by_name_[at] != kEmpty; at = (at + 1) & slot_mask_) {
    if (CompareNames(items_[by_name_[at]].name, name) == 0) return &items_[by_name_[at]];
  }
  return nullptr;
}

const PackTable::Item* PackTable::FindById(uint32_t id) const {
  if (count_ == 0) return nullptr;
  for (uint32_t at = HashId(id) & slot_mask_; by_id_[at] != kEmpty; at = (at + 1) & slot_mask_) {
    if (items_[by_id_[at]].id == id) return &items_[by_id_[at]];
  }
  return nullptr;
}

}  // namespace host::kit::fs
