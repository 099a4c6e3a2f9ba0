#include "host/kit/movie/container.h"

#include <zlib.h>

#include <cstring>

namespace host::kit::movie {
namespace {

uint32_t Word(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Long(const uint8_t* p) { return uint64_t{Word(p)} | uint64_t{Word(p + 4)} << 32; }

struct Entry {
  uint64_t offset;
  uint32_t size;
  uint32_t codec;
};

Entry EntryAt(const ContainerView& view, uint32_t index) {
  const uint8_t* p = view.image + kHeaderSize + uint64_t{index} * kFrameEntrySize;
  return {Long(p), Word(p + 8), Word(p + 12)};
}

}  // namespace

uint64_t FrameBytes(uint32_t width, uint32_t height) {
  const uint64_t chroma = (uint64_t{width} + 1) / 2 * ((uint64_t{height} + 1) / 2);
  return uint64_t{width} * height + 2 * chroma;
}

bool ParseContainer(const uint8_t* image, uint64_t size, ContainerView* out) {
  *out = ContainerView{};
  if (image == nullptr || size < kHeaderSize || std::memcmp(image, "HKMV", 4) != 0) return false;
  ContainerView v;
  v.image = image;
  v.size = size;
  v.width = Word(image + 8);
  v.height = Word(image + 12);
  v.fps_milli = Word(image + 16);
  v.frame_count = Word(image + 20);
  v.flags = Word(image + 24);
  if (Word(image + 4) != kContainerVersion) return false;
  if (v.width > kMaxContainerSide || v.height > kMaxContainerSide) return false;
  if (v.fps_milli == 0 || v.fps_milli > kMaxFramesPerSecondMilli || v.frame_count == 0) return false;
  if (uint64_t{v.frame_count} * kFrameEntrySize > size - kHeaderSize) return false;
  const uint64_t frame_bytes = FrameBytes(v.width, v.height);
  for (uint32_t i = 0; i < v.frame_count; ++i) {
    const Entry e = EntryAt(v, i);
    if (e.offset > size || e.size > size - e.offset) return false;
    if (e.codec == kCodecRaw) {
      if (e.size != frame_bytes) return false;
    } else if (e.codec != kCodecZlib || e.size == 0) {
      return false;
    }
  }
  *out = v;
  return true;
}

bool DecodeFrame(const ContainerView& view, uint32_t index, uint8_t* out, uint64_t capacity) {
  if (index >= view.frame_count) return false;
  const uint64_t frame_bytes = FrameBytes(view.width, view.height);
  if (capacity < frame_bytes) return false;
  const Entry e = EntryAt(view, index);
  const uint8_t* src = view.image + e.offset;
  if (e.codec == kCodecRaw) {
    if (frame_bytes != 0) std::memcpy(out, src, frame_bytes);
    return true;
  }
  uLongf produced = static_cast<uLongf>(frame_bytes);
  if (uncompress(out, &produced, src, e.size) != Z_OK) return false;
  return produced == frame_bytes;
}

}  // namespace host::kit::movie
