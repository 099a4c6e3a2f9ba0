#pragma once
// A validated ".qmsg" message table read in place: a 24-byte header, then for each
// language of the table's mask n entries (ids, text offsets and, from version 3, text
// counts), then NUL-terminated UTF-16 texts. Offsets count from the entry array.
#include <cstddef>
#include <cstdint>

namespace qor::util {

inline constexpr uint64_t kMessageHeaderSize = 24;
inline constexpr uint64_t kMessageCountOffset = 8;
inline constexpr uint64_t kMessageMaskOffset = 12;
inline constexpr uint64_t kMessageVersionOffset = 16;
inline constexpr uint64_t kMessageFlagsOffset = 17;
inline constexpr uint8_t kMessageSortedIds = 0x02;
// From this version on an entry has a text count and holds that many texts.
inline constexpr uint8_t kMessageMultiTextVersion = 3;
inline constexpr uint32_t kMessageLanguageBits = 0x3FFFu;  // languages 0-13

// The header as stored; readers go through the offsets above.
struct MessageTableHeader {
  uint8_t unused0[8];
  uint32_t count;  // messages in each language
  uint32_t language_mask;
  uint8_t version;
  uint8_t flags;
  uint8_t unused18[6];
};
static_assert(sizeof(MessageTableHeader) == kMessageHeaderSize);
static_assert(offsetof(MessageTableHeader, count) == kMessageCountOffset &&
              offsetof(MessageTableHeader, language_mask) == kMessageMaskOffset &&
              offsetof(MessageTableHeader, version) == kMessageVersionOffset &&
              offsetof(MessageTableHeader, flags) == kMessageFlagsOffset);

class MessageTable {
 public:
  // Validates the header, that every entry lies in the table, and that each entry's
  // texts start on a UTF-16 boundary and are terminated inside the table.
  static bool Parse(const void* data, uint64_t size, MessageTable* out);

  // Entry index of message `id` in the table's first group, -1 when absent.
  int64_t FindMessage(uint32_t id) const;
  // Rank of `language` among the table's languages, -1 when the table lacks it.
  int64_t LanguageRank(uint32_t language) const;
  // Text `index` of message `message` in the language of rank `rank`, or null; null
  // also for a rank or message the table does not have.
  const char16_t* Text(int64_t rank, int64_t message, uint32_t index) const;
  // 0 for a rank or message the table does not have.
  uint32_t TextCount(int64_t rank, int64_t message) const;

  const void* data() const { return data_; }

 private:
  bool HasEntry(int64_t rank, int64_t message) const;
  const uint8_t* Entry(int64_t rank, int64_t message) const;

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint32_t count_ = 0;
  uint32_t mask_ = 0;
  uint8_t version_ = 0;
  uint8_t flags_ = 0;
  uint32_t entry_size_ = 0;
};

}  // namespace qor::util
