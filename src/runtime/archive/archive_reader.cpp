#include "runtime/archive/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/archive/byte_order.h"
#include "runtime/archive/packed_data.h"
#include "runtime/archive/sorted_search.h"

namespace qor::util {
namespace {

constexpr uint64_t kEntryOffset = 0;
constexpr uint64_t kEntrySize = 4;
constexpr uint64_t kEntryNameOffset = 8;
constexpr uint64_t kEntryId = 12;
constexpr uint64_t kEntryKey = 16;

const uint8_t* EntryAt(const uint8_t* base, uint64_t index) {
  return base + kArchiveHeaderSize + kArchiveEntrySize * index;
}

bool HasMagic(const uint8_t* p, uint64_t size) { return size >= 4 && LoadU32(p) == kArchiveMagic; }

// How the walk over an image tree reads the words of each image.
enum class WalkMode {
  kAsIs,       // host order regardless of the big-endian flag
  kHonour,     // in the order the flag gives
  kConvert,    // in the order the flag gives, converting flagged images to host order
};

// What a walk found below one nested image: the entries of its tree (counting shared
// images once per reference) and how many levels of nesting it holds.
struct Subtree {
  uint64_t entries = 0;
  int height = 0;
};

struct ImageKey {
  const uint8_t* base;
  uint64_t size;
  bool operator==(const ImageKey&) const = default;
};
struct ImageKeyHash {
  size_t operator()(const ImageKey& k) const {
    return std::hash<const void*>()(k.base) ^ (std::hash<uint64_t>()(k.size) * 0x9E3779B97F4A7C15ull);
  }
};

struct Walk {
  WalkMode mode;
  uint64_t budget = kMaxArchiveTreeEntries;
  bool changed = false;
  // Nested images already walked: one shared by many entries is walked once, and each
  // further reference only charges its tree to the budget and checks its depth.
  std::unordered_map<ImageKey, Subtree, ImageKeyHash> walked;
};

// Checks one image and, recursively, its nested images against their sizes. Names are
// checked for the top-level image only: nested names are never handed out, and an
// entry's data attached on its own is checked again then.
bool WalkImage(uint8_t* base, uint64_t size, Walk& walk, int depth, bool check_names, Subtree* tree = nullptr) {
  if (size < kArchiveHeaderSize || !HasMagic(base, size)) return false;
  bool big = walk.mode != WalkMode::kAsIs && (base[kArchiveFlagsOffset] & kArchiveBigEndian) != 0;
  const uint64_t count = LoadU32(base + kArchiveCountOffset, big);
  const uint64_t table_end = kArchiveHeaderSize + kArchiveEntrySize * count;
  if (table_end > size || count > walk.budget) return false;
  walk.budget -= count;
  const uint64_t budget_before = walk.budget + count;
  int height = 0;

  if (walk.mode == WalkMode::kConvert && big) {
    SwapU32InPlace(base + 4);
    SwapU32InPlace(base + kArchiveCountOffset);
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t* e = const_cast<uint8_t*>(EntryAt(base, i));
      for (uint64_t w = 0; w < kArchiveEntrySize; w += 4) SwapU32InPlace(e + w);
    }
    base[kArchiveFlagsOffset] = static_cast<uint8_t>(base[kArchiveFlagsOffset] & ~kArchiveBigEndian);
    big = false;
    walk.changed = true;
  }

  uint64_t last_nul = 0;
  bool has_nul = false;
  const bool names = check_names && count != 0 && LoadU32(EntryAt(base, 0) + kEntryNameOffset, big) != 0;
  if (names) {
    if (const void* p = memrchr(base, 0, size)) {
      last_nul = static_cast<uint64_t>(static_cast<const uint8_t*>(p) - base);
      has_nul = true;
    }
  }

  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = EntryAt(base, i);
    const uint64_t offset = LoadU32(e + kEntryOffset, big);
    const uint64_t length = LoadU32(e + kEntrySize, big);
    if (offset + length > size) return false;
    if (names) {
      // A name is terminated inside the image when a NUL lies at or after its start.
      const uint64_t name = LoadU32(e + kEntryNameOffset, big);
      if (!has_nul || name > last_nul) return false;
    }
    if (HasMagic(base + offset, length)) {
      // A nested image lies past its container's table, so nesting always shrinks and
      // an entry cannot hold its own container.
      if (offset < table_end || depth + 1 > kMaxArchiveNesting) return false;
      const ImageKey key{base + offset, length};
      Subtree below;
      if (const auto seen = walk.walked.find(key); seen != walk.walked.end()) {
        below = seen->second;
        if (below.entries > walk.budget || depth + 1 + below.height > kMaxArchiveNesting) return false;
        walk.budget -= below.entries;
      } else {
        if (!WalkImage(base + offset, length, walk, depth + 1, false, &below)) return false;
        walk.walked.emplace(key, below);
      }
      height = std::max(height, below.height + 1);
    }
  }
  if (tree != nullptr) *tree = {budget_before - walk.budget, height};
  return true;
}

