#include "ui/controls/list_control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/input_devices.h"
#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/controls/scroll_bar_control.h"

namespace ext::ui {
namespace {

float Pitch(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// The top index of an axis from the offset: rounded, halves away from zero; a pitch of 0
// or less scrolls nothing.
uint32_t TopIndex(float max, float offset, float pitch) {
  if (!(pitch > 0)) return 0;
  const float t = std::round((max - offset) / pitch);
  return t > 0 ? uint32_t(t) : 0;
}

uint32_t Frames(float duration, float frame_time) {
  if (!(frame_time > 0)) return 1;
  const float n = std::trunc(duration / frame_time);
  return n >= 1 ? (n < 1e9f ? uint32_t(n) : 1000000000u) : 1;
}

}  // namespace

ListControl::ListControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words, uint32_t type)
    : BaseControl(type, allocator), input_words_(input_words), touch_(allocator) {
  touch_.SetOwner(this);
}

ListControl::ListControl(const ListControl& other)
    : BaseControl(other),
      input_words_(other.input_words_),
      event_callback_(other.event_callback_),
      touch_(other.touch_),
      columns_(other.columns_),
      rows_(other.rows_),
      display_columns_(other.display_columns_),
      display_rows_(other.display_rows_),
      item_size_(other.item_size_),
      scroll_offset_(other.scroll_offset_),
      item_priority_base_(other.item_priority_base_),
      scroll_speed_(other.scroll_speed_),
      wheel_rows_(other.wheel_rows_) {
  touch_.SetOwner(this);
  item_align_[0] = other.item_align_[0], item_align_[1] = other.item_align_[1];
  scroll_limit_[0] = other.scroll_limit_[0], scroll_limit_[1] = other.scroll_limit_[1];
  std::copy(std::begin(other.durations_), std::end(other.durations_), durations_);
  item_template_ = CloneTree(other.item_template_);
  if (item_template_ != nullptr) item_template_->SetOwner(this);
}

ListControl::~ListControl() {
  for (ScrollBarControl* bar : bars_) {
    if (bar != nullptr && bar->list() == this) bar->ForgetList();
  }
  DestroyChildren(item_template_);
}

BaseControl* ListControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(ListControl), qor::util::AllocationAlignment<ListControl>());
  return m != nullptr ? new (m) ListControl(*this) : nullptr;
}

void ListControl::NotifyDetached() {
  ForEach(item_template_, [](BaseControl* c) { c->NotifyDetached(); });
}

void ListControl::SetItemTemplate(BaseControl* t) {
  if (t == item_template_) return;
  DestroyChildren(item_template_);
  item_template_ = t;
  if (t != nullptr) {
    t->Unlink();
    t->SetOwner(this);
  }
}

void ListControl::Clear() {
  for (BaseControl* c = first_child(); c != nullptr;) {
    BaseControl* next = c->next_sibling();
    if (c->id() != -1) DestroyChildren(c);
    c = next;
  }
}

void ListControl::Setup() {
  Clear();
  if (item_template_ == nullptr) return;
  item_alpha_ = item_template_->alpha();
  item_trans_ = item_template_->trans();
  const uint64_t count = uint64_t(columns_) * rows_;
  for (uint64_t n = count; n-- > 0;) {
    BaseControl* item = CloneTree(item_template_, int32_t(n));
    if (item == nullptr) break;
    AddChildFront(item);
  }
  LayoutItems();
}

void ListControl::SetItem(BaseControl* control, uint32_t n) {
  if (control == nullptr) return;
  if (n == 0) {
    item_alpha_ = control->alpha();
    item_trans_ = control->trans();
  }
  ForEach(control, [n](BaseControl* c) { c->SetId(int32_t(n)); });
  control->Unlink();
  std::vector<BaseControl*> order;
  for (BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) order.push_back(c);
  size_t at = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (uint32_t(order[k]->id()) < n) at = k + 1;
  }
  order.insert(order.begin() + long(at), control);
  for (BaseControl* c : order) c->Unlink();
  for (BaseControl* c : order) AddChildBack(c);
}

