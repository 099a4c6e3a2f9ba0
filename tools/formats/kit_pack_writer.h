#pragma once
// Builds kit pack images (".cpk"): the data of every entry, then the entry table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

class KitPackWriter {
 public:
  // Names longer than 63 characters are refused (false).
  bool Add(uint32_t id, std::string_view name, std::vector<uint8_t> data);
  bool Add(uint32_t id, std::string_view name, std::string_view text) {
    return Add(id, name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  std::vector<uint8_t> Build() const;
  bool WriteFile(const std::string& path) const;

  // Byte offsets inside a built image, for tests that corrupt one field.
  static constexpr uint64_t kCountOffset = 8;
  static constexpr uint64_t kTableOffsetOffset = 16;
  static uint64_t TableOffset(const std::vector<uint8_t>& image);

 private:
  struct Item {
    uint32_t id;
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items_;
};

}  // namespace formats
