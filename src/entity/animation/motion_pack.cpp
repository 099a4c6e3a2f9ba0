#include "entity/animation/motion_pack.h"

#include <cstring>

#include "runtime/archive/byte_order.h"

namespace core {

namespace {

float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

bool HasMagicAndVersion(const void* data, uint64_t size, const char magic[4], uint32_t version) {
  if (data == nullptr || size < 8) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  return std::memcmp(p, magic, 4) == 0 && qor::util::LoadU32(p + 4) == version;
}

bool MotionDefinition::Read(const void* data, uint64_t size, uint32_t clip_slots) {
  *this = {};
  if (data == nullptr || size < 8) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t clips = p[0], params = p[1], rows = qor::util::LoadU16(p + 4);
  if (params > kMaxBlendParams || clips > clip_slots) return false;
  const uint64_t stride = 4 + 24 * uint64_t{params};
  const uint64_t params_at = 8 + 12 * uint64_t{rows};
  const uint64_t clips_at = params_at + 8 * uint64_t{params};
  if (clips_at + clips * stride != size) return false;
  data_ = p;
  clips_ = clips;
  params_ = params;
  rows_ = rows;
  flags_ = p[2];
  root_mode_ = p[6];
  params_at_ = params_at;
  clips_at_ = clips_at;
  clip_stride_ = stride;
  return true;
}

uint32_t MotionDefinition::SourceId(uint32_t row) const { return qor::util::LoadU32(data_ + 8 + 4 * uint64_t{row}); }

float MotionDefinition::RowStart(uint32_t row) const { return LoadF32(data_ + 8 + 4 * uint64_t{rows_} + 8 * uint64_t{row}); }

uint8_t MotionDefinition::RowFade(uint32_t row) const { return data_[8 + 4 * uint64_t{rows_} + 8 * uint64_t{row} + 4]; }

int32_t MotionDefinition::FindRow(uint32_t id) const {
  uint32_t lo = 0, hi = rows_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t v = SourceId(mid);
    if (v == id) return static_cast<int32_t>(mid);
    if (v < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

uint32_t MotionDefinition::ParamIndex(uint32_t k) const { return qor::util::LoadU32(data_ + params_at_ + 8 * uint64_t{k}); }

float MotionDefinition::ParamMinimum(uint32_t k) const {
  return static_cast<float>(qor::util::LoadU16(data_ + params_at_ + 8 * uint64_t{k} + 4)) * 0.0001f;
}

float MotionDefinition::ParamMaximum(uint32_t k) const {
  return static_cast<float>(qor::util::LoadU16(data_ + params_at_ + 8 * uint64_t{k} + 6)) * 0.0001f;
}

uint32_t MotionDefinition::ClipId(uint32_t c) const { return qor::util::LoadU32(data_ + clips_at_ + clip_stride_ * c); }

ClipRange MotionDefinition::Range(uint32_t c, uint32_t k) const {
  const uint8_t* r = data_ + clips_at_ + clip_stride_ * c + 4 + 24 * uint64_t{k};
  return {LoadF32(r), LoadF32(r + 4), LoadF32(r + 8), LoadF32(r + 12), LoadF32(r + 16), LoadF32(r + 20)};
}

bool ReadTimelineEvent(const uint8_t* at, const uint8_t* end, TimelineEvent* out) {
  if (at == nullptr || end == nullptr || at >= end) return false;
  const uint64_t left = static_cast<uint64_t>(end - at);
  if (left < 12) return false;
  const float position = LoadF32(at + 8);
  if (!(position >= 0.0f)) return false;  // the end record, or a NaN
  if (left < 16) return false;
  const uint16_t data_size = qor::util::LoadU16(at + 12);
  if (16 + uint64_t{data_size} > left) return false;
  *out = {qor::util::LoadU32(at), qor::util::LoadU32(at + 4), position, at + 16, data_size};
  return true;
}

}  // namespace core
