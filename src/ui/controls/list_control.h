#pragma once
// Type 12: a grid of items cloned from a template, laid out with a fixed pitch, of which a
// window is shown and scrolled. The scroll offset, held by an embedded touch control, is
// added to the position of every item child; the list also moves the cursor between its
// item buttons and keeps it on a visible item. Children with id -1 are decorations.
// Game thread only.
#include <cstdint>

#include "runtime/util/function.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"
#include "ui/controls/touch_control.h"
#include "ui/controls/ui_input_words.h"

namespace ext::ui {

class ButtonControl;
class ScrollBarControl;
class ListControl;

enum class ListEvent : uint32_t { kTopChanged = 0 };
using ListCallback = qor::util::Function<void(ListControl*, ListEvent)>;

class ListControl : public BaseControl, public ControlParts {
 public:
  // flags
  enum : uint8_t { kTouchInput = 1u << 0, kAutoDisplayCount = 1u << 3, kInMotion = 1u << 4 };
  // flags2
  enum : uint8_t {
    kScrolledLastFrame = 1u << 0,
    kPadScroll = 1u << 3,
    kPadSecondSet = 1u << 4,
    kContinuous = 1u << 5,
    kWheelScroll = 1u << 6,
    kSnapAfterBar = 1u << 7,
  };
  struct CursorRequest {
    uint32_t label_hash = 0;
    int32_t index = -1;
    uint32_t value = 0;
  };

  ListControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words, uint32_t type = 12);
  ListControl(const ListControl& other);
  ~ListControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  void PostUpdate(float frame_time) override;
  void HandleInput(float frame_time) override;
  void NotifyDetached() override;
  bool IsList() const override { return true; }
  void SetSize(Vec2 v) override;
  Vec2 GetChildOffset(const BaseControl* child) const override;
  Vec2 GetChildAreaSize(const BaseControl* child) const override;

  // 37-48
  virtual uint32_t GetItemMotionDelay(uint32_t slot, int32_t item) const { (void)slot, (void)item; return 0; }
  virtual void Setup();
  virtual void Clear();
  virtual void SetItem(BaseControl* control, uint32_t n);
  virtual void MoveInItem(uint32_t index);
  virtual void ResetScroll();
  virtual bool MoveCursor(ButtonControl* button);
  virtual int32_t GetDataIndex(int32_t item_id) const { return item_id; }
  virtual int32_t GetItemId(int32_t data_index) const { return data_index; }
  virtual void NotifyScroll() {}
  virtual void KeepCursorInView();
  virtual void OnScroll() {}
  // A button of this list took the cursor (the huge list remembers it).
  virtual void NoteCursor(int32_t item_id, const char* label) { (void)item_id, (void)label; }

  // ControlParts
  BaseControl* GetItemTemplate() const override { return item_template_; }
  void SetItemBlockPriority(uint32_t first, uint32_t count) override { item_priority_base_ = first, (void)count; }

  // Takes ownership of the template (not a child of the list).
  void SetItemTemplate(BaseControl* t);
  void LayoutItems();
  void UpdateDisplayCount();
  void ConfigureScroll();
  // Counts below 1 are taken as 1.
  void SetItemCount(uint32_t columns, uint32_t rows);
  void SetDisplayCount(uint32_t columns, uint32_t rows);
  void SetScrollLimit(uint32_t columns, uint32_t rows);
  void SetItemSize(Vec2 v);
  void SetItemAlign(uint32_t h, uint32_t v) { item_align_[0] = h, item_align_[1] = v; }
  void SetDurations(uint32_t to_end, uint32_t page, uint32_t step, uint32_t wheel_step) {
    durations_[0] = to_end, durations_[1] = page, durations_[2] = step, durations_[3] = wheel_step;
  }
  void SetScrollSpeed(float v) { scroll_speed_ = v; }
  void SetWheelRows(uint32_t v) { wheel_rows_ = v; }
  void SetFlags(uint8_t bit, bool on) { SetBit(flags_, bit, on); }
  void SetFlags2(uint8_t bit, bool on) { SetBit(flags2_, bit, on); }
  void SetEventCallback(const ListCallback& cb) { event_callback_ = cb; }
  void SetScrollCommand(uint32_t command, float param) { scroll_command_ = command, scroll_param_ = param; }
  void SetCursorRequest(CursorRequest r) { cursor_request_ = r; }
  void SetScrollBar(uint32_t axis, ScrollBarControl* bar) { bars_[axis & 1] = bar; }
  // Script "set_scroll()" and "set_pad_scroll(bool)".
  void EnableScroll();
  void SetPadScroll(bool on);

