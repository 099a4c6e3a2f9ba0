// Loading and unloading a font: the "qFNT" header and tables, every size, offset and
// count checked against the image; the pages; the outline font's FreeType set-up.
#include <cstring>
#include <new>

#include "graphics_device/pixel_buffer.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/texture_image.h"
#include "ui/text/font.h"
#include "ui/text/font_texture_manager.h"
#include "ui/text/freetype_face.h"
#include "ui/text/glyph_glow.h"

namespace qor::gfxt {

namespace {

constexpr uint64_t kHeaderSize = 18;
constexpr uint8_t kFlagBitmap = 0x01, kFlagCompressed = 0x02, kFlagTwoChannels = 0x04, kFlagWidths = 0x08,
                  kFlagSubstitutions = 0x10, kFlagNarrowSides = 0x20;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint32_t PageFormat() { return gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8Unorm); }

template <typename T>
T* NewFrom(memory::AllocatorBase* allocator) {
  void* p = allocator->Allocate(sizeof(T), alignof(T) > 8 ? alignof(T) : 0);
  return p != nullptr ? new (p) T() : nullptr;
}

template <typename T>
void DeleteFrom(memory::AllocatorBase* allocator, T*& object) {
  if (object == nullptr) return;
  object->~T();
  allocator->Free(object);
  object = nullptr;
}

}  // namespace

Font::Font() = default;

Font::~Font() { Unload(); }

void Font::ResetFields() {
  kind_ = kTexturePage;
  page_count_ = 0;
  cell_width_ = cell_height_ = 0;
  cells_per_row_ = 0;
  border_ = 0;
  widths_ = nullptr;
  width_count_ = 0;
  substitutions_ = nullptr;
  substitution_count_ = 0;
  inverse_page_width_ = inverse_page_height_ = 0.0f;
  side_offset_ = side_offset_border_ = 0.0f;
  bitmap_data_ = nullptr;
  bitmap_size_ = 0;
  glyph_count_ = 0;
  bits_per_pixel_ = 0;
  two_channels_ = compressed_ = 0;
  padded_row_width_ = padding_ = bytes_per_glyph_ = 0;
  pixel_size_ = border_width_ = 0;
  strong_ = 0;
  page_clear_pending_ = uploaded_this_frame_ = page_changed_ = 0;
  last_upload_frame_ = 0xFFFFFFFFu;  // differs from every frame counter the first pass sees
  size_requests_ = 0;
  ForgetSlots();
}

gfx::PixelBuffer* Font::Load(const void* image, uint64_t size, uint32_t page_width, uint32_t page_height,
                             memory::AllocatorBase* allocator) {
  async::ScopedCriticalSection hold(lock_);
  Unload();
  ResetFields();
  allocator_ = allocator != nullptr ? allocator : memory::GlobalAllocator();
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (bytes == nullptr || size == 0 || page_width == 0 || page_height == 0 || page_width > 16384 ||
      page_height > 16384) {
    return nullptr;
  }
  const bool qfnt = size >= 4 && std::memcmp(bytes, "qFNT", 4) == 0;
  const bool ok = qfnt ? LoadHeader(bytes, size) && LoadPages(bytes, size, page_width, page_height)
                       : SetUpOutline(bytes, size, page_width, page_height);
  if (!ok) {
    Unload();
    return nullptr;
  }
  inverse_page_width_ = 1.0f / float(pages_[0]->width);
  inverse_page_height_ = 1.0f / float(pages_[0]->height);
  loaded_ = 1;
  return pages_[0];
}

