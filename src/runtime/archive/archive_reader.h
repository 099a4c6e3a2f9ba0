#pragma once
// "qARC" archive images: a 16-byte header, a table of 20-byte entries, then the data.
// Entries are found by id (the NameHash of the file name) or by key; an entry whose
// data is itself an archive image is searched as a nested archive.
//
// Every image is validated against its size when a reader is attached or opened:
// the entry table, every entry's data range and every name lie inside the image, and
// each nested image lies inside its entry, after its container's entry table, with
// its own entries inside itself. Data offsets of a nested image count from the nested
// image's start, so an entry's data can also be attached as an archive of its own.
#include <cstddef>
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::util {

inline constexpr uint32_t kArchiveMagic = 0x43524171u;  // "qARC" read as a little-endian word
inline constexpr uint64_t kArchiveHeaderSize = 16;
inline constexpr uint64_t kArchiveEntrySize = 20;
inline constexpr uint64_t kArchiveFlagsOffset = 10;
inline constexpr uint64_t kArchiveCountOffset = 12;

inline constexpr uint8_t kArchiveBigEndian = 0x01;
inline constexpr uint8_t kArchiveSortedById = 0x20;
inline constexpr uint8_t kArchiveSortedByKey = 0x40;

// Archives nested deeper than this are rejected, as are images whose nested tree holds
// more entries in all than kMaxArchiveTreeEntries (counting shared nested images once
// per reference), so that a hostile image cannot make validation or look-ups explode.
inline constexpr int kMaxArchiveNesting = 8;
inline constexpr uint64_t kMaxArchiveTreeEntries = uint64_t{1} << 22;

// The header as stored; readers go through the offsets above with explicit loads.
struct ArchiveHeader {
  uint8_t magic[4];
  uint32_t word;  // not interpreted; byte-swapped with the header
  uint8_t unused8;
  uint8_t unused9;
  uint8_t flags;
  uint8_t unused11;
  uint32_t count;
};
static_assert(sizeof(ArchiveHeader) == kArchiveHeaderSize);
static_assert(offsetof(ArchiveHeader, flags) == kArchiveFlagsOffset &&
              offsetof(ArchiveHeader, count) == kArchiveCountOffset);

struct ArchiveEntry {
  uint32_t offset;       // of the data, from the start of the image
  uint32_t size;         // of the data in bytes
  uint32_t name_offset;  // of a NUL-terminated name, from the start of the image
  uint32_t id;
  uint32_t key;
};
static_assert(sizeof(ArchiveEntry) == kArchiveEntrySize);
static_assert(offsetof(ArchiveEntry, name_offset) == 8 && offsetof(ArchiveEntry, id) == 12 &&
              offsetof(ArchiveEntry, key) == 16);

// True when the image holds at least the four magic bytes "qARC".
bool IsArchiveImage(const void* image, uint64_t size);

// Converts a big-endian image to host order in place: the header words at 4 and 12
// and the five words of every entry, then the same for every nested image that is
// marked big-endian. Each converted image has its big-endian flag cleared, so a
// second call leaves it alone. Fails, changing nothing, when the image is malformed.
bool SwapArchiveByteOrder(void* image, uint64_t size);

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader() { Release(); }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ArchiveReader(ArchiveReader&& other) noexcept;
  ArchiveReader& operator=(ArchiveReader&& other) noexcept;

  // Uses an unpacked image in host byte order in place; owns nothing. On failure the
  // reader is empty and every look-up finds nothing.
  bool Attach(void* image, uint64_t size);
  // A gzip or "qCMP" image is unpacked into a buffer from `allocator` that the reader
  // owns; a plain image is used in place. A big-endian result is converted in place.
  bool Open(void* image, uint64_t size, memory::AllocatorBase* allocator = nullptr);
  // As Open, but a packed image is unpacked into `buffer` (`capacity` bytes, from the
  // global allocator). The reader owns the buffer from this call on, also on failure.
  bool OpenInto(void* image, uint64_t size, void* buffer, uint64_t capacity);
  // Frees an owned buffer and empties the reader.
  void Release();

  void* FindById(uint32_t id, uint32_t* size = nullptr) const;
  void* FindByKey(uint32_t key, uint32_t* size = nullptr, bool search_nested = false) const;
  bool ContainsKey(uint32_t key, bool search_nested = false) const;
  uint32_t GetSizeByKey(uint32_t key, bool search_nested = false) const;
  // Index of the first top-level entry with the key, -1 when absent.
  int32_t FindIndexByKey(uint32_t key) const;

  // By index; an index at or beyond the entry count gives null or 0.
  void* GetEntryData(uint32_t index, uint32_t* size = nullptr) const;  // null when the size is 0
  uint32_t GetEntrySize(uint32_t index) const;
  uint32_t GetEntryKey(uint32_t index) const;
  const char* GetEntryName(uint32_t index) const;  // null when the image carries no names
  ArchiveEntry GetEntry(uint32_t index) const;

  uint32_t GetEntryCount() const { return count_; }
  void* GetImage() const { return image_; }
  uint64_t GetImageSize() const { return size_; }
  bool OwnsImage() const { return owned_ != nullptr; }

 private:
  bool Use(uint8_t* image, uint64_t size, bool convert);
  bool Unpack(void* image, uint64_t size, void* buffer, uint64_t capacity, memory::AllocatorBase* allocator);

  uint8_t* image_ = nullptr;
  uint64_t size_ = 0;
  uint32_t count_ = 0;
  void* owned_ = nullptr;  // buffer freed by Release
  memory::AllocatorBase* owned_allocator_ = nullptr;
};

}  // namespace qor::util