// A validated image in host order.
struct View {
  const uint8_t* base;
  uint32_t count;
  uint8_t flags;
};

View ViewOf(const uint8_t* base) { return {base, LoadU32(base + kArchiveCountOffset), base[kArchiveFlagsOffset]}; }

int64_t FindIndex(const View& v, uint32_t value, uint64_t field, uint8_t sorted_flag) {
  if ((v.flags & sorted_flag) != 0) {
    return FindSortedWord(v.count, value,
                          [&](int64_t i) { return LoadU32(EntryAt(v.base, static_cast<uint64_t>(i)) + field); });
  }
  for (uint32_t i = 0; i < v.count; ++i) {
    if (LoadU32(EntryAt(v.base, i) + field) == value) return i;
  }
  return -1;
}

using Searched = std::unordered_set<const uint8_t*>;

// Searches an image, then its nested images depth first in index order. The result
// points into the image that holds the entry. A nested image shared by several entries
// is searched once (`searched`): found nothing the first time, it finds nothing again.
const uint8_t* FindIn(const View& v, uint32_t value, uint64_t field, uint8_t sorted_flag, bool nested,
                      uint32_t* size, Searched* searched = nullptr) {
  const int64_t index = FindIndex(v, value, field, sorted_flag);
  if (index >= 0) {
    const uint8_t* e = EntryAt(v.base, static_cast<uint64_t>(index));
    if (size != nullptr) *size = LoadU32(e + kEntrySize);
    return v.base + LoadU32(e + kEntryOffset);
  }
  if (!nested) return nullptr;
  Searched local;
  if (searched == nullptr) searched = &local;
  for (uint32_t i = 0; i < v.count; ++i) {
    const uint8_t* e = EntryAt(v.base, i);
    const uint8_t* data = v.base + LoadU32(e + kEntryOffset);
    if (!HasMagic(data, LoadU32(e + kEntrySize))) continue;
    if (!searched->insert(data).second) continue;
    if (const uint8_t* found = FindIn(ViewOf(data), value, field, sorted_flag, nested, size, searched)) return found;
  }
  return nullptr;
}

}  // namespace

bool IsArchiveImage(const void* image, uint64_t size) {
  return image != nullptr && HasMagic(static_cast<const uint8_t*>(image), size);
}

bool SwapArchiveByteOrder(void* image, uint64_t size) {
  if (image == nullptr) return false;
  auto* base = static_cast<uint8_t*>(image);
  Walk check{WalkMode::kHonour};
  if (!WalkImage(base, size, check, 0, false)) return false;
  Walk convert{WalkMode::kConvert};
  return WalkImage(base, size, convert, 0, false);
}

