#pragma once
// Builds "HKMV" movie containers (".usm" names): YUV 4:2:0 frames stored raw or
// zlib-packed. Pattern frames make tests able to tell frames apart: frame k of a
// pattern has every Y byte k, U 128 + k and V 64 + k (mod 256).
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

class MovieWriter {
 public:
  enum Codec : uint32_t { kRaw = 0, kZlib = 1 };

  MovieWriter(uint32_t width, uint32_t height, uint32_t fps_milli = 30000)
      : width_(width), height_(height), fps_milli_(fps_milli) {}

  // One frame of Y (w x h), U and V ((w + 1) / 2 x (h + 1) / 2 each) bytes.
  void AddFrame(std::vector<uint8_t> yuv, Codec codec = kRaw);
  // Frames first_k .. first_k + count - 1 of the pattern.
  void AddPatternFrames(uint32_t count, Codec codec = kRaw, uint32_t first_k = 0);
  std::vector<uint8_t> PatternFrame(uint32_t k) const;

  std::vector<uint8_t> Build() const;
  bool WriteFile(const std::string& path) const;

  uint64_t frame_bytes() const;

  // Byte offsets inside a built image, for tests that corrupt one field.
  static constexpr uint64_t kWidthOffset = 8;
  static constexpr uint64_t kHeightOffset = 12;
  static constexpr uint64_t kFpsOffset = 16;
  static constexpr uint64_t kCountOffset = 20;
  static constexpr uint64_t kTableOffset = 28;

 private:
  struct Frame {
    std::vector<uint8_t> data;  // as stored
    Codec codec;
  };
  uint32_t width_, height_, fps_milli_;
  std::vector<Frame> frames_;
};

}  // namespace formats
