#include "formats/qmsg_writer.h"

#include <algorithm>
#include <stdexcept>

#include "formats/word_store.h"

namespace formats {

void QmsgWriter::Set(uint32_t id, uint32_t language, std::vector<std::u16string> texts) {
  auto it = std::find_if(messages_.begin(), messages_.end(), [&](const Message& m) { return m.id == id; });
  if (it == messages_.end()) {
    messages_.push_back({id, {}});
    it = messages_.end() - 1;
  }
  it->texts[language] = std::move(texts);
}

std::vector<uint8_t> QmsgWriter::Build(const QmsgOptions& options) const {
  std::vector<const Message*> order;
  for (const Message& m : messages_) order.push_back(&m);
  if (options.sorted) {
    std::stable_sort(order.begin(), order.end(), [](const Message* a, const Message* b) { return a->id < b->id; });
  }
  const bool multi = options.version >= 3;
  const size_t entry_size = multi ? 12 : 8;
  std::vector<uint32_t> languages;
  for (uint32_t l = 0; l < 14; ++l) {  // the engine reads languages 0-13
    if ((mask_ >> l) & 1u) languages.push_back(l);
  }
  const size_t n = order.size();
  const size_t header = 24;
  std::vector<uint8_t> out(header + languages.size() * n * entry_size);
  PutU32(out, 8, static_cast<uint32_t>(n));
  PutU32(out, 12, mask_);
  out[16] = options.version;
  out[17] = options.sorted ? 0x02 : 0x00;

  for (size_t r = 0; r < languages.size(); ++r) {
    for (size_t i = 0; i < n; ++i) {
      const Message& m = *order[i];
      std::vector<std::u16string> texts;
      if (auto it = m.texts.find(languages[r]); it != m.texts.end()) texts = it->second;
      if (!multi) texts.resize(1);
      const size_t offset = out.size() - header;
      for (const std::u16string& t : texts) {
        for (char16_t c : t) {
          out.push_back(static_cast<uint8_t>(c));
          out.push_back(static_cast<uint8_t>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
      }
      if (out.size() > UINT32_MAX) throw std::length_error("message table too large");
      const size_t at = header + (r * n + i) * entry_size;
      PutU32(out, at, m.id);
      PutU32(out, at + 4, static_cast<uint32_t>(offset));
      if (multi) PutU32(out, at + 8, static_cast<uint32_t>(texts.size()));
    }
  }
  return out;
}

}  // namespace formats
