#pragma once
// Builds save file images: blocks of {u32 used size, u32 CRC-32 or 0, payload
// padded to the capacity}, each optionally scrambled, padded to a total size.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

class SaveBlockWriter {
 public:
  SaveBlockWriter(bool with_crc, uint32_t scramble_key) : with_crc_(with_crc), key_(scramble_key) {}

  // A block that was never written (all zero) when `payload` is empty.
  void AddBlock(uint32_t capacity, std::vector<uint8_t> payload = {});

  uint64_t BlockOffset(size_t index) const;
  // The image, zero-padded to at least `total_size` bytes.
  std::vector<uint8_t> Build(uint64_t total_size = 0) const;

 private:
  struct Block {
    uint32_t capacity;
    std::vector<uint8_t> payload;
  };
  bool with_crc_;
  uint32_t key_;
  std::vector<Block> blocks_;
};

}  // namespace formats
