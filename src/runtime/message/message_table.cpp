#include "runtime/message/message_table.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "runtime/archive/byte_order.h"
#include "runtime/archive/sorted_search.h"

namespace qor::util {

bool MessageTable::Parse(const void* data, uint64_t size, MessageTable* out) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Texts are handed out as char16_t pointers, so the table must be 2-byte aligned.
  if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & 1u) != 0) return false;
  if (size < kMessageHeaderSize || size > UINT32_MAX) return false;

  MessageTable t;
  t.data_ = p;
  t.size_ = size;
  t.count_ = LoadU32(p + kMessageCountOffset);
  t.mask_ = LoadU32(p + kMessageMaskOffset);
  t.version_ = p[kMessageVersionOffset];
  t.flags_ = p[kMessageFlagsOffset];
  t.entry_size_ = t.version_ >= kMessageMultiTextVersion ? 12 : 8;
  const uint64_t groups = static_cast<uint64_t>(std::popcount(t.mask_ & kMessageLanguageBits));
  const uint64_t entries = groups * t.count_;
  if (kMessageHeaderSize + entries * t.entry_size_ > size) return false;

  // Indices (in UTF-16 units from the entry array) of every NUL unit: a text run of k
  // texts starting at unit j is terminated inside the table when k NULs lie at or after j.
  // Collected once, so entries that share texts cost no rescans.
  std::vector<uint32_t> nuls;
  const uint64_t units = (size - kMessageHeaderSize) / 2;
  for (uint64_t j = 0; j < units; ++j) {
    if (LoadU16(p + kMessageHeaderSize + 2 * j) == 0) nuls.push_back(static_cast<uint32_t>(j));
  }

  for (uint64_t e = 0; e < entries; ++e) {
    const uint8_t* entry = p + kMessageHeaderSize + e * t.entry_size_;
    const uint64_t offset = LoadU32(entry + 4);
    const uint64_t texts = t.entry_size_ == 12 ? LoadU32(entry + 8) : 1;
    if (texts == 0) continue;
    if ((offset & 1u) != 0 || offset / 2 >= units) return false;
    const auto first = std::lower_bound(nuls.begin(), nuls.end(), static_cast<uint32_t>(offset / 2));
    if (static_cast<uint64_t>(nuls.end() - first) < texts) return false;
  }
  *out = t;
  return true;
}

const uint8_t* MessageTable::Entry(int64_t rank, int64_t message) const {
  return data_ + kMessageHeaderSize + (static_cast<uint64_t>(rank) * count_ + static_cast<uint64_t>(message)) * entry_size_;
}

int64_t MessageTable::FindMessage(uint32_t id) const {
  // Without a language the table has no entries, whatever its count says.
  if ((mask_ & kMessageLanguageBits) == 0) return -1;
  if ((flags_ & kMessageSortedIds) != 0) {
    return FindSortedWord(count_, id, [&](int64_t i) { return LoadU32(Entry(0, i)); });
  }
  for (int64_t i = 0; i < count_; ++i) {
    if (LoadU32(Entry(0, i)) == id) return i;
  }
  return -1;
}

int64_t MessageTable::LanguageRank(uint32_t language) const {
  if (language >= 32 || ((1u << language) & kMessageLanguageBits) == 0 || (mask_ & (1u << language)) == 0) return -1;
  return std::popcount(mask_ & ((1u << language) - 1u));
}

bool MessageTable::HasEntry(int64_t rank, int64_t message) const {
  return data_ != nullptr && rank >= 0 && rank < std::popcount(mask_ & kMessageLanguageBits) && message >= 0 &&
         message < int64_t{count_};
}

uint32_t MessageTable::TextCount(int64_t rank, int64_t message) const {
  if (!HasEntry(rank, message)) return 0;
  return entry_size_ == 12 ? LoadU32(Entry(rank, message) + 8) : 1;
}

const char16_t* MessageTable::Text(int64_t rank, int64_t message, uint32_t index) const {
  if (index >= TextCount(rank, message)) return nullptr;
  const auto* text = reinterpret_cast<const char16_t*>(data_ + kMessageHeaderSize + LoadU32(Entry(rank, message) + 4));
  for (uint32_t skipped = 0; skipped < index; ++skipped) {
    while (*text != 0) ++text;
    ++text;
  }
  return text;
}

}  // namespace qor::util
