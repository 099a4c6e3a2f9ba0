#include "effects_sound/startup/sound_configuration.h"

#include <cstdio>
#include <cstring>

namespace app::system {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool CodecKind(uint32_t hash, uint32_t* kind) {
  switch (hash) {
    case kCodecHashAdx: *kind = kSoundCodecAdx; return true;
    case kCodecHashHca: *kind = kSoundCodecHca; return true;
    case kCodecHashHcaMx: *kind = kSoundCodecHcaMx; return true;
    default: return false;
  }
}

}  // namespace

bool ReadSoundConfiguration(const void* image, uint64_t size, float frame_rate, SoundStartupSettings* out) {
  out->layer = SoundLayerSettings{};
  out->pools.clear();
  out->category = 0xFFFF;
  out->layer.project_file_id = 0xFFFFFFFFu;
  out->layer.categories = &out->category;
  out->layer.category_count = 1;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (bytes == nullptr || size < 16 || ReadU32(bytes) != kSoundConfigurationMagic) return false;
  const auto n = static_cast<int32_t>(ReadU32(bytes + 4));
  if (n < 0 || 16 + uint64_t{kSoundPoolRecordSize} * static_cast<uint64_t>(n) > size) return false;
  const uint64_t trailer = 8 + uint64_t{kSoundPoolRecordSize} * static_cast<uint64_t>(n);
  const uint64_t project_size = ReadU32(bytes + trailer);
  const uint64_t project_offset = ReadU32(bytes + trailer + 4);
  if (project_offset > size || project_size > size - project_offset) return false;
  out->pools.resize(static_cast<size_t>(n));
  uint64_t voices = 0;
  bool hca_mx = false;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* record = bytes + 8 + uint64_t{kSoundPoolRecordSize} * static_cast<uint64_t>(i);
    SoundVoicePoolDesc& pool = out->pools[static_cast<size_t>(i)];
    pool = SoundVoicePoolDesc{};
    const uint32_t count = ReadU32(record + 8);
    if (!CodecKind(ReadU32(record + 4), &pool.codec_kind) || count > kMaxVoicesPerPool) {
      out->pools.clear();
      return false;
    }
    hca_mx = hca_mx || pool.codec_kind == kSoundCodecHcaMx;
    pool.voice_count = static_cast<int32_t>(count);
    pool.max_channels = ReadU32(record + 12);
    pool.max_sampling_rate = ReadU32(record + 16);
    pool.streaming = record[20] != 0 ? 1 : 0;
    std::snprintf(pool.name, sizeof(pool.name), "%08x", static_cast<unsigned>(ReadU32(record)));
    voices += count;
  }
  SoundLayerSettings& s = out->layer;
  s.server_frequency = 2.0f * frame_rate;
  s.max_virtual_voices = static_cast<uint32_t>(2 * voices);
  s.hca_mx_in_use = hca_mx ? 1 : 0;
  s.project_data_size = project_size;
  s.project_data = bytes + project_offset;
  s.pools = out->pools.empty() ? nullptr : out->pools.data();
  s.pool_count = n;
  s.bank_capacity = 64;
  return true;
}

SoundLayer* StartSoundLayer(const void* image, uint64_t size, float frame_rate, qor::memory::AllocatorBase* allocator) {
  SoundStartupSettings settings;
  if (!ReadSoundConfiguration(image, size, frame_rate, &settings)) return nullptr;
  return SoundLayer::Create(settings.layer, allocator);
}

}  // namespace app::system
