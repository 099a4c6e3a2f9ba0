#pragma once
// Builds archive table images: the list of asset paths a packed archive holds (by
// path hash, ascending), with each path's root and variant flags and language
// placeholder offset, and a list of keys with numbered values.
#include <cstdint>
#include <string_view>
#include <vector>

namespace mkdisc {

class ArchiveTableWriter {
 public:
  // Header fields; add-on tables carry their number and kind 1.
  void SetArchive(uint16_t number, uint8_t kind) {
    number_ = number;
    kind_ = kind;
  }
  // Lists `path` (by its NameHash); a later entry with the same hash replaces it.
  void Add(std::string_view path, uint32_t flags = 0, uint8_t language_offset = 255);
  void AddHash(uint32_t hash, uint32_t flags = 0, uint8_t language_offset = 255);
  void AddKey(uint32_t key, std::vector<uint32_t> values);
  std::vector<uint8_t> Build() const;

  // Byte offset of the entry count in a built image, for tests that corrupt it.
  static constexpr uint64_t kEntryCountOffset = 0;
  static constexpr uint64_t kKeyCountOffset = 4;
  static constexpr uint64_t kEntriesOffset = 16;

 private:
  struct Entry {
    uint32_t hash;
    uint32_t flags;
    uint8_t language_offset;
  };
  struct Key {
    uint32_t key;
    std::vector<uint32_t> values;
  };
  uint16_t number_ = 0;
  uint8_t kind_ = 0;
  std::vector<Entry> entries_;
  std::vector<Key> keys_;
};

}  // namespace mkdisc
