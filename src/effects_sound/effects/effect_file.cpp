#include "effects_sound/effects/effect_file.h"

#include <cstring>
#include <new>

#include "graphics_device/pixel_buffer.h"
#include "graphics_device/texture_image.h"

namespace app::system {

namespace {

constexpr uint64_t kHeaderSize = sizeof(EffectFileHeader);
constexpr uint64_t kRecordSize = sizeof(EffectRecord);

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// An index into a table of `count` entries, or -1.
int32_t IndexOrNone(int32_t index, uint32_t count) {
  return index >= 0 && static_cast<uint32_t>(index) < count ? index : -1;
}

template <class T>
T* AllocateArray(qor::memory::AllocatorBase* allocator, uint64_t count) {
  void* p = allocator->Allocate(count * sizeof(T), alignof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

bool EffectFile::Load(const void* image, uint64_t size, qor::memory::AllocatorBase* allocator) {
  Unload();
  allocator_ = allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
  if (image == nullptr) return false;
  try {
    loaded_ = LoadChecked(static_cast<const uint8_t*>(image), size);
  } catch (int32_t) {
    loaded_ = false;  // a texture the device refused
  } catch (const std::bad_alloc&) {
    loaded_ = false;
  }
  if (!loaded_) Unload();
  return loaded_;
}

bool EffectFile::LoadChecked(const uint8_t* image, uint64_t size) {
  const uint8_t* bare = image;
  uint64_t bare_size = size;
  if (size >= 4 && std::memcmp(image, "qARC", 4) == 0) {
    archive_ = ::new (AllocateArray<qor::util::ArchiveReader>(allocator_, 1)) qor::util::ArchiveReader();
    if (!archive_->Attach(const_cast<uint8_t*>(image), size)) return false;
    uint32_t entry_size = 0;
    bare = static_cast<const uint8_t*>(archive_->GetEntryData(0, &entry_size));
    bare_size = entry_size;
    if (bare == nullptr) return false;
  }
  if (bare_size < kHeaderSize || std::memcmp(bare, "qEFC", 4) != 0) return false;
  std::memcpy(&header_, bare, kHeaderSize);
  const int32_t counts[4] = {header_.record_count, header_.texture_count, header_.model_count,
                             header_.motion_count};
  uint64_t table_words = 0;
  for (int32_t c : counts) {
    if (c < 0) return false;
    table_words += static_cast<uint64_t>(c);
  }
  if (kHeaderSize + table_words * 4 > bare_size) return false;
  const uint64_t image_count = uint64_t(counts[1]) + uint64_t(counts[2]) + uint64_t(counts[3]);
  if (archive_ != nullptr && uint64_t{archive_->GetEntryCount()} < 1 + image_count) return false;
  const bool external = archive_ == nullptr && (header_.flags & 1) != 0;

  // The offset tables follow each other directly after the header.
  const uint8_t* tables[4];
  const uint8_t* cursor = bare + kHeaderSize;
  for (int i = 0; i < 4; ++i) {
    tables[i] = cursor;
    cursor += uint64_t(counts[i]) * 4;
  }
  // Every offset of a bare image must lie inside it (records entirely) before anything
  // is built.
  for (uint64_t i = 0; i < uint64_t(counts[0]); ++i) {
    const uint32_t offset = ReadU32(tables[0] + i * 4);
    if (offset > 0x7FFFFFFFu || uint64_t{offset} + kRecordSize > bare_size) return false;
  }
  if (archive_ == nullptr && !external) {
    for (int t = 1; t < 4; ++t) {
      for (uint64_t i = 0; i < uint64_t(counts[t]); ++i) {
        const uint32_t offset = ReadU32(tables[t] + i * 4);
        if (offset > 0x7FFFFFFFu || offset >= bare_size) return false;
      }
    }
  }

  record_count_ = static_cast<uint32_t>(counts[0]);
  if (record_count_ > 0) {
    records_ = AllocateArray<EffectRecord>(allocator_, record_count_);
    for (uint32_t i = 0; i < record_count_; ++i) {
      std::memcpy(&records_[i], bare + ReadU32(tables[0] + uint64_t{i} * 4), kRecordSize);
    }
  }

  // The images, in table order: entry k of a wrapped file, else at the offset.
  uint32_t entry = 1;
  auto next_image = [&](int table, uint32_t i) -> EffectImageRef {
    if (archive_ != nullptr) {
      uint32_t entry_size = 0;
      const void* data = archive_->GetEntryData(entry++, &entry_size);
      return {data, data != nullptr ? entry_size : 0};
    }
    if (external) return {};
    const uint32_t offset = ReadU32(tables[table] + uint64_t{i} * 4);
    return {bare + offset, bare_size - offset};
  };

  texture_count_ = static_cast<uint32_t>(counts[1]);
  if (texture_count_ > 0) {
    textures_ = AllocateArray<qor::gfx::Texture>(allocator_, texture_count_);
    for (uint32_t i = 0; i < texture_count_; ++i) ::new (&textures_[i]) qor::gfx::Texture();
    for (uint32_t i = 0; i < texture_count_; ++i) {
      const EffectImageRef texture = next_image(1, i);
      if (texture.data != nullptr) qor::gfx::CreateTextureFromImage(textures_[i], texture.data, texture.size, 0);
    }
  }
  model_count_ = static_cast<uint32_t>(counts[2]);
  if (model_count_ > 0) {
    models_ = AllocateArray<EffectImageRef>(allocator_, model_count_);
    for (uint32_t i = 0; i < model_count_; ++i) models_[i] = next_image(2, i);
  }
  motion_count_ = static_cast<uint32_t>(counts[3]);
  if (motion_count_ > 0) {
    motions_ = AllocateArray<EffectImageRef>(allocator_, motion_count_);
    for (uint32_t i = 0; i < motion_count_; ++i) motions_[i] = next_image(3, i);
  }

  // Indices that name nothing become none; a grid has at least one column and row; a
  // particle kind outside 0-11 gets no body.
  for (uint32_t i = 0; i < record_count_; ++i) {
    EffectRecord& r = records_[i];
    r.texture_index = IndexOrNone(r.texture_index, texture_count_);
    r.model_index = IndexOrNone(r.model_index, model_count_);
    r.motion_index = IndexOrNone(r.motion_index, motion_count_);
    if (r.grid_columns < 1) r.grid_columns = 1;
    if (r.grid_rows < 1) r.grid_rows = 1;
    if (r.particle_kind < 0 || r.particle_kind > 11) r.render_kind = -1;
  }
  return true;
}

void EffectFile::Unload() {
  if (allocator_ == nullptr) return;
  if (motions_ != nullptr) allocator_->Free(motions_);
  if (models_ != nullptr) allocator_->Free(models_);
  if (textures_ != nullptr) {
    for (uint32_t i = 0; i < texture_count_; ++i) textures_[i].~Texture();
    allocator_->Free(textures_);
  }
  if (records_ != nullptr) allocator_->Free(records_);
  if (archive_ != nullptr) {
    archive_->~ArchiveReader();
    allocator_->Free(archive_);
  }
  motions_ = nullptr;
  models_ = nullptr;
  textures_ = nullptr;
  records_ = nullptr;
  archive_ = nullptr;
  motion_count_ = model_count_ = texture_count_ = record_count_ = 0;
  header_ = {};
  loaded_ = false;
}

const EffectRecord* EffectFile::FindRecord(uint32_t id) const {
  int64_t lower = 0;
  int64_t upper = int64_t{record_count_} - 1;
  while (lower <= upper) {
    const int64_t middle = (lower + upper) / 2;
    const uint32_t key = records_[middle].id;
    if (key == id) return &records_[middle];
    if (key > id) {
      upper = middle - 1;
    } else {
      lower = middle + 1;
    }
  }
  return nullptr;
}

EffectImageRef EffectFile::GetMotion(int32_t index) const {
  return index >= 0 && static_cast<uint32_t>(index) < motion_count_ ? motions_[index] : EffectImageRef{};
}

EffectImageRef EffectFile::GetModel(int32_t index) const {
  return index >= 0 && static_cast<uint32_t>(index) < model_count_ ? models_[index] : EffectImageRef{};
}

qor::gfx::Texture* EffectFile::GetTexture(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= texture_count_) return nullptr;
  qor::gfx::Texture& t = textures_[index];
  return t.shader_view != nullptr ? &t : nullptr;
}

}  // namespace app::system
