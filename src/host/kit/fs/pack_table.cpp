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

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace

bool PackTable::ParseHeader(const uint8_t* bytes, uint64_t file_size, uint32_t* count,
                            uint64_t* table_offset) {
  if (bytes == nullptr || file_size < pack::kHeaderBytes) return false;
  if (Load32(bytes) != pack::kMagic || Load32(bytes + 4) != pack::kVersion) return false;
  const uint32_t n = Load32(bytes + 8);
  const uint64_t offset = Load64(bytes + 16);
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
  if (table == nullptr || allocate == nullptr) return false;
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
  items_ = items;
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
  if (items_ != nullptr && free_ != nullptr) free_(user_, items_);
  items_ = nullptr;
  count_ = 0;
}

const PackTable::Item* PackTable::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (SameName(items_[i].name, name)) return &items_[i];
  }
  return nullptr;
}

const PackTable::Item* PackTable::FindById(uint32_t id) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (items_[i].id == id) return &items_[i];
  }
  return nullptr;
}

}  // namespace host::kit::fs
