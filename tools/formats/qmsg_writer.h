#pragma once
// Builds ".qmsg" message tables: a 24-byte header {8 unused bytes, message count,
// language mask, version, flags}, one group of entries per language of the mask in
// ascending language order, then the NUL-terminated UTF-16 texts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace formats {

struct QmsgOptions {
  uint8_t version = 3;  // 0-2: one text per entry; 3 and later: entries carry a text count
  bool sorted = false;  // sort messages by ascending id and set the flag 0x02
};

class QmsgWriter {
 public:
  explicit QmsgWriter(uint32_t language_mask) : mask_(language_mask) {}

  // Sets the texts of message `id` in `language`; messages keep the order of their
  // first mention. A language of the mask without texts for a message gets none
  // (version 3) or one empty text (earlier versions).
  void Set(uint32_t id, uint32_t language, std::vector<std::u16string> texts);

  std::vector<uint8_t> Build(const QmsgOptions& options = {}) const;

 private:
  struct Message {
    uint32_t id;
    std::map<uint32_t, std::vector<std::u16string>> texts;
  };
  uint32_t mask_;
  std::vector<Message> messages_;
};

}  // namespace formats