ArchiveReader::ArchiveReader(ArchiveReader&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      count_(std::exchange(other.count_, 0)),
      owned_(std::exchange(other.owned_, nullptr)),
      owned_allocator_(std::exchange(other.owned_allocator_, nullptr)) {}

ArchiveReader& ArchiveReader::operator=(ArchiveReader&& other) noexcept {
  if (this != &other) {
    Release();
    image_ = std::exchange(other.image_, nullptr);
    size_ = std::exchange(other.size_, 0);
    count_ = std::exchange(other.count_, 0);
    owned_ = std::exchange(other.owned_, nullptr);
    owned_allocator_ = std::exchange(other.owned_allocator_, nullptr);
  }
  return *this;
}

void ArchiveReader::Release() {
  if (owned_ != nullptr) qor::memory::FreeTo(owned_allocator_, owned_);
  owned_ = nullptr;
  owned_allocator_ = nullptr;
  image_ = nullptr;
  size_ = 0;
  count_ = 0;
}

bool ArchiveReader::Use(uint8_t* image, uint64_t size, bool convert) {
  bool ok = image != nullptr;
  if (ok && convert) {
    Walk check{WalkMode::kHonour};
    ok = WalkImage(image, size, check, 0, true);
    Walk conversion{WalkMode::kConvert};
    if (ok) ok = WalkImage(image, size, conversion, 0, false);
    // Converting overlapping images can change what was checked: check the result.
    if (ok && conversion.changed) {
      Walk recheck{WalkMode::kAsIs};
      ok = WalkImage(image, size, recheck, 0, true);
    }
  } else if (ok) {
    Walk check{WalkMode::kAsIs};
    ok = WalkImage(image, size, check, 0, true);
  }
  if (!ok) {
    Release();
    return false;
  }
  image_ = image;
  size_ = size;
  count_ = LoadU32(image + kArchiveCountOffset);
  return true;
}

bool ArchiveReader::Attach(void* image, uint64_t size) {
  Release();
  return Use(static_cast<uint8_t*>(image), size, false);
}

bool ArchiveReader::Unpack(void* image, uint64_t size, void* buffer, uint64_t capacity,
                           memory::AllocatorBase* allocator) {
  if (!IsPackedImage(image, size)) return Use(static_cast<uint8_t*>(image), size, true);
  const uint64_t unpacked = GetUnpackedSize(image, size);
  if (buffer == nullptr) {
    buffer = DecompressData(image, size, allocator);
    if (buffer == nullptr) return false;
    owned_ = buffer;
    owned_allocator_ = allocator;
  } else if (!DecompressInto(image, size, buffer, capacity)) {
    Release();
    return false;
  }
  return Use(static_cast<uint8_t*>(buffer), unpacked, true);
}

bool ArchiveReader::Open(void* image, uint64_t size, memory::AllocatorBase* allocator) {
  Release();
  return Unpack(image, size, nullptr, 0, allocator);
}

bool ArchiveReader::OpenInto(void* image, uint64_t size, void* buffer, uint64_t capacity) {
  Release();
  owned_ = buffer;
  return Unpack(image, size, buffer, capacity, nullptr);
}

void* ArchiveReader::FindById(uint32_t id, uint32_t* size) const {
  if (image_ == nullptr) return nullptr;
  return const_cast<uint8_t*>(FindIn(ViewOf(image_), id, kEntryId, kArchiveSortedById, true, size));
}

void* ArchiveReader::FindByKey(uint32_t key, uint32_t* size, bool search_nested) const {
  if (image_ == nullptr) return nullptr;
  return const_cast<uint8_t*>(FindIn(ViewOf(image_), key, kEntryKey, kArchiveSortedByKey, search_nested, size));
}

bool ArchiveReader::ContainsKey(uint32_t key, bool search_nested) const {
  return FindByKey(key, nullptr, search_nested) != nullptr;
}

uint32_t ArchiveReader::GetSizeByKey(uint32_t key, bool search_nested) const {
  uint32_t size = 0;
  return FindByKey(key, &size, search_nested) != nullptr ? size : 0;
}

int32_t ArchiveReader::FindIndexByKey(uint32_t key) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (LoadU32(EntryAt(image_, i) + kEntryKey) == key) return static_cast<int32_t>(i);
  }
  return -1;
}

ArchiveEntry ArchiveReader::GetEntry(uint32_t index) const {
  ArchiveEntry entry{};
  if (index < count_) std::memcpy(&entry, EntryAt(image_, index), sizeof entry);
  return entry;
}

void* ArchiveReader::GetEntryData(uint32_t index, uint32_t* size) const {
  const ArchiveEntry entry = GetEntry(index);
  if (size != nullptr) *size = entry.size;
  return entry.size != 0 ? image_ + entry.offset : nullptr;
}

uint32_t ArchiveReader::GetEntrySize(uint32_t index) const { return GetEntry(index).size; }

uint32_t ArchiveReader::GetEntryKey(uint32_t index) const { return GetEntry(index).key; }

const char* ArchiveReader::GetEntryName(uint32_t index) const {
  if (index >= count_ || LoadU32(EntryAt(image_, 0) + kEntryNameOffset) == 0) return nullptr;
  return reinterpret_cast<const char*>(image_ + GetEntry(index).name_offset);
}

}  // namespace qor::util
