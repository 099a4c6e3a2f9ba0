#pragma once
// The entry table of a bound pack, checked against the size of its file.
#include <cstdint>

#include "host/kit/fs/pack_format.h"

namespace host::kit::fs {

using AllocateFn = void* (*)(void* user, uint64_t size, uint32_t alignment);
using FreeFn = void (*)(void* user, void* pointer);

class PackTable {
 public:
  struct Item {
    uint32_t id;
    uint64_t offset;
    uint64_t size;
    char name[pack::kNameBytes];  // terminated
  };

  PackTable() = default;
  ~PackTable() { Clear(); }
  PackTable(const PackTable&) = delete;
  PackTable& operator=(const PackTable&) = delete;

  // Checks a header against the file size; on success gives the entry count and
  // where the table lies. The table must fit in the file after the header.
  static bool ParseHeader(const uint8_t* bytes, uint64_t file_size, uint32_t* count,
                          uint64_t* table_offset);

  // Takes `count` raw entries; fails (and keeps nothing) when an entry's data range
  // leaves the file or its name is not terminated inside its field.
  bool Parse(const uint8_t* table, uint32_t count, uint64_t file_size, AllocateFn allocate,
             FreeFn free, void* user);

  // Header and table of a whole pack image in memory (tests, tools).
  bool ParseImage(const uint8_t* image, uint64_t size, AllocateFn allocate, FreeFn free,
                  void* user);

  void Clear();

  // First entry of that name (ASCII case-insensitive) or id; null when absent.
  const Item* Find(const char* name) const;
  const Item* FindById(uint32_t id) const;

  uint32_t count() const { return count_; }
  const Item& item(uint32_t i) const { return items_[i]; }

 private:
  // Open-addressing hash sets of entry indices by name (ASCII case folded) and by
  // id, `slot_mask_ + 1` slots each; only the first entry of a key is entered.
  uint32_t* by_name_ = nullptr;
  uint32_t* by_id_ = nullptr;
  uint32_t slot_mask_ = 0;
  Item* items_ = nullptr;
  uint32_t count_ = 0;
  FreeFn free_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace host::kit::fs
