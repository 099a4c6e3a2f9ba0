#include "renderer/environment/light_set.h"

#include <cstring>

#include "graphics_device/texture_image.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/image_cursor.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "runtime/archive/byte_order.h"

namespace mirra {

namespace {

constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kEnvironmentRecordSize = 124;
constexpr uint64_t kGlobalLightRecordSize = 28;
constexpr uint64_t kSkyRecordSize = 24;

LightSetBlockSink g_sinks[kLightSetBlockCount] = {};

bool Bit(uint8_t v, int b) { return (v >> b) & 1u; }

// A valid "qtex" image of exactly these bytes, or null.
bool IsTextureImage(const uint8_t* image, uint64_t size) {
  qor::gfx::QtexHeader h;
  return image != nullptr && qor::gfx::ReadQtexHeader(image, size, &h) == 0;
}

void ReadEnvironment(ImageCursor& c, EnvironmentParameters& base) {
  const uint8_t a = c.U8(), b = c.U8();
  ExposureSection& e = base.exposure;
  e.enabled = Bit(a, 1);
  e.bloom = Bit(a, 2);
  base.reflections.enabled = Bit(a, 3);
  base.ambient_occlusion.enabled = Bit(a, 4);
  base.ambient_occlusion.second = Bit(a, 5);
  base.cel_line.enabled = Bit(a, 6);
  base.grading.enabled = Bit(a, 7);
  base.fog.d.enabled = Bit(b, 0);
  base.fog.e.enabled = Bit(b, 1);
  base.atmosphere.enabled = Bit(b, 2);
  base.fog.c.enabled = Bit(b, 3);
  e.tone_map_operator = c.U16();
  e.exposure_mode = c.U16();
  const uint16_t aperture = c.U16(), iso = c.U16(), shutter = c.U16();
  const float value = c.F32();
  float automatic[4];
  c.F32s(automatic, 4);
  if (e.exposure_mode != 0) {
    e.aperture_index = aperture;
    e.iso_index = iso;
    e.shutter_index = shutter;
    e.exposure_value = value;
  } else {
    std::memcpy(e.automatic, automatic, sizeof automatic);
  }
  c.F32s(e.bloom_values, 2);
  e.bloom_values[2] = 1.0f;
  c.F32s(base.fog.d.values, 6);
  c.F32s(base.fog.e.values + 1, 4);
  base.fog.e.values[0] = c.F32();
  c.F32s(base.fog.e.values + 5, 3);
  c.F32s(base.atmosphere.values, 2);
  c.F32s(base.atmosphere.pair, 2);
  base.atmosphere.third = c.F32();
  base.fog.c.value = c.F32();
}

void TakeGrading(EnvironmentParameters& base, const uint8_t* image, uint32_t size) {
  if (!IsTextureImage(image, size)) return;
  PostProcessTextureCache& cache = TextureCache();
  qor::async::ScopedCriticalSection hold(cache.lock());
  PostProcessTexture* t = cache.FindOrCreate(qor::util::LoadU32(image + 20), image, size);
  if (t == nullptr) return;
  GradingSection g = base.grading;
  g.texture_a = t;
  g.reference_a = t;
  g.texture_b = nullptr;
  g.reference_b = nullptr;
  CopyPostProcessTextures(base.grading, g);
}

// Hands the ten blocks on; a block whose size runs past the image ends the list.
void HandBlocks(ImageCursor& c) {
  for (uint32_t i = 0; i < kLightSetBlockCount; ++i) {
    const uint32_t size = c.U32();
    const uint8_t* data = c.Take(size);
    if (!c.ok()) return;
    if (size != 0 && g_sinks[i] != nullptr) g_sinks[i](static_cast<LightSetBlock>(i), data, size);
  }
}

void ReadSky(const void* image, uint64_t size, uint32_t offset, EnvironmentParameters& base) {
  ImageCursor c(image, size);
  if (!c.Seek(offset) || !c.Need(kSkyRecordSize)) return;
  const uint8_t* record = c.here();
  float intensity;
  std::memcpy(&intensity, record + 12, 4);
  const uint32_t n = qor::util::LoadU32(record + 16);
  c.Take(kSkyRecordSize);
  const uint8_t* entries = c.Take(uint64_t{n} * 12);
  if (entries == nullptr) return;
  SkyLighting& sky = SkyLightingState();
  std::memset(sky.vectors, 0, sizeof sky.vectors);
  for (uint32_t i = 0; i < n && i < 4; ++i) std::memcpy(sky.vectors[i], entries + 12 * i, 12);
  qor::gfx::QtexHeader h;
  if (qor::gfx::ReadQtexHeader(c.here(), c.left(), &h) == 0) {
    try {
      qor::gfx::CreateTextureFromImage(sky.texture, c.here(), h.total_size, 0);
    } catch (int32_t) {
      sky.texture.Release();
    }
  }
  sky.intensity = intensity;
  sky.present = 1;
  sky.prepared = 0;
  base.reflections.sky_lighting_intensity = intensity;
}

}  // namespace

void RegisterLightSetBlockSink(LightSetBlock block, LightSetBlockSink sink) {
  const auto i = static_cast<uint32_t>(block);
  if (i < kLightSetBlockCount) g_sinks[i] = sink;
}

void ApplyLightSet(const void* image, uint64_t size) {
  PostProcessVolumeState& s = PostProcessVolumes();
  EnvironmentParameters& base = s.stage_base;
  base.Reset();
  s.reset_request = 1;
  if (image == nullptr || size < kHeaderSize) return;
  const auto* bytes = static_cast<const uint8_t*>(image);
  const uint8_t flags = bytes[0];
  const uint32_t environment = qor::util::LoadU32(bytes + 4);
  const uint32_t global_light = qor::util::LoadU32(bytes + 8);
  const uint32_t sky = qor::util::LoadU32(bytes + 12);

  ImageCursor c(image, size);
  if (c.Seek(environment) && c.Need(kEnvironmentRecordSize)) {
    ReadEnvironment(c, base);
    const uint32_t grading_size = c.U32();
    const uint8_t* grading = c.Take(grading_size);
    if (grading != nullptr) {
      if (grading_size != 0) TakeGrading(base, grading, grading_size);
      HandBlocks(c);
    }
    base.atmosphere.light_set_applied = 1;
  }

  if (uint64_t{global_light} + kGlobalLightRecordSize <= size) {
    GlobalLightGroup& g = base.global_light;
    std::memcpy(g.direction.direction, bytes + global_light, 12);
    std::memcpy(g.colour, bytes + global_light + 12, 12);
    std::memcpy(&g.intensity, bytes + global_light + 24, 4);
    QueueGlobalLight(g.direction.direction, g.colour, g.intensity);
  }

  if (flags & 0x4) ReadSky(image, size, sky, base);
}

}  // namespace mirra
