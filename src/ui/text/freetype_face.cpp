#include "ui/text/freetype_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>
#include <new>

namespace qor::gfxt {

// FreeType's memory record, first so that the record's address is the object's.
struct FreeTypeFace::Memory {
  FT_MemoryRec_ record;
  memory::AllocatorBase* allocator;
};

namespace {

void* FtAllocate(FT_Memory memory, long size) {
  auto* a = static_cast<memory::AllocatorBase*>(memory->user);
  return size > 0 ? a->Allocate(uint64_t(size), 0) : nullptr;
}

void FtFree(FT_Memory memory, void* block) {
  if (block != nullptr) static_cast<memory::AllocatorBase*>(memory->user)->Free(block);
}

// A new block, the smaller size copied, the old block freed.
void* FtReallocate(FT_Memory memory, long current, long wanted, void* block) {
  void* fresh = FtAllocate(memory, wanted);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(fresh, block, size_t(std::min(current, wanted)));
    FtFree(memory, block);
  }
  return fresh;
}

FT_Face Face(void* f) { return static_cast<FT_Face>(f); }

}  // namespace

FreeTypeFace* FreeTypeFace::Open(const void* image, uint64_t size, memory::AllocatorBase* allocator) {
  if (allocator == nullptr || image == nullptr || size == 0 || size > uint64_t(0x7FFFFFFF)) return nullptr;
  void* place = allocator->Allocate(sizeof(FreeTypeFace), 0);
  if (place == nullptr) return nullptr;
  auto* f = new (place) FreeTypeFace();
  f->allocator_ = allocator;
  void* record = allocator->Allocate(sizeof(Memory), 0);
  if (record == nullptr) {
    f->~FreeTypeFace();
    allocator->Free(place);
    return nullptr;
  }
  f->memory_ = static_cast<Memory*>(record);
  f->memory_->record.user = allocator;
  f->memory_->record.alloc = FtAllocate;
  f->memory_->record.free = FtFree;
  f->memory_->record.realloc = FtReallocate;
  f->memory_->allocator = allocator;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool ok = FT_New_Library(&f->memory_->record, &library) == 0;
  if (ok) {
    f->library_ = library;
    FT_Add_Default_Modules(library);
    ok = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(image), FT_Long(size), 0, &face) == 0 &&
         face != nullptr;
  }
  if (ok) {
    f->face_ = face;
    ok = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && face->units_per_EM != 0;
  }
  if (!ok) {
    f->~FreeTypeFace();
    allocator->Free(place);
    return nullptr;
  }
  return f;
}

FreeTypeFace::~FreeTypeFace() {
  if (face_ != nullptr) FT_Done_Face(Face(face_));
  if (library_ != nullptr) FT_Done_Library(static_cast<FT_Library>(library_));
  if (memory_ != nullptr) allocator_->Free(memory_);
}

bool FreeTypeFace::RequestSize(int32_t pixels) {
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.width = 0;
  request.height = FT_Long(pixels) * 64;
  request.horiResolution = 0;
  request.vertResolution = 0;
  return FT_Request_Size(Face(face_), &request) == 0;
}

uint32_t FreeTypeFace::CharIndex(uint32_t code) const { return FT_Get_Char_Index(Face(face_), code); }

bool FreeTypeFace::Render(uint32_t index, Bitmap* out) {
  FT_Face face = Face(face_);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return false;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.rows != 0 && b.width != 0) return false;
  out->pixels = b.buffer;
  out->pitch = b.pitch;
  out->width = int32_t(b.width);
  out->rows = int32_t(b.rows);
  out->left = face->glyph->bitmap_left;
  out->top = face->glyph->bitmap_top;
  out->advance = int32_t(face->glyph->advance.x);
  if (out->pixels == nullptr || out->pitch < 0) out->width = out->rows = 0;
  return true;
}

int32_t FreeTypeFace::AscenderPixels() const {
  FT_Face face = Face(face_);
  if (face->size == nullptr || face->units_per_EM == 0) return 0;
  return int32_t(int64_t{face->size->metrics.y_ppem} * face->ascender / face->units_per_EM);
}

}  // namespace qor::gfxt
