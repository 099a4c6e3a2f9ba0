#include "ui/text/text_style.h"

#include <algorithm>
#include <cstring>

namespace qor::gfxt {

int64_t TextStyleTableCount(const void* image, uint64_t size) {
  if (image == nullptr || size < kTextStyleTableHeader) return -1;
  uint16_t count = 0;
  std::memcpy(&count, static_cast<const uint8_t*>(image) + 8, sizeof(count));
  if (kTextStyleTableHeader + uint64_t(count) * sizeof(TextStyleRecord) > size) return -1;
  return count;
}

void TextStyleStore::Init(uint32_t capacity) {
  storage_.assign(capacity, Entry{});
  order_.clear();
  free_.clear();
  for (uint32_t i = capacity; i-- > 0;) free_.push_back(i);
}

bool TextStyleStore::Register(const void* image, uint64_t size, uint32_t owner_tag) {
  const int64_t count = TextStyleTableCount(image, size);
  if (count < 0) return false;
  const uint8_t* records = static_cast<const uint8_t*>(image) + kTextStyleTableHeader;
  for (int64_t i = 0; i < count; ++i) {
    TextStyleRecord style;
    std::memcpy(&style, records + uint64_t(i) * sizeof(TextStyleRecord), sizeof(style));
    auto same = std::find_if(order_.begin(), order_.end(),
                             [&](uint32_t k) { return storage_[k].style.style_id == style.style_id; });
    if (same != order_.end()) {
      Entry& e = storage_[*same];
      ++e.references;
      auto h = std::find_if(e.holders.begin(), e.holders.end(), [&](const auto& o) { return o.first == owner_tag; });
      if (h != e.holders.end()) {
        ++h->second;
      } else {
        e.holders.emplace_back(owner_tag, 1);
      }
      continue;
    }
    if (free_.empty()) continue;
    const uint32_t k = free_.back();
    free_.pop_back();
    storage_[k] = Entry{owner_tag, 1, style, {{owner_tag, 1}}};
    order_.push_back(k);
  }
  return true;
}

void TextStyleStore::Unregister(uint32_t owner_tag) {
  for (auto it = order_.begin(); it != order_.end();) {
    Entry& e = storage_[*it];
    auto h = std::find_if(e.holders.begin(), e.holders.end(), [&](const auto& o) { return o.first == owner_tag; });
    if (h != e.holders.end()) {
      --e.references;
      if (--h->second == 0) e.holders.erase(h);
    }
    if (e.references == 0) {
      free_.push_back(*it);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
}

const TextStyleRecord* TextStyleStore::Find(uint32_t style_id) const {
  for (uint32_t k : order_) {
    if (storage_[k].style.style_id == style_id) return &storage_[k].style;
  }
  return nullptr;
}

}  // namespace qor::gfxt
