#pragma once
// Parameter blocks: {u32 magic 0x54455361, u32 version 1, u32 record count, records
// {u32 name hash, u32 payload size, payload}}, little-endian, records packed back to back.
#include <cstdint>

namespace app::actor {

struct ParamSetRecord {
  uint32_t name_hash;
  uint32_t size;
  const uint8_t* payload;  // unaligned
};

class ParamSetReader {
 public:
  static constexpr uint32_t kMagic = 0x54455361u;
  static constexpr uint32_t kVersion = 1;
  static constexpr uint64_t kHeaderSize = 12;
  static constexpr uint64_t kRecordHeaderSize = 8;

  // A block whose header is short or carries another magic or version reads as empty.
  ParamSetReader(const void* block, uint64_t size);

  bool valid() const { return valid_; }
  uint32_t declared_count() const { return count_; }
  // The next record; false at the end of the declared records or at the first record
  // whose header or payload would pass the end of the block (reading stops there).
  bool Next(ParamSetRecord* out);

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t offset_ = kHeaderSize;
  uint32_t count_ = 0;
  uint32_t read_ = 0;
  bool valid_ = false;
};

}  // namespace app::actor