void ListControl::LayoutItems() {
  float origin[2];
  const uint32_t counts[2] = {columns_, rows_}, shown_max[2] = {display_columns_, display_rows_};
  const Vec2 sz = size();
  for (int a = 0; a < 2; ++a) {
    const float pitch = Pitch(item_size_, a), width = a == 0 ? sz.x : sz.y, t = a == 0 ? item_trans_.x : item_trans_.y;
    const float shown = float(std::min(counts[a], shown_max[a]));
    switch (item_align_[a]) {
      case 1: origin[a] = t - width / 2 + pitch / 2; break;
      case 2: origin[a] = width / 2 + t - shown * pitch + pitch / 2; break;
      default: origin[a] = t - shown * pitch / 2 + pitch / 2; break;
    }
  }
  for (BaseControl* c = first_child(); c != nullptr && c->id() != -1; c = c->next_sibling()) {
    const uint32_t n = uint32_t(c->id());
    c->SetTrans({float(n % columns_) * item_size_.x + origin[0], float(n / columns_) * item_size_.y + origin[1]});
  }
}

void ListControl::UpdateDisplayCount() {
  if ((flags_ & kAutoDisplayCount) == 0) return;
  const Vec2 sz = size();
  auto count = [](float width, float pitch) {
    return pitch > 0 && width >= pitch ? std::max<uint32_t>(1, uint32_t((width - pitch) / pitch + 1)) : 1u;
  };
  display_columns_ = count(sz.x, item_size_.x);
  display_rows_ = count(sz.y, item_size_.y);
}

void ListControl::SetSize(Vec2 v) {
  if (v.x == size().x && v.y == size().y) return;
  BaseControl::SetSize(v);
  UpdateDisplayCount();
  LayoutItems();
  if (touch_.enabled()) ConfigureScroll();
}

void ListControl::SetItemCount(uint32_t columns, uint32_t rows) {
  columns_ = std::max<uint32_t>(columns, 1);
  rows_ = std::max<uint32_t>(rows, 1);
}

void ListControl::SetDisplayCount(uint32_t columns, uint32_t rows) {
  display_columns_ = std::max<uint32_t>(columns, 1);
  display_rows_ = std::max<uint32_t>(rows, 1);
  flags_ &= uint8_t(~kAutoDisplayCount);
}

void ListControl::SetScrollLimit(uint32_t columns, uint32_t rows) {
  if (columns != UINT32_MAX) scroll_limit_[0] = std::max<uint32_t>(columns, 1);
  if (rows != UINT32_MAX) scroll_limit_[1] = std::max<uint32_t>(rows, 1);
}

void ListControl::SetItemSize(Vec2 v) {
  item_size_ = v;
  UpdateDisplayCount();
}

void ListControl::EnableScroll() {
  ResetScroll();
  ConfigureScroll();
  flags_ &= uint8_t(~kTouchInput);
  flags2_ |= kWheelScroll;
}

void ListControl::SetPadScroll(bool on) {
  SetBit(flags2_, kPadScroll, on);
  flags2_ |= kContinuous | kPadSecondSet;
}

uint32_t ListControl::GetRowLength() const { return scroll_limit_[0] != UINT32_MAX ? scroll_limit_[0] : columns_; }
uint32_t ListControl::GetColumnLength() const { return scroll_limit_[1] != UINT32_MAX ? scroll_limit_[1] : rows_; }

bool ListControl::IsCellVisible(uint32_t c, uint32_t r) const {
  return c >= top_[0] && c - top_[0] < display_columns_ && r >= top_[1] && r - top_[1] < display_rows_;
}

void ListControl::ConfigureScroll() {
  const uint32_t total[2] = {GetRowLength(), GetColumnLength()}, shown[2] = {display_columns_, display_rows_};
  const uint32_t over[2] = {total[0] > shown[0] ? total[0] - shown[0] : 0, total[1] > shown[1] ? total[1] - shown[1] : 0};
  if (over[0] == 0 && over[1] == 0) {
    touch_.SetTouchFlag(TouchControl::kEnabled, false);
    return;
  }
  touch_.SetTouchFlag(TouchControl::kEnabled, true);
  touch_.SetRange({-float(over[0]) * item_size_.x, -float(over[1]) * item_size_.y}, {0, 0});
  const Vec2 sz = size();
  float origin[2];
  for (int a = 0; a < 2; ++a) {
    const float width = a == 0 ? sz.x : sz.y, extent = float(shown[a]) * Pitch(item_size_, a);
    origin[a] = item_align_[a] == 1 ? -width / 2 : item_align_[a] == 2 ? width / 2 - extent : -extent / 2;
  }
  touch_.SetArea(origin[0], origin[1], float(shown[0]) * item_size_.x, float(shown[1]) * item_size_.y);
  touch_.SetSnapUnit(item_size_);
  touch_.SetTouchFlag(TouchControl::kSnap, true);
  for (ScrollBarControl* bar : bars_) {
    if (bar != nullptr) bar->Refresh();
  }
}

