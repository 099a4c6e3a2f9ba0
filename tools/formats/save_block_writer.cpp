#include "formats/save_block_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/io/scramble_words.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

constexpr uint64_t kHeaderBytes = 8;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void SaveBlockWriter::AddBlock(uint32_t capacity, std::vector<uint8_t> payload) {
  if (payload.size() > capacity) payload.resize(capacity);
  blocks_.push_back(Block{capacity, std::move(payload)});
}

uint64_t SaveBlockWriter::BlockOffset(size_t index) const {
  uint64_t offset = 0;
  for (size_t i = 0; i < index && i < blocks_.size(); ++i) offset += blocks_[i].capacity + kHeaderBytes;
  return offset;
}

std::vector<uint8_t> SaveBlockWriter::Build(uint64_t total_size) const {
  std::vector<uint8_t> image(std::max(BlockOffset(blocks_.size()), total_size), 0);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (b.payload.empty()) continue;
    uint8_t* at = image.data() + BlockOffset(i);
    Put32(at, static_cast<uint32_t>(b.payload.size()));
    if (with_crc_) Put32(at + 4, qor::util::NameHashBytes(b.payload.data(), b.payload.size()));
    std::memcpy(at + kHeaderBytes, b.payload.data(), b.payload.size());
    if (key_ != 0) qor::util::ScrambleWords(at, b.capacity + kHeaderBytes, key_);
  }
  return image;
}

}  // namespace formats