  uint32_t GetRowLength() const;     // usable columns
  uint32_t GetColumnLength() const;  // usable rows
  bool IsCellVisible(uint32_t column, uint32_t row) const;
  float GetScrollRatioX() const;
  float GetScrollRatioY() const;
  bool scroll_in_motion() const { return (flags_ & kInMotion) != 0; }

  uint32_t columns() const { return columns_; }
  uint32_t rows() const { return rows_; }
  uint32_t item_align(uint32_t axis) const { return item_align_[axis & 1]; }
  // 0 to the end, 1 page, 2 step, 3 wheel step.
  uint32_t duration(uint32_t i) const { return durations_[i & 3]; }
  uint32_t display_columns() const { return display_columns_; }
  uint32_t display_rows() const { return display_rows_; }
  uint32_t top_column() const { return top_[0]; }
  uint32_t top_row() const { return top_[1]; }
  Vec2 item_size() const { return item_size_; }
  Vec2 scroll_offset() const { return scroll_offset_; }
  uint32_t scroll_command() const { return scroll_command_; }
  float scroll_param() const { return scroll_param_; }
  uint8_t flags() const { return flags_; }
  uint8_t flags2() const { return flags2_; }
  const CursorRequest& cursor_request() const { return cursor_request_; }
  uint32_t item_priority_base() const { return item_priority_base_; }
  TouchControl& touch() { return touch_; }
  const TouchControl& touch() const { return touch_; }
  ScrollBarControl* scroll_bar(uint32_t axis) const { return bars_[axis & 1]; }
  const UIInputWords* input_words() const { return input_words_; }

 protected:
  // The list's part of Update: the scroll command, the touch, the top indices and the
  // cursor kept in view; answers whether the scroll moved this frame.
  bool UpdateScroll(float frame_time);
  void RunScrollCommand(float frame_time);
  void HandlePadScroll(float frame_time);
  void HandleWheelScroll(float frame_time);
  bool BarDragging() const;
  // The item button of data index k with the label, when usable (found, visible, focusable).
  ButtonControl* FindItem(const char* label, int32_t k);
  void ServeCursorRequest();
  void ClampToView(uint32_t& column, uint32_t& row) const;
  bool MoveTo(ButtonControl* button, uint32_t column, uint32_t row, int32_t from);

  const UIInputWords* input_words_;
  CursorRequest cursor_request_;
  ListCallback event_callback_;
  BaseControl* item_template_ = nullptr;
  float item_alpha_ = 1.0f;
  Vec2 item_trans_;
  TouchControl touch_;
  uint32_t item_align_[2] = {0, 0};
  uint32_t columns_ = 1, rows_ = 1;
  uint32_t display_columns_ = 1, display_rows_ = 1;
  uint32_t scroll_limit_[2] = {UINT32_MAX, UINT32_MAX};
  Vec2 item_size_;
  Vec2 scroll_offset_;
  uint32_t top_[2] = {0, 0};
  ScrollBarControl* bars_[2] = {};
  uint32_t item_priority_base_ = 0;
  uint32_t durations_[4] = {40, 20, 10, 8};  // to the end, page, step, wheel step
  float scroll_speed_ = 5.0f;
  uint32_t scroll_command_ = 0;
  float scroll_param_ = 0;
  int32_t wheel_carry_ = 0;
  float wheel_timer_ = 0;
  uint32_t wheel_rows_ = 2;
  uint8_t flags_ = kTouchInput;
  uint8_t flags2_ = 0;
};

}  // namespace ext::ui
