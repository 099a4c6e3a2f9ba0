#include "actors/param_set.h"


namespace app::actor {

namespace {
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
}  // namespace

ParamSetReader::ParamSetReader(const void* block, uint64_t size)
    : data_(static_cast<const uint8_t*>(block)), size_(block != nullptr ? size : 0) {
  if (size_ < kHeaderSize) return;
  if (LoadU32(data_) != kMagic || LoadU32(data_ + 4) != kVersion) return;
  count_ = LoadU32(data_ + 8);
  valid_ = true;
}

bool ParamSetReader::Next(ParamSetRecord* out) {
  if (!valid_ || read_ >= count_) return false;
  if (size_ - offset_ < kRecordHeaderSize) {
    read_ = count_;
    return false;
  }
  const uint32_t hash = LoadU32(data_ + offset_);
  const uint32_t payload_size = LoadU32(data_ + offset_ + 4);
  const uint64_t payload_at = offset_ + kRecordHeaderSize;
  if (uint64_t{payload_size} > size_ - payload_at) {
    read_ = count_;
    return false;
  }
  *out = ParamSetRecord{hash, payload_size, data_ + payload_at};
  offset_ = payload_at + payload_size;
  ++read_;
  return true;
}

}  // namespace app::actor
