#pragma once
// One FreeType library and face over an outline font image, with FreeType's memory
// routed to the font's allocator. Every FreeType result is checked: a failure answers
// false or null and leaves nothing behind.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::gfxt {

class FreeTypeFace {
 public:
  struct Bitmap {
    const uint8_t* pixels = nullptr;  // 8-bit coverage
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;     // pixels from the pen to the bitmap's left edge
    int32_t top = 0;      // pixels from the baseline up to the bitmap's top
    int32_t advance = 0;  // 26.6 fixed point
  };

  // Face 0 of the image, or null when FreeType refuses it. The image must outlive the face.
  static FreeTypeFace* Open(const void* image, uint64_t size, memory::AllocatorBase* allocator);
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  // A cell-height size request of `pixels`.
  bool RequestSize(int32_t pixels);
  uint32_t CharIndex(uint32_t code) const;
  // Loads the glyph without embedded bitmaps and renders it in normal mode; the bitmap
  // stays valid until the next call.
  bool Render(uint32_t index, Bitmap* out);
  // y pixels per EM x ascender / units per EM.
  int32_t AscenderPixels() const;

 private:
  struct Memory;
  FreeTypeFace() = default;

  Memory* memory_ = nullptr;
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace qor::gfxt
