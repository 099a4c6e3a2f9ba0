#include "host/kit/audio/kit_formats.h"

#include <cstring>

namespace host::kit::audio::format {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

namespace {

float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ReadProject(const void* data, uint64_t size, ProjectView* out) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < kProjectHeaderBytes || ReadU32(p) != kProjectMagic || ReadU32(p + 4) != kVersion) {
    return false;
  }
  ProjectView v;
  v.category_count = ReadU32(p + 8);
  v.aisac_count = ReadU32(p + 12);
  v.dsp_count = ReadU32(p + 16);
  v.voice_limit_groups = ReadU32(p + 20);
  v.categories_per_playback = ReadU32(p + 24);
  const uint64_t need = kProjectHeaderBytes + 4ull * v.category_count + 4ull * v.aisac_count +
                        kDspNameBytes * v.dsp_count;
  if (need > size) return false;
  v.categories = p + kProjectHeaderBytes;
  v.aisacs = v.categories + 4ull * v.category_count;
  v.dsp_names = v.aisacs + 4ull * v.aisac_count;
  for (uint32_t i = 0; i < v.dsp_count; ++i) {
    if (std::memchr(v.dsp_names + kDspNameBytes * i, 0, kDspNameBytes) == nullptr) return false;
  }
  *out = v;
  return true;
}

uint32_t ProjectCategoryId(const ProjectView& view, uint32_t index) { return ReadU32(view.categories + 4ull * index); }

bool ReadCueSheetHeader(const void* data, uint64_t size, uint32_t* cue_count) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < kSheetHeaderBytes || ReadU32(p) != kCueSheetMagic || ReadU32(p + 4) != kVersion) {
    return false;
  }
  const uint32_t count = ReadU32(p + 8);
  if (kSheetHeaderBytes + kCueBytes * count > size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (ReadU32(p + kSheetHeaderBytes + kCueBytes * i + 56) > kMaxBlocks) return false;
  }
  *cue_count = count;
  return true;
}

Cue ReadCue(const void* data, uint32_t index) {
  const auto* p = static_cast<const uint8_t*>(data) + kSheetHeaderBytes + kCueBytes * index;
  Cue c{};
  c.id = ReadU32(p);
  c.priority = static_cast<int32_t>(ReadU32(p + 4));
  c.wave = ReadU32(p + 8);
  c.flags = ReadU32(p + 12);
  c.min_distance = ReadF32(p + 16);
  c.max_distance = ReadF32(p + 20);
  for (uint32_t k = 0; k < kCueCategoryCount; ++k) c.categories[k] = ReadU16(p + 24 + 2 * k);
  c.block_count = ReadU32(p + 56);
  for (uint32_t k = 0; k < c.block_count && k < kMaxBlocks; ++k) c.block_start[k] = ReadU32(p + 60 + 4 * k);
  return c;
}

bool ReadWaveBankHeader(const void* data, uint64_t size, uint32_t* wave_count) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < kBankHeaderBytes || ReadU32(p) != kWaveBankMagic || ReadU32(p + 4) != kVersion) {
    return false;
  }
  const uint32_t count = ReadU32(p + 8);
  if (kBankHeaderBytes + kWaveBytes * count > size) return false;
  *wave_count = count;
  return true;
}

bool ReadWave(const void* data, uint64_t size, uint32_t index, Wave* out) {
  uint32_t count = 0;
  if (!ReadWaveBankHeader(data, size, &count) || index >= count) return false;
  const auto* base = static_cast<const uint8_t*>(data);
  const uint8_t* p = base + kBankHeaderBytes + kWaveBytes * index;
  const uint64_t offset = ReadU32(p);
  const uint32_t frames = ReadU32(p + 4);
  const uint32_t rate = ReadU32(p + 8);
  const uint16_t channels = ReadU16(p + 12);
  if ((channels != 1 && channels != 2) || rate == 0 || rate > 192000 || (offset & 1) != 0) return false;
  if (offset + 2ull * channels * frames > size) return false;
  out->data = reinterpret_cast<const int16_t*>(base + offset);
  out->frames = frames;
  out->rate = rate;
  out->channels = channels;
  return true;
}

}  // namespace host::kit::audio::format