bool Font::LoadHeader(const uint8_t* image, uint64_t size) {
  if (size < kHeaderSize) return false;
  const uint8_t flags = image[9];
  // A negative border has no meaning: it counts as none.
  const int8_t signed_border = static_cast<int8_t>(image[15]);
  border_ = uint16_t(signed_border > 0 ? signed_border : 0);
  const uint8_t width = image[12];
  const uint8_t height = image[13] != 0 ? image[13] : width;
  cell_width_ = uint16_t(width + border_);
  cell_height_ = uint16_t(height + border_);
  two_channels_ = (flags & kFlagTwoChannels) ? 1 : 0;
  const float narrow = (flags & kFlagNarrowSides) ? 1.0f : 0.0f;
  side_offset_ = -narrow;
  side_offset_border_ = -float(border_) / 2.0f - narrow;

  const uint64_t n = U16(image + 16);
  uint64_t at = kHeaderSize;
  if (at + 6 * n > size) return false;
  if (!ranges_.Reset(n, allocator_)) return false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* e = image + at + 6 * i;
    ranges_[i] = Range{U16(e), U16(e + 2), U16(e + 4)};
    if (ranges_[i].first_code > ranges_[i].last_code) return false;
  }
  at += 6 * n;
  if (flags & kFlagWidths) {
    if (at + 2 > size) return false;
    width_count_ = U16(image + at);
    at += 2;
    if (at + 4ull * width_count_ > size) return false;
    widths_ = reinterpret_cast<const WidthEntry*>(image + at);
    at += 4ull * width_count_;
  }
  if (flags & kFlagSubstitutions) {
    if (at + 2 > size) return false;
    substitution_count_ = U16(image + at);
    at += 2;
    if (at + 2ull * substitution_count_ > size) return false;
    substitutions_ = image + at;
    at += 2ull * substitution_count_;
  }
  at = (at + 127) / 128 * 128;
  if (at > size) return false;
  bitmap_data_ = image + at;
  bitmap_size_ = size - at;
  kind_ = (flags & kFlagBitmap) ? kBitmap : kTexturePage;
  compressed_ = (flags & kFlagCompressed) ? 1 : 0;
  if (kind_ == kTexturePage) {
    cells_per_row_ = image[14];
    page_count_ = image[11];
    return cells_per_row_ != 0 && page_count_ != 0;
  }
  bits_per_pixel_ = image[11];
  if (bits_per_pixel_ != 2 && bits_per_pixel_ != 4) return false;
  const uint32_t w = cell_width_, h = cell_height_;
  if (w == 0 || h == 0) return false;
  if (!two_channels_ && bits_per_pixel_ == 2) {
    padded_row_width_ = (w + 3) / 4 * 4;
    bytes_per_glyph_ = padded_row_width_ * h / 4;
  } else if (!two_channels_ || bits_per_pixel_ == 2) {
    padded_row_width_ = (w + 1) / 2 * 2;
    bytes_per_glyph_ = padded_row_width_ * h / 2;
  } else {
    padded_row_width_ = w;
    bytes_per_glyph_ = w * h;
  }
  padding_ = padded_row_width_ - w;
  if (compressed_) {
    // Entries g and g + 1 of the offset table bound glyph g's stream.
    const uint64_t entries = bitmap_size_ / 4;
    glyph_count_ = entries >= 2 ? uint32_t(std::min<uint64_t>(entries - 1, 0x10000)) : 0;
  } else {
    glyph_count_ = uint32_t(std::min<uint64_t>(bitmap_size_ / bytes_per_glyph_, 0x10000));
  }
  return true;
}

