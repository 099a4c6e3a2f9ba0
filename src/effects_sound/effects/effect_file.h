#pragma once
// Effect files: the records of one group of effects, sorted by id, with the textures of
// their quad emitters and the model and motion images of their model emitters. The image
// comes bare ("qEFC") or as entry 0 of a "qARC" archive whose next entries are the
// textures, models and motions in table order. Model and motion images stay in the
// loaded image, which must outlive the file.
#include <cstdint>

#include "effects_sound/effects/effect_record.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace qor::gfx {
class Texture;
}

namespace app::system {

struct EffectFileHeader {
  char magic[4];  // "qEFC"
  uint8_t unused_4[5];
  uint8_t flags;  // bit 0: no texture, model or motion images in a bare image
  uint8_t unused_10[6];
  int32_t record_count;
  int32_t texture_count;
  int32_t model_count;
  int32_t motion_count;
};
static_assert(sizeof(EffectFileHeader) == 32);

// A model or motion image inside the loaded image.
struct EffectImageRef {
  const void* data = nullptr;
  uint64_t size = 0;
};

class EffectFile {
 public:
  EffectFile() = default;
  ~EffectFile() { Unload(); }
  EffectFile(const EffectFile&) = delete;
  EffectFile& operator=(const EffectFile&) = delete;

  // Builds the file from an image of `size` bytes. Every count, offset and record is
  // checked against the image (and a wrapped image's entries against the archive); a bad
  // image loads nothing and answers false. Record indices outside their tables become -1,
  // grid columns and rows below 1 become 1, a particle kind outside 0-11 has no body.
  bool Load(const void* image, uint64_t size, qor::memory::AllocatorBase* allocator);
  void Unload();

  // Binary search over the sorted records; null when absent.
  const EffectRecord* FindRecord(uint32_t id) const;
  // The motion image of a record's motion index; empty for -1.
  EffectImageRef GetMotion(int32_t index) const;
  EffectImageRef GetModel(int32_t index) const;
  // The texture of a record's texture index; null for -1 or an uncreated texture.
  qor::gfx::Texture* GetTexture(int32_t index) const;

  bool loaded() const { return loaded_; }
  const EffectFileHeader& header() const { return header_; }
  uint32_t record_count() const { return record_count_; }
  const EffectRecord* records() const { return records_; }
  uint32_t texture_count() const { return texture_count_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

 private:
  bool LoadChecked(const uint8_t* image, uint64_t size);

  EffectFileHeader header_{};
  qor::memory::AllocatorBase* allocator_ = nullptr;
  EffectRecord* records_ = nullptr;
  uint32_t record_count_ = 0;
  qor::gfx::Texture* textures_ = nullptr;
  uint32_t texture_count_ = 0;
  EffectImageRef* models_ = nullptr;
  uint32_t model_count_ = 0;
  EffectImageRef* motions_ = nullptr;
  uint32_t motion_count_ = 0;
  qor::util::ArchiveReader* archive_ = nullptr;
  bool loaded_ = false;
};

}  // namespace app::system
