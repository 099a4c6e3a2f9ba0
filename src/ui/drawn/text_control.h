#pragma once
// One UTF-16 string in a layout (control type 14). The control borrows a text object from
// its renderer's pool, hands it the font or style, the colour and the text, and each frame
// places and scales it inside the control's rectangle by the alignment, the fit (squeeze
// up to 1/0.7 of the box, scroll beyond when allowed) and the world transform, then queues
// it. Per-state styles follow the control state and event status.
#include <cstdint>

#include "runtime/util/function.h"
#include "ui/drawn/draw_base_control.h"
#include "ui/drawn/picture_control.h"
#include "ui/text/text_style.h"

namespace qor::gfxt {
class Font;
class TextObject;
}  // namespace qor::gfxt

namespace ext::ui {

class TextControl : public DrawBaseControl {
 public:
  static constexpr uint32_t kTextUnits = 512;  // 511 characters and the terminator
  static constexpr uint32_t kStateStyles = 17;  // states 1-13, event statuses 1-4 as 14-17
  using TextFilter = qor::util::Function<bool(TextControl*, char16_t* out, const char16_t* in)>;

  // Flag byte A.
  enum : uint8_t {
    kFitMask = 0x0F,
    kScrollX = 1u << 2,
    kScrollY = 1u << 3,
    kAutoWidth = 1u << 4,
    kAutoHeight = 1u << 5,
    kTextPending = 1u << 6,
    kPendingAutoWidth = 1u << 7,
  };
  // Flag byte B.
  enum : uint8_t {
    kPendingAutoHeight = 1u << 0,
    kPendingReposition = 1u << 1,
    kLaidOut = 1u << 2,
    kObjectOption = 1u << 3,
    kMaxWidth = 1u << 4,
    kMaxWidthGrows = 1u << 5,
    kPushText = 1u << 6,
    kStyleRebuild = 1u << 7,
  };
  // Flag byte C.
  enum : uint8_t { kClearRequested = 1u << 0, kCleared = 1u << 1 };

  struct StateStyle {
    enum : uint8_t { kHasStyle = 1u << 0, kHasColour = 1u << 1 };
    qor::gfxt::TextStyleRecord style;
    Colour colour;
    uint8_t flags = 0;
  };

  TextControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer);
  TextControl(const TextControl& other);
  ~TextControl() override;

  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void BakeLayout() override;
  void SetSize(Vec2 v) override;
  void Draw() override;

  void SetText(const char16_t* text, bool reposition, bool immediate);
  void Reapply(bool reposition, bool immediate);
  void SetNumber(int32_t value, bool reposition, bool immediate);
  void ClearText();
  void SetAlignment(uint32_t h, uint32_t v);
  void SetFont(qor::gfxt::Font* font);
  void SetStyle(const qor::gfxt::TextStyleRecord* style);
  void SetColour(const Colour& colour);
  void SetStateStyle(uint32_t index, const qor::gfxt::TextStyleRecord& style);
  void SetStateColour(uint32_t index, const Colour& colour);
  void SetTextFilter(TextFilter filter);

  // Layout data.
  void SetFitMode(uint8_t bits) { flags_a_ = uint8_t((flags_a_ & ~kFitMask) | (bits & kFitMask)); }
  void SetAutoSize(bool width, bool height);
  void SetMaxWidth(float width, bool enabled, float parent_factor, bool grows);
  void SetTextScale(Vec2 v) { text_scale_ = v; }
  void SetScrollSpeed(Vec2 v) { scroll_speed_ = v; }
  void SetPauseLength(uint32_t frames) { pause_length_ = frames; }
  void SetVisibleCount(int32_t n) { visible_count_ = n; }
  // Kept for the text object, which has no use for it.
  void SetLayoutMode(uint32_t mode) { layout_mode_ = mode; }
  // Mirrored into the text object's flag word as bit 27.
  void SetObjectOption(bool on);

  qor::gfxt::TextObject* text_object() const { return text_; }
  qor::gfxt::Font* font() const { return font_; }
  const char16_t* stored_text() const { return stored_; }
  const char16_t* current_text() const { return current_; }
  uint32_t alignment() const { return alignment_; }
  Vec2 shrink() const { return shrink_; }
  Vec2 scroll_extent() const { return scroll_extent_; }
  Vec2 wrap_distance() const { return wrap_; }
  float scroll_offset() const { return scroll_offset_; }
  float pause_countdown() const { return countdown_; }
  uint8_t flags_a() const { return flags_a_; }
  uint8_t flags_b() const { return flags_b_; }
  uint8_t flags_c() const { return flags_c_; }
  float max_width() const { return max_width_; }
  float parent_width_factor() const { return parent_width_factor_; }
  const Colour& colour() const { return colour_; }

 private:
  void SetTextImpl(const char16_t* text, bool auto_width, bool auto_height, bool reposition, bool immediate);
  void Relayout();
  void ForceRelayout() {
    flags_b_ &= uint8_t(~kLaidOut);
    Relayout();
  }
  void ApplyColour();
  void ApplyStateStyle();
  // Lays the current text into the text object and answers its bounds' size.
  Vec2 Measure();
  float OutlineWidth() const;
  bool IsVectorFont() const;
  void HandVectorSizes(float scale);
  void MultiplyRuby(const Colour& c);
  StateStyle* Entry(uint32_t index, bool create);

  qor::gfxt::Font* font_ = nullptr;
  qor::gfxt::TextObject* text_ = nullptr;
  const qor::gfxt::TextStyleRecord* style_ = nullptr;
  uint32_t layout_mode_ = 1;
  Colour colour_;
  char16_t stored_[kTextUnits] = {};
  const char16_t* current_ = stored_;
  char16_t* filtered_ = nullptr;
  TextFilter filter_;
  int32_t visible_count_ = -1;
  uint32_t alignment_ = 257;
  Vec2 text_scale_{1, 1};
  Vec2 shrink_{1, 1};
  float style_scale_ = 1.0f;
  float max_width_ = 0, parent_width_factor_ = 0;
  uint32_t saved_modes_[4] = {0, 0, 0, 0};  // parent anchor x, y; pivot x, y
  int32_t last_state_ = 0, last_event_status_ = 0;
  StateStyle* state_styles_[kStateStyles] = {};
  int32_t vector_size_ = 0, vector_border_ = 0;
  float vector_width_ = 0, vector_height_ = 0;
  float last_layout_scale_y_ = 1.0f;
  Vec2 shrink_limit_{0.7f, 0.7f};
  Vec2 scroll_speed_{1.5f, 1.5f};
  Vec2 scroll_extent_{0, 0};
  Vec2 wrap_{0, 0};
  float scroll_offset_ = 0;
  uint32_t pause_length_ = 120;
  float countdown_ = 0;
  Vec2 gap_{5.0f, 5.0f};
  ScissorRect scroll_clip_;
  uint8_t flags_a_ = 0, flags_b_ = 0, flags_c_ = 0;
};

}  // namespace ext::ui