bool Font::LoadPages(const uint8_t* image, uint64_t size, uint32_t page_width, uint32_t page_height) {
  const uint32_t count = kind_ == kBitmap ? 1 : page_count_;
  pages_ = static_cast<gfx::PixelBuffer**>(allocator_->Allocate(sizeof(gfx::PixelBuffer*) * count, 0));
  if (pages_ == nullptr) return false;
  std::memset(pages_, 0, sizeof(gfx::PixelBuffer*) * count);
  page_count_ = 0;
  try {
    if (kind_ == kBitmap) {
      auto* page = new gfx::ProceduralTexture();
      pages_[page_count_++] = page;
      page->Create(PageFormat(), page_width, page_height, 1, 1);
      page_width_ = page_width;
      page_height_ = page_height;
      const uint64_t bytes = uint64_t{page_width} * page_height * 2;
      cpu_page_ = static_cast<uint8_t*>(memory::Allocate(bytes));
      if (cpu_page_ == nullptr) return false;
      std::memset(cpu_page_, 0, bytes);
      if (compressed_ && !decode_buffer_.Reset(bytes_per_glyph_, allocator_)) return false;
      cells_per_row_ = page_width / (cell_width_ + 1u);
      slot_table_ = NewFrom<GlyphSlotTable>(allocator_);
      if (slot_table_ == nullptr) return false;
      return slot_table_->CreateBitmap(int32_t(page_width), int32_t(page_height), int32_t(cells_per_row_),
                                       int32_t(page_height / (cell_height_ + 1u)), allocator_);
    }
    uint64_t at = uint64_t(bitmap_data_ - image);
    for (uint32_t i = 0; i < count; ++i) {
      if (at + 8 > size) return false;
      const uint64_t total = U32(image + at + 4);
      if (total < sizeof(gfx::QtexHeader) || total > size - at) return false;
      auto* page = new gfx::Texture();
      pages_[page_count_++] = page;
      gfx::CreateTextureFromImage(*page, image + at, total, 0);
      at += total;
    }
  } catch (int32_t) {
    return false;
  }
  return true;
}

bool Font::SetUpOutline(const uint8_t* image, uint64_t size, uint32_t page_width, uint32_t page_height) {
  kind_ = kOutline;
  cell_width_ = cell_height_ = 105 + 30;
  border_ = 30;
  two_channels_ = 1;
  face_ = FreeTypeFace::Open(image, size, allocator_);
  SetPixelSize(kMaxPixelSize);
  SetBorder(kMaxBorderWidth);
  strong_ = 0;
  pages_ = static_cast<gfx::PixelBuffer**>(allocator_->Allocate(sizeof(gfx::PixelBuffer*), 0));
  if (pages_ == nullptr) return false;
  pages_[0] = nullptr;
  try {
    auto* page = new gfx::ColorBuffer();
    pages_[0] = page;
    page_count_ = 1;
    page->Create(PageFormat(), page_width, page_height, 0, 1, 1, 1);
  } catch (int32_t) {
    return false;
  }
  page_width_ = page_width;
  page_height_ = page_height;
  cells_per_row_ = 0;
  const uint64_t slots = uint64_t(GlyphSlotTable::kOutlineGrid) * GlyphSlotTable::kOutlineGrid;
  slot_table_ = NewFrom<GlyphSlotTable>(allocator_);
  if (slot_table_ == nullptr || !slot_table_->CreateOutline(int32_t(page_width), int32_t(page_height), allocator_))
    return false;
  if (!glyph_metrics_.Reset(slots, allocator_)) return false;
  if (!glow_scratch_.Reset(uint64_t(kStoredCell) * kStoredCell * GlowScratchBytes(), allocator_)) return false;
  glyph_renderer_ = NewFrom<FontTextureManager>(allocator_);
  if (glyph_renderer_ == nullptr || !glyph_renderer_->Create(this, allocator_, uint32_t(slots))) return false;
  page_clear_pending_ = 1;
  return true;
}

void Font::Unload() {
  async::ScopedCriticalSection hold(lock_);
  loaded_ = 0;
  if (pages_ != nullptr) {
    for (uint32_t i = 0; i < page_count_; ++i) {
      if (pages_[i] != nullptr) {
        pages_[i]->Release();
        delete pages_[i];
      }
    }
    allocator_->Free(pages_);
    pages_ = nullptr;
  }
  page_count_ = 0;
  decode_buffer_.Release();
  if (face_ != nullptr) DeleteFrom(allocator_, face_);
  glyph_metrics_.Release();
  glow_scratch_.Release();
  if (slot_table_ != nullptr) DeleteFrom(allocator_, slot_table_);
  if (glyph_renderer_ != nullptr) DeleteFrom(allocator_, glyph_renderer_);
  if (cpu_page_ != nullptr) memory::Free(cpu_page_);
  cpu_page_ = nullptr;
  ranges_.Release();
}

}  // namespace qor::gfxt
