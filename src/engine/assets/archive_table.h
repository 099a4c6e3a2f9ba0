#pragma once
// A view of an archive table image: which asset paths a packed archive holds, under
// which root folder, variant folder and language each one is stored, and a list of
// keys with numbered values.
//
// Image layout, little-endian:
//   0   u32  N, file entries          4  u32  M, keys
//   8   u16  archive number           10 u8   archive kind (1: add-on)
//   16  N x 16-byte file entries, ascending by path hash
//   then M u32 keys, M u32 sub-entry counts, and the sub-entries {u32, u32 value},
//   key after key in key order.
#include <cstddef>
#include <cstdint>

namespace zk {

struct ArchiveFileEntry {
  uint32_t name_hash;
  uint32_t flags;
  uint8_t language_offset;  // 255: no language placeholder in the name
  uint8_t unused[7];
};
static_assert(sizeof(ArchiveFileEntry) == 16);
static_assert(offsetof(ArchiveFileEntry, language_offset) == 8);

inline constexpr uint32_t kArchiveEntryVariantLetter = 1u << 0;
inline constexpr uint32_t kArchiveEntryVariantDigit = 1u << 1;
inline constexpr uint32_t kArchiveEntryRootWin = 1u << 30;
inline constexpr uint32_t kArchiveEntryRootEmpty = 1u << 31;
inline constexpr uint8_t kArchiveNoLanguage = 255;

class ArchiveTable {
 public:
  static constexpr uint64_t kHeaderSize = 16;

  // Sets the view over `image` of `size` bytes. The image must hold its header, every
  // entry, key, count and sub-entry (sizes computed in 64 bits) and list its entries
  // in strictly ascending hash order; otherwise the view stays empty and the answer
  // is false.
  bool Set(const void* image, uint64_t size);
  void Clear() { *this = ArchiveTable(); }

  bool ready() const { return image != nullptr; }
  uint32_t entry_count() const { return entry_count_; }
  uint32_t key_count() const { return key_count_; }
  uint16_t number() const;
  uint8_t kind() const;

  // Binary search of the file entries; false when the hash is not listed.
  bool FindEntry(uint32_t name_hash, ArchiveFileEntry* out) const;

  // The key's sub-entry count; 0 with no image, no keys or an absent key.
  static uint32_t FindValue(const ArchiveTable& view, uint32_t key);
  // The value of the key's k-th sub-entry; 0 with no image, no keys, an absent key or
  // k not below the key's count.
  static uint32_t FindSubValue(const ArchiveTable& view, uint32_t key, uint32_t k);

  const uint8_t* image = nullptr;
  const uint8_t* entries = nullptr;
  const uint8_t* keys = nullptr;
  const uint8_t* counts = nullptr;
  const uint8_t* sub_entries = nullptr;

 private:
  // Index of the key, or -1.
  int64_t KeyIndex(uint32_t key) const;

  uint32_t entry_count_ = 0;
  uint32_t key_count_ = 0;
};

}  // namespace zk
