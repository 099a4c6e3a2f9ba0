#include "formats/movie_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "formats/word_store.h"
#include "host/kit/movie/container.h"

namespace formats {

uint64_t MovieWriter::frame_bytes() const {
  return uint64_t{width_} * height_ + 2 * ((uint64_t{width_} + 1) / 2 * ((uint64_t{height_} + 1) / 2));
}

void MovieWriter::AddFrame(std::vector<uint8_t> yuv, Codec codec) {
  if (codec == kZlib) {
    uLongf packed_size = compressBound(static_cast<uLong>(yuv.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, yuv.data(), static_cast<uLong>(yuv.size()), 6) == Z_OK) {
      packed.resize(packed_size);
      frames_.push_back(Frame{std::move(packed), kZlib});
      return;
    }
  }
  frames_.push_back(Frame{std::move(yuv), kRaw});
}

std::vector<uint8_t> MovieWriter::PatternFrame(uint32_t k) const {
  const uint64_t luma = uint64_t{width_} * height_;
  const uint64_t chroma = (uint64_t{width_} + 1) / 2 * ((uint64_t{height_} + 1) / 2);
  std::vector<uint8_t> yuv(luma + 2 * chroma);
  if (yuv.empty()) return yuv;
  std::memset(yuv.data(), static_cast<int>(k & 0xFF), luma);
  std::memset(yuv.data() + luma, static_cast<int>((128 + k) & 0xFF), chroma);
  std::memset(yuv.data() + luma + chroma, static_cast<int>((64 + k) & 0xFF), chroma);
  return yuv;
}

void MovieWriter::AddPatternFrames(uint32_t count, Codec codec, uint32_t first_k) {
  for (uint32_t k = first_k; k < first_k + count; ++k) AddFrame(PatternFrame(k), codec);
}

std::vector<uint8_t> MovieWriter::Build() const {
  namespace mv = host::kit::movie;
  const uint64_t table_end = mv::kHeaderSize + frames_.size() * mv::kFrameEntrySize;
  std::vector<uint8_t> out(table_end, 0);
  std::memcpy(out.data(), "HKMV", 4);
  PutU32(out, 4, mv::kContainerVersion);
  PutU32(out, kWidthOffset, width_);
  PutU32(out, kHeightOffset, height_);
  PutU32(out, kFpsOffset, fps_milli_);
  PutU32(out, kCountOffset, static_cast<uint32_t>(frames_.size()));
  PutU32(out, 24, 0);
  for (size_t i = 0; i < frames_.size(); ++i) {
    const uint64_t entry = mv::kHeaderSize + i * mv::kFrameEntrySize;
    const uint64_t offset = out.size();
    PutU32(out, entry, static_cast<uint32_t>(offset));
    PutU32(out, entry + 4, static_cast<uint32_t>(offset >> 32));
    PutU32(out, entry + 8, static_cast<uint32_t>(frames_[i].data.size()));
    PutU32(out, entry + 12, frames_[i].codec);
    out.insert(out.end(), frames_[i].data.begin(), frames_[i].data.end());
  }
  return out;
}

bool MovieWriter::WriteFile(const std::string& path) const {
  const std::vector<uint8_t> image = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace formats
