// ".mrpv" images: the volumes of one stage chunk and the grading textures they use.
// The whole image is checked before anything is made, so a malformed image adds no
// volume and no texture.
#include <cstring>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/texture_image.h"
#include "renderer/environment/image_cursor.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/math_operations.h"
#include "runtime/archive/byte_order.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace mirra {

namespace {

constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kVolumeRecordSize = 76;
constexpr uint64_t kSectionSizes[7] = {36, 8, 8, 28, 36, 12, 20};

struct TextureEntry {
  uint32_t id;
  const uint8_t* image;
  uint32_t size;
};

// Reads the exposure record into the block's section.
void ReadExposure(ImageCursor& c, ExposureSection& e) {
  c.U8();
  e.bloom = c.U8();
  e.second_tone_map = c.U8();
  e.spare3 = c.U8();
  c.U16();
  e.exposure_mode = c.U16();
  if (e.exposure_mode != 0) {
    e.aperture_index = c.U16();
    c.U16();
    e.iso_index = c.U16();
    c.U16();
    e.shutter_index = c.U16();
    c.U16();
    e.exposure_value = c.F32();
  } else {
    c.F32s(e.automatic, 4);
  }
  e.bloom_values[0] = c.F32();
  e.bloom_values[1] = c.F32();
  e.bloom_values[2] = 1.0f;
  e.last_value = c.F32();
}

uint8_t Switch(ImageCursor& c) { return c.U32() != 0 ? 1 : 0; }

// Reads one volume's sections; `texture` receives the grading index (or ~0u).
void ReadSections(ImageCursor& c, PostProcessParameters& p, uint32_t flags, uint32_t* grading_index) {
  *grading_index = ~0u;
  if (flags & kSectionExposure) ReadExposure(c, p.exposure);
  if (flags & kSectionGrading) {
    p.grading.enabled = Switch(c);
    *grading_index = c.U32();
  }
  if (flags & kSectionFogC) {
    p.fog_c.enabled = Switch(c);
    p.fog_c.value = c.F32();
  }
  if (flags & kSectionFogD) {
    p.fog_d.enabled = Switch(c);
    c.F32s(p.fog_d.values, 6);
  }
  if (flags & kSectionFogE) {
    p.fog_e.enabled = Switch(c);
    c.F32s(p.fog_e.values + 1, 4);
    p.fog_e.values[0] = c.F32();
    c.F32s(p.fog_e.values + 5, 2);
    p.fog_e.values[7] = c.F32();
  }
  if (flags & kSectionLightDirection) c.F32s(p.light_direction.direction, 3);
  if (flags & kSectionDepthOfField) {
    p.depth_of_field.enabled = Switch(c);
    c.F32s(p.depth_of_field.values, 4);
  }
}

// Checks the texture entries and the volume records against the image.
bool Validate(const void* image, uint64_t size, uint32_t volumes, uint32_t textures) {
  ImageCursor c(image, size);
  c.Seek(kHeaderSize);
  for (uint32_t t = 0; t < textures && c.ok(); ++t) {
    const uint32_t s = c.U32();
    c.U32();
    const uint8_t* img = c.Take(s);
    qor::gfx::QtexHeader h;
    if (img == nullptr || qor::gfx::ReadQtexHeader(img, s, &h) != 0) return false;
  }
  for (uint32_t v = 0; v < volumes && c.ok(); ++v) {
    if (!c.Need(kVolumeRecordSize)) return false;
    const uint32_t flags = qor::util::LoadU32(c.here() + 72);
    uint64_t need = kVolumeRecordSize;
    for (int b = 0; b < 7; ++b)
      if (flags & (1u << b)) need += kSectionSizes[b];
    c.Take(need);
  }
  return c.ok();
}

struct LinkCommand {
  PostProcessVolume* volume;
};

}  // namespace

uint32_t AddPostProcessVolumesFromFile(const void* image, uint64_t size, const float* chunk_placement) {
  if (image == nullptr || size < kHeaderSize) return 0;
  ImageCursor c(image, size);
  c.U32();
  const uint32_t file_id = c.U32();
  const uint32_t volume_count = c.U32();
  const uint32_t texture_count = c.U32();
  if (!Validate(image, size, volume_count, texture_count)) return file_id;

  qor::memory::ScratchScope scratch;
  auto* entries = scratch.AllocateArray<TextureEntry>(texture_count == 0 ? 1 : texture_count);
  if (entries == nullptr) return file_id;
  PostProcessTextureCache& cache = TextureCache();
  qor::async::ScopedCriticalSection hold(cache.lock());

  for (uint32_t t = 0; t < texture_count; ++t) {
    const uint32_t s = c.U32();
    c.U32();
    const uint8_t* img = c.Take(s);
    entries[t] = {qor::util::LoadU32(img + 20), img, s};
    cache.FindOrCreate(entries[t].id, img, s);
  }

  for (uint32_t v = 0; v < volume_count; ++v) {
    const uint32_t id = c.U32();
    float placement[12], half[3];
    c.F32s(placement, 12);
    c.F32s(half, 3);
    const float fade = c.F32();
    const uint32_t priority = c.U32();
    const uint32_t flags = c.U32();
    PostProcessParameters p;
    uint32_t grading_index = ~0u;
    ReadSections(c, p, flags, &grading_index);
    p.flags = flags & kAllSections;
    if (flags & kSectionGrading) {
      PostProcessTexture* t = grading_index < texture_count ? cache.Find(entries[grading_index].id) : nullptr;
      if (t != nullptr) {
        AddRefPostProcessTexture(t);
        p.grading.reference_a = t;
        p.grading.texture_a = t;
      } else {
        p.grading.enabled = 0;  // an index outside the list, or a texture that failed to load
      }
    }
    float world[12];
    MultiplyAffine34(world, placement, chunk_placement);
    auto* volume = new PostProcessVolume;
    volume->id = id;
    volume->group_id = file_id;
    volume->sequence = NextVolumeSequence();
    SetupPostProcessVolume(*volume, p, world, half, priority, fade);
    PostRenderCommand(LinkCommand{volume}, [](LinkCommand& l) { LinkPostProcessVolume(l.volume); });
  }
  return file_id;
}

}  // namespace mirra
