#pragma once
// An outline font's glyph renderer. Each freshly rasterised glyph travels as a small
// staging texture (FontTexture) drawn into the font's page on the rendering thread:
// records go free -> pending (CacheGlyphs) -> in flight (drawn by the upload pass) ->
// free again two passes later, when the GPU is done with their texture. The records are
// made once, one per slot position, so caching allocates only pixel buffers and textures.
#include <cstdint>
#include <memory>

#include "graphics_device/gpu_resource.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/util/linked_list_node.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "ui/text/font.h"
#include "ui/text/font_block.h"

namespace qor::gfxt {

// The glyph-copy shader set: textured quads in page pixels.
inline constexpr uint32_t kGlyphCopyShaderSet = 0x1E19F1B6u;

class Font::FontTextureManager {
 public:
  class FontTexture : public util::TLinkedListNode<FontTexture> {
   public:
    FontBlock<uint8_t> pixels;  // allocation size squared x 2 bytes
    gfx::Texture texture;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t cell_size = 0;
    uint16_t allocation_size = 0;
    int16_t retire_countdown = 0;
  };

  struct List {
    FontTexture* head = nullptr;
    FontTexture* tail = nullptr;
    uint32_t count = 0;
    void PushBack(FontTexture* t);
    void Remove(FontTexture* t);
  };

  FontTextureManager() = default;
  ~FontTextureManager();
  FontTextureManager(const FontTextureManager&) = delete;
  FontTextureManager& operator=(const FontTextureManager&) = delete;

  bool Create(Font* font, memory::AllocatorBase* allocator, uint32_t records);

  // A free record set up for a glyph at (x, y) of cell size c in a row of class s, its
  // buffer zeroed; null when every record is pending or in flight.
  FontTexture* Take(uint16_t x, uint16_t y, uint16_t cell_size, int32_t size_class);
  // Makes the record's texture from its buffer and queues it for the next pass; a texture
  // the device refuses returns the record to the free list (false).
  bool Queue(FontTexture* t);

  // Retires in-flight records whose countdown ran out, then draws the pending ones into
  // `page`. True when the page was bound as the render target.
  bool Flush(gfx::CommandContext** context, gfx::ColorBuffer& page);
  // Releases every texture and buffer now (the font is unloading).
  void ReleaseAll();

  uint32_t free_count() const { return free_.count; }
  uint32_t pending_count() const { return pending_.count; }
  uint32_t in_flight_count() const { return in_flight_.count; }
  const FontTexture* first_pending() const { return pending_.head; }
  const gfx::ConstantBuffer& constants() const { return constants_; }

 private:
  void Retire();
  bool EnsureDrawing(gfx::CommandContext** context);

  Font* font_ = nullptr;
  memory::AllocatorBase* allocator_ = nullptr;
  std::unique_ptr<FontTexture[]> records_;
  uint32_t record_count_ = 0;
  List free_, pending_, in_flight_;
  uint32_t page_width_ = 0;
  uint32_t page_height_ = 0;
  CameraView camera_;
  bool camera_ready_ = false;
  gfx::ConstantBuffer constants_;
  DynamicMesh quad_;
  bool quad_ready_ = false;
};

}  // namespace qor::gfxt