void ListControl::ResetScroll() {
  touch_.SetValue({0, 0});
  scroll_offset_ = {0, 0};
  top_[0] = top_[1] = 0;
  for (ScrollBarControl* bar : bars_) {
    if (bar != nullptr) bar->touch().SetValue({0, 0});
  }
  flags_ &= uint8_t(~kInMotion);
  cursor_request_.index = -1;
}

void ListControl::RunScrollCommand(float t) {
  const uint32_t cmd = scroll_command_;
  const float p = scroll_param_;
  scroll_command_ = 0;
  scroll_param_ = 0;
  if (cmd == 0) return;
  const Vec2 lo = touch_.minimum(), hi = touch_.maximum(), pos = touch_.value();
  if (cmd == 1 || cmd == 2) {
    if (cmd == 1) {
      const float x = std::clamp(p, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
      touch_.SetValueX(x);
      scroll_offset_.x = x;
    } else {
      const float y = std::clamp(p, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
      touch_.SetValueY(y);
      scroll_offset_.y = y;
    }
    return;
  }
  if (scroll_in_motion() || touch_.InMotion()) return;
  const uint32_t to_end = Frames(float(durations_[0]), t);
  const uint32_t page = Frames(float(durations_[1]) * p, t), step = Frames(float(durations_[2]) * p, t);
  const uint32_t wheel = Frames(float(durations_[3]) * p, t);
  const float px = item_size_.x, py = item_size_.y;
  const float dc = float(display_columns_), dr = float(display_rows_);
  switch (cmd) {
    case 3: touch_.ScrollToY(hi.y, to_end); break;
    case 4: touch_.ScrollToY(lo.y, to_end); break;
    case 5: touch_.ScrollToX(hi.x, to_end); break;
    case 6: touch_.ScrollToX(lo.x, to_end); break;
    case 7: touch_.ScrollToY(std::min(hi.y, pos.y + p * py), step); break;
    case 8: touch_.ScrollToY(std::max(lo.y, pos.y - p * py), step); break;
    case 9: touch_.ScrollToX(std::min(hi.x, pos.x + p * px), step); break;
    case 10: touch_.ScrollToX(std::max(lo.x, pos.x - p * px), step); break;
    case 11: touch_.ScrollToY(std::min(hi.y, pos.y + p * dr * py), page); break;
    case 12: touch_.ScrollToY(std::max(lo.y, pos.y - p * dr * py), page); break;
    case 13: touch_.ScrollToX(std::min(hi.x, pos.x + p * dc * px), page); break;
    case 14: touch_.ScrollToX(std::max(lo.x, pos.x - p * dc * px), page); break;
    case 15: touch_.ScrollToY(std::min(hi.y, pos.y + p * py), wheel); break;
    case 16: touch_.ScrollToY(std::max(lo.y, pos.y - p * py), wheel); break;
    default: break;
  }
}

bool ListControl::UpdateScroll(float t) {
  const uint32_t cmd = scroll_command_;
  RunScrollCommand(t);
  bool moved = cmd == 1 || cmd == 2;
  const bool in_motion = touch_.InMotion();
  touch_.Update(t);
  bool released = false;
  if (touch_.enabled()) {
    if (in_motion) {
      flags_ |= kInMotion;
      scroll_offset_ = touch_.value();
      moved = true;
    } else if ((flags_ & kInMotion) != 0) {
      scroll_offset_ = touch_.value();
      flags_ &= uint8_t(~kInMotion);
      released = moved = true;
    }
  }
  if (moved) {
    const uint32_t c = TopIndex(touch_.maximum().x, scroll_offset_.x, item_size_.x);
    const uint32_t r = TopIndex(touch_.maximum().y, scroll_offset_.y, item_size_.y);
    if (c != top_[0] || r != top_[1]) {
      top_[0] = c, top_[1] = r;
      if (event_callback_) event_callback_(this, ListEvent::kTopChanged);
    }
  }
  const bool was = (flags2_ & kScrolledLastFrame) != 0;
  if ((was && !moved) || released) KeepCursorInView();
  SetBit(flags2_, kScrolledLastFrame, moved && !released);
  return moved;
}

bool ListControl::BarDragging() const {
  for (const ScrollBarControl* bar : bars_) {
    if (bar != nullptr && bar->lever_dragging()) return true;
  }
  return false;
}

void ListControl::Update(float t) {
  BaseControl::Update(t);
  UpdateScroll(t);
  if (cursor_request_.index >= 0 && !scroll_in_motion() && !BarDragging()) ServeCursorRequest();
}

void ListControl::ServeCursorRequest() {
  const uint64_t total = uint64_t(columns_) * rows_;
  for (uint64_t k = uint64_t(cursor_request_.index); k < total; ++k) {
    auto* b = dynamic_cast<ButtonControl*>(FindButtonByLabelHash(this, cursor_request_.label_hash, GetItemId(int32_t(k))));
    if (b == nullptr) break;
    if (!b->disable_focus()) {
      b->RequestFocus(ButtonInput(cursor_request_.value));
      break;
    }
  }
  cursor_request_.index = -1;
}

void ListControl::PostUpdate(float) {
  if ((flags2_ & kSnapAfterBar) != 0 && s_touchCapture == nullptr && s_captureControl == nullptr) {
    touch_.BeginSnap();
    flags2_ &= uint8_t(~kSnapAfterBar);
  }
}

void ListControl::HandleInput(float t) {
  HandlePadScroll(t);
  HandleWheelScroll(t);
  if ((flags_ & kTouchInput) != 0) touch_.HandleInput(t);
  else if (touch_.dragging() && !touch_.pressed()) touch_.Settle(t);
}

void ListControl::HandlePadScroll(float t) {
  if ((flags2_ & kPadScroll) == 0 || input_words_ == nullptr || scroll_in_motion() || !touch_.enabled() ||
      (flags2_ & kContinuous) == 0) {
    return;
  }
  const uint32_t* dirs = (flags2_ & kPadSecondSet) != 0 ? kDirectionSet2 : kDirectionSet1;
  const uint32_t held = input_words_->held();
  const float d = t * scroll_speed_;
  const Vec2 lo = touch_.minimum(), hi = touch_.maximum(), pos = touch_.value();
  if ((held & dirs[0]) != 0) {
    if (GetColumnLength() >= 2 && hi.y > pos.y) SetScrollCommand(2, std::min(hi.y, pos.y + d));
  } else if ((held & dirs[1]) != 0) {
    if (GetColumnLength() >= 2 && pos.y > lo.y) SetScrollCommand(2, std::max(lo.y, pos.y - d));
  } else if ((held & dirs[2]) != 0) {
    if (GetRowLength() >= 2 && hi.x > pos.x) SetScrollCommand(1, std::min(hi.x, pos.x + d));
  } else if ((held & dirs[3]) != 0) {
    if (GetRowLength() >= 2 && pos.x > lo.x) SetScrollCommand(1, std::max(lo.x, pos.x - d));
  }
}

void ListControl::HandleWheelScroll(float t) {
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if ((flags2_ & kWheelScroll) == 0 || mouse == nullptr) return;
  if ((flags2_ & kPadScroll) == 0 && (s_currentButton == nullptr || s_currentButton->GetOwnerList() != this)) return;
  int32_t delta = mouse->wheel();
  const Vec2 lo = touch_.minimum(), hi = touch_.maximum(), pos = touch_.value();
  if ((flags2_ & kContinuous) != 0) {
    if (scroll_in_motion() || delta == 0) return;
    const float d = t * scroll_speed_;
    if (delta >= 1 && hi.y > pos.y) SetScrollCommand(2, std::min(hi.y, pos.y + d));
    else if (delta < 0 && pos.y > lo.y) SetScrollCommand(2, std::max(lo.y, pos.y - d));
    return;
  }
  if (scroll_in_motion()) {
    wheel_timer_ += t;
    if (wheel_timer_ >= float(durations_[3]) / 2) wheel_carry_ += delta;
    return;
  }
  delta += wheel_carry_;
  wheel_carry_ = 0;
  wheel_timer_ = 0;
  if (delta < 0) {
    if (uint64_t(top_[1]) + display_rows_ < GetColumnLength()) SetScrollCommand(16, float(wheel_rows_));
  } else if (delta >= 1) {
    if (top_[1] > 0) SetScrollCommand(15, float(wheel_rows_));
  }
}

ButtonControl* ListControl::FindItem(const char* label, int32_t k) {
  auto* b = dynamic_cast<ButtonControl*>(FindButtonByLabel(this, label, GetItemId(k)));
  return b;
}

bool ListControl::MoveTo(ButtonControl* button, uint32_t c, uint32_t r, int32_t from) {
  const uint64_t k = uint64_t(r) * columns_ + c;
  if (int64_t(k) == from) return false;
  cursor_request_ = {button->GetLabelHash(), int32_t(k), uint32_t(ButtonInput::kPad)};
  return true;
}

bool ListControl::MoveCursor(ButtonControl* button) {
  const UIInputWords* words = button != nullptr ? button->input_words() : nullptr;
  if (words == nullptr || scroll_in_motion()) return false;
  const uint32_t* dirs = (button->flags_b() & ButtonControl::kSecondDirections) != 0 ? kDirectionSet2 : kDirectionSet1;
  const uint32_t repeat = words->repeat(), pressed = words->pressed();
  uint32_t d = 0;
  while (d < 4 && (repeat & dirs[d]) == 0) ++d;
  if (d == 4) return false;
  const bool fresh = (pressed & dirs[d]) != 0;
  const int32_t i = GetDataIndex(button->id());
  if (i < 0) return false;
  const uint32_t r = uint32_t(i) / columns_, c = uint32_t(i) % columns_;

  if (ButtonControl* link = button->neighbour(d)) {
    const Vec2 a = button->world_trans(), b = link->world_trans();
    const bool wraps = (d == 0 && b.y > a.y) || (d == 1 && b.y < a.y) || (d == 2 && b.x > a.x) || (d == 3 && b.x < a.x);
    if (wraps && !fresh) return false;
    if (link == button) return false;
    link->RequestFocus(ButtonInput::kPad);
    return true;
  }

  // Along the axis: rows for up and down, columns for left and right.
  const bool vertical = d < 2;
  const int32_t step = (d == 0 || d == 2) ? -1 : 1;
  const uint32_t count = vertical ? rows_ : columns_;
  const uint32_t length = vertical ? GetColumnLength() : GetRowLength();
  if (count < 2 || length < 2) return false;
  const uint32_t pos = vertical ? r : c;
  const uint32_t top = vertical ? top_[1] : top_[0], shown = vertical ? display_rows_ : display_columns_;
  auto cell = [&](uint32_t t) { return int32_t(vertical ? t * columns_ + c : r * columns_ + t); };
  auto visible_at = [&](uint32_t t) { return t >= top && t - top < shown; };
  auto usable = [&](ButtonControl* b) { return b != nullptr && b->visible() && !b->disable_focus(); };
  auto move = [&](uint32_t t) { return vertical ? MoveTo(button, c, t, i) : MoveTo(button, t, r, i); };
  const char* label = button->GetLabel();
  // Back: 7 (rows) or 9 (columns); forward: 8 or 10; to the end: 4 or 6; to the start: 3 or 5.
  const uint32_t cmd_step = vertical ? (step < 0 ? 7 : 8) : (step < 0 ? 9 : 10);
  const uint32_t cmd_wrap = vertical ? (step < 0 ? 4 : 3) : (step < 0 ? 6 : 5);

  const bool can_step = step < 0 ? pos > 0 : pos + 1 < length;
  if (can_step) {
    uint32_t t = pos + uint32_t(step);
    while (visible_at(t)) {
      ButtonControl* b = FindItem(label, cell(t));
      if (b == nullptr) return false;
      if (usable(b)) return move(t);
      if (step < 0 ? t == 0 : t + 1 >= length) break;
      t += uint32_t(step);
    }
    if (!visible_at(t)) {
      uint32_t n = 1;
      while (step < 0 ? t > 0 : t + 1 < length) {
        ButtonControl* b = FindItem(label, cell(t));
        if (b == nullptr || !b->disable_focus()) break;
        t += uint32_t(step);
        ++n;
      }
      SetScrollCommand(cmd_step, float(n));
      return move(t);
    }
  }
  if (!fresh) return false;
  const uint32_t start = step < 0 ? length - 1 : 0;
  if (!visible_at(start)) {
    SetScrollCommand(cmd_wrap, 1.0f);
    return move(start);
  }
  for (uint32_t t = start; visible_at(t);) {
    ButtonControl* b = FindItem(label, cell(t));
    if (b == nullptr) return false;
    if (usable(b)) return move(t);
    if (step < 0 ? t == 0 : t + 1 >= length) break;
    t += uint32_t(step);
  }
  return false;
}

void ListControl::ClampToView(uint32_t& c, uint32_t& r) const {
  c = std::clamp(c, top_[0], top_[0] + display_columns_ - 1);
  r = std::clamp(r, top_[1], top_[1] + display_rows_ - 1);
}

void ListControl::KeepCursorInView() {
  auto* current = dynamic_cast<ButtonControl*>(s_currentButton);
  if (current == nullptr || current->GetOwnerList() != this) return;
  const int32_t i = GetDataIndex(current->id());
  if (i < 0) return;
  uint32_t r = uint32_t(i) / columns_, c = uint32_t(i) % columns_;
  if (IsCellVisible(c, r)) return;
  ClampToView(c, r);
  int64_t k = int64_t(r) * columns_ + c;
  const int64_t step = k <= i ? -1 : 1;
  const int64_t first = int64_t(top_[1]) * columns_ + top_[0];
  const int64_t last = int64_t(top_[1] + display_rows_ - 1) * columns_ + top_[0] + display_columns_ - 1;
  ButtonControl* found = FindItem(current->GetLabel(), int32_t(k));
  while (found != nullptr && found->disable_focus()) {
    k += step;
    if (k < first || k > last || k < 0 || uint64_t(k) >= uint64_t(columns_) * rows_) {
      found = nullptr;
      break;
    }
    found = FindItem(current->GetLabel(), int32_t(k));
  }
  current->RequestUnfocus(ButtonInput::kInternal);
  if (found != nullptr) found->RequestFocus(ButtonInput::kInternal);
}

void ListControl::MoveInItem(uint32_t index) {
  scroll_offset_ = touch_.value();
  const uint32_t r = index / columns_, c = index % columns_;
  const Vec2 lo = touch_.minimum(), hi = touch_.maximum();
  if (columns_ > display_columns_) {
    const int64_t half = display_columns_ / 2;
    const int64_t c0 = int64_t(c) > half ? std::max<int64_t>(0, std::min<int64_t>(int64_t(c) - half, int64_t(GetRowLength()) - display_columns_)) : 0;
    const float x = std::clamp(-float(c0) * item_size_.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    touch_.SetValueX(x);
    scroll_offset_.x = x;
    top_[0] = TopIndex(hi.x, x, item_size_.x);
  }
  if (rows_ > display_rows_) {
    const int64_t half = display_rows_ / 2;
    const int64_t r0 = int64_t(r) > half ? std::max<int64_t>(0, std::min<int64_t>(int64_t(r) - half, int64_t(GetColumnLength()) - display_rows_)) : 0;
    const float y = std::clamp(-float(r0) * item_size_.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
    touch_.SetValueY(y);
    scroll_offset_.y = y;
    top_[1] = TopIndex(hi.y, y, item_size_.y);
  }
}

float ListControl::GetScrollRatioX() const {
  const int64_t over = int64_t(GetRowLength()) - display_columns_;
  if (over < 1 || !(item_size_.x > 0)) return 0;
  const float span = float(over) * item_size_.x;
  float v = -scroll_offset_.x;
  if (item_align_[0] == 0) v += span / 2;
  else if (item_align_[0] == 2) v += span;
  return std::clamp(v / span, 0.0f, 1.0f);
}

float ListControl::GetScrollRatioY() const {
  const int64_t over = int64_t(GetColumnLength()) - display_rows_;
  if (over < 1 || !(item_size_.y > 0)) return 0;
  const float span = float(over) * item_size_.y;
  float v = -scroll_offset_.y;
  if (item_align_[1] == 0) v += span / 2;
  else if (item_align_[1] == 2) v += span;
  return std::clamp(v / span, 0.0f, 1.0f);
}

Vec2 ListControl::GetChildOffset(const BaseControl* child) const {
  return child != nullptr && child->id() != -1 ? scroll_offset_ : Vec2{0, 0};
}

Vec2 ListControl::GetChildAreaSize(const BaseControl* child) const {
  return child != nullptr && child->id() != -1 ? item_size_ : size();
}

}  // namespace ext::ui
