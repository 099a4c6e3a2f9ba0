#pragma once
// The "HKMV" movie container: a 28-byte header {magic, version 1, width, height,
// frames per second x 1000, frame count, flags}, a frame table of 16-byte entries
// {u64 offset, u32 size, u32 codec (0 raw, 1 zlib)}, then the frames: Y (w x h),
// U and V ((w + 1) / 2 x (h + 1) / 2 each). All words little-endian.
#include <cstdint>

namespace host::kit::movie {

inline constexpr uint32_t kContainerVersion = 1;
inline constexpr uint64_t kHeaderSize = 28;
inline constexpr uint64_t kFrameEntrySize = 16;
inline constexpr uint32_t kCodecRaw = 0;
inline constexpr uint32_t kCodecZlib = 1;
inline constexpr uint32_t kMaxContainerSide = 16384;
inline constexpr uint32_t kMaxFramesPerSecondMilli = 240000;

struct ContainerView {
  const uint8_t* image = nullptr;
  uint64_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps_milli = 0;
  uint32_t frame_count = 0;
  uint32_t flags = 0;
};

// Bytes of one decoded frame.
uint64_t FrameBytes(uint32_t width, uint32_t height);

// Checks the header, the table and every frame's range and codec; false for a bad image.
// A width or height of 0 parses (the movie is then not playable).
bool ParseContainer(const uint8_t* image, uint64_t size, ContainerView* out);

// Decodes frame `index` of a parsed container into `out` (FrameBytes bytes); false when
// the frame's data does not decode to exactly that many bytes.
bool DecodeFrame(const ContainerView& view, uint32_t index, uint8_t* out, uint64_t capacity);

}  // namespace host::kit::movie
