// The per-frame upload pass of one font, on the rendering thread under the font's lock.
#include <cstring>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "ui/text/font.h"
#include "ui/text/font_texture_manager.h"

namespace qor::gfxt {

bool Font::FlushGlyphUploads(gfx::CommandContext** context, uint32_t frame) {
  async::ScopedCriticalSection hold(lock_);
  if (!loaded_ || slot_table_ == nullptr || context == nullptr || *context == nullptr) return false;
  if (kind_ == kBitmap) return UploadBitmapPage(context);
  if (glyph_renderer_ == nullptr) return false;
  auto& page = *static_cast<gfx::ColorBuffer*>(pages_[0]);
  bool bound = false;
  if (page_clear_pending_) {
    page_clear_pending_ = 0;
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    (*context)->ClearRenderTarget(page, clear);
  }
  if (frame != last_upload_frame_) {
    if (glyph_renderer_->Flush(context, page)) {
      bound = true;
      uploaded_this_frame_ = 1;
    }
    last_upload_frame_ = frame;
  }
  return bound;
}

bool Font::UploadBitmapPage(gfx::CommandContext** context) {
  if (page_changed_ == 0 || cpu_page_ == nullptr) return false;
  void* target = gfx::MapBuffer(*pages_[0], context);
  if (target != nullptr) {
    std::memcpy(target, cpu_page_, uint64_t(page_width_) * page_height_ * 2);
    gfx::UnmapBuffer(*pages_[0], context);
  }
  page_changed_ = 0;
  return false;
}

}  // namespace qor::gfxt
