#pragma once
// Byte layout of the kit's packed archives (".cpk" files): a header, the file data
// and a table of entries. All fields are little-endian.
//
//   header  {u32 magic "HKPK", u32 version, u32 entry count, u32 reserved 0,
//            u64 table offset}
//   entry   {u32 id, u32 reserved 0, u64 data offset, u64 data size,
//            char name[64] terminated inside the field}
//
// Names are matched ASCII case-insensitively; the first entry wins for duplicate
// names and ids.
#include <cstddef>
#include <cstdint>

namespace host::kit::fs::pack {

inline constexpr uint32_t kMagic = 0x4B504B48;  // "HKPK" read as a little-endian u32
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kNameBytes = 64;
// Largest entry count a reader accepts (its look-up tables stay within 32-bit slots).
inline constexpr uint32_t kMaxEntries = 1u << 24;

struct Header {
  uint32_t magic;
  uint32_t version;
  uint32_t entry_count;
  uint32_t reserved;
  uint64_t table_offset;
};

struct Entry {
  uint32_t id;
  uint32_t reserved;
  uint64_t offset;
  uint64_t size;
  char name[kNameBytes];
};

static_assert(sizeof(Header) == 24);
static_assert(offsetof(Header, entry_count) == 8);
static_assert(offsetof(Header, table_offset) == 16);
static_assert(sizeof(Entry) == 88);
static_assert(offsetof(Entry, offset) == 8);
static_assert(offsetof(Entry, size) == 16);
static_assert(offsetof(Entry, name) == 24);

inline constexpr uint64_t kHeaderBytes = sizeof(Header);
inline constexpr uint64_t kEntryBytes = sizeof(Entry);

}  // namespace host::kit::fs::pack
