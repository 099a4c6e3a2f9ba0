#pragma once
// The engine's 2-D screen items in its graphics-item list: image items (one textured quad
// with the 2-D image shader: the copyright images, the loading spinner) and notice items
// (a text item over a translucent background rectangle), plus the prompt text item. Each
// item is drawn in the views whose bit is in its view mask. Geometry is written on the
// game side under the item's lock and drawn by the rendering thread under the same lock.
#include <cstdint>
#include <string>

#include "graphics_device/pixel_buffer.h"
#include "scene/display/graphics_item_type_shape.h"
#include "ui/text/graphics_item_type_text.h"

namespace qor::gfxt {
class Font;
}
namespace qor::memory {
class AllocatorBase;
}

namespace app {

class LoadingSpinner;
class Notice;

inline constexpr uint32_t kImageItemShaderSet = 0x891542DAu;
inline constexpr uint32_t kImageItemFormat = 13;  // position, colour, texture coordinates 0
inline constexpr uint32_t kBackgroundShaderSet = 0xA563D23Au;
inline constexpr uint32_t kBackgroundFormat = 5;  // position, colour
inline constexpr uint32_t kScreenItemView = 3;
inline constexpr uint32_t kNoticeTextSize = 24;
inline constexpr uint32_t kNoticeStyleId = 0x9F24D5BBu;

struct ScreenRect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// Where a quad's rectangle goes on screen: rotated about its own origin (radians,
// clockwise on screen), scaled, then moved by (x, y).
struct QuadPlacement {
  float rotation = 0.0f;
  float scale = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
};

// A shape item with a quad mesh of the 2-D image shader, the texture bound, one quad of
// `rect` in `colour` written, enabled, drawn in `view` only and added to `list` (when
// given). Its mesh comes from `allocator`. The item has a lock of its own: its quad is
// rewritten while the rendering thread may draw it.
zk::GraphicsItemTypeShape* CreateImageItem(zk::GraphicsItemList* list, uint32_t view,
                                           const qor::gfx::PixelBuffer* texture, const ScreenRect& rect,
                                           const float colour[4], qor::memory::AllocatorBase* allocator);
// Appends one quad: corners (x, y), (x + w, y), (x + w, y + h), (x, y + h) at z 0 after
// the placement, one colour, texture coordinates (0, 0), (1, 0), (1, 1), (0, 1). False
// when the mesh is full or takes no quads. The caller holds the item's lock.
bool WriteImageQuad(zk::GraphicsItemTypeShape& item, const ScreenRect& rect, const float colour[4],
                    const QuadPlacement& placement = {});
// Replaces what the item's mesh holds by one quad, under the item's lock.
bool ReplaceImageQuad(zk::GraphicsItemTypeShape& item, const ScreenRect& rect, const float colour[4],
                      const QuadPlacement& placement = {});
// Takes the item out of its list and deletes it.
void DestroyImageItem(zk::GraphicsItemTypeShape* item);

// An image item with the texture it shows, made from a whole "qtex" image.
class ScreenImage {
 public:
  ScreenImage() = default;
  ~ScreenImage() { Destroy(); }
  ScreenImage(const ScreenImage&) = delete;
  ScreenImage& operator=(const ScreenImage&) = delete;

  // Makes the texture from the image (nothing shown without a valid image or device) and
  // the item with the rectangle `rect_of(texture width, height)` gives.
  template <typename RectOf>
  bool Create(zk::GraphicsItemList* list, uint32_t view, const void* image, uint64_t size, RectOf rect_of,
              const float colour[4], qor::memory::AllocatorBase* allocator) {
    if (!CreateTexture(image, size)) return false;
    return CreateItem(list, view, rect_of(float(texture_.width), float(texture_.height)), colour, allocator);
  }
  // Deletes the item, then the texture.
  void Destroy();

  zk::GraphicsItemTypeShape* item() const { return item_; }
  const qor::gfx::Texture& texture() const { return texture_; }
  float width() const { return float(texture_.width); }
  float height() const { return float(texture_.height); }

 private:
  bool CreateTexture(const void* image, uint64_t size);
  bool CreateItem(zk::GraphicsItemList* list, uint32_t view, const ScreenRect& rect, const float colour[4],
                  qor::memory::AllocatorBase* allocator);

  zk::GraphicsItemTypeShape* item_ = nullptr;
  qor::gfx::Texture texture_;
  bool has_texture_ = false;
};

// A notice banner: a text item in the main font over a background rectangle of
// (0, 0, 0, 0.5), both with locks of their own, drawn in view 3. The rectangle is drawn
// first, under its text.
class NoticeItem {
 public:
  static constexpr float kBackgroundAlpha = 0.5f;

  // Hidden, in `list`; the text in the notice style at size 24, scaled by `ui_scale`.
  NoticeItem(zk::GraphicsItemList* list, qor::gfxt::Font* font, float ui_scale);
  // Both parts leave the list and are destroyed.
  ~NoticeItem();
  NoticeItem(const NoticeItem&) = delete;
  NoticeItem& operator=(const NoticeItem&) = delete;

  // Lays out a new text (nothing when it is the text already laid out).
  void SetText(const std::u16string& text);
  // This frame's look: hidden, or the text at its place and alpha over the rectangle.
  void Show(const Notice& notice);

  zk::GraphicsItemTypeText& text_item() { return text_; }
  zk::GraphicsItemTypeShape& background() { return background_; }

 private:
  zk::GraphicsItemTypeShape background_;
  zk::GraphicsItemTypeText text_;
  std::u16string laid_out_;
};

// The engine's screen items drawn from the spinner's and the notices' per-frame values,
// and the prompt text item.
class ScreenItemSet {
 public:
  ScreenItemSet() = default;
  ~ScreenItemSet() { TearDown(); }
  ScreenItemSet(const ScreenItemSet&) = delete;
  ScreenItemSet& operator=(const ScreenItemSet&) = delete;

  // The spinner's image from the start-up asset bytes, centred on its origin, hidden.
  bool CreateSpinner(zk::GraphicsItemList* list, const void* image, uint64_t size,
                     qor::memory::AllocatorBase* allocator);
  // The spinner's look this frame: hidden, or rotated, scaled and placed at its alpha.
  void ShowSpinner(const LoadingSpinner& spinner);
  // Notice i's item follows the notice: made when the notice exists (with `font`), shown
  // from its values, deleted when the notice is gone.
  void ShowNotice(uint32_t i, const Notice& notice, zk::GraphicsItemList* list, qor::gfxt::Font* font,
                  float ui_scale);
  // The prompt: a text item with empty text (never drawn), made once by the database's
  // text-item builder.
  void RefreshPrompt(zk::GraphicsItemList* list);
  void RemovePrompt();
  void TearDown();

  ScreenImage& spinner() { return spinner_; }
  NoticeItem* notice(uint32_t i) const { return i < 2 ? notices_[i] : nullptr; }
  zk::GraphicsItemTypeText* prompt() const { return prompt_; }

 private:
  ScreenImage spinner_;
  NoticeItem* notices_[2] = {nullptr, nullptr};
  zk::GraphicsItemTypeText* prompt_ = nullptr;
};

}  // namespace app
