#include "ui/controls/base_control.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics_device/graphics_device.h"
#include "runtime/name_hash.h"
#include "ui/controls/input_capture.h"

namespace ext::ui {
namespace {

using MR = BaseControl::MotionResult;

float AsFloat(const void* v) {
  float f;
  std::memcpy(&f, v, 4);
  return f;
}
void PutFloat(void* out, float f) { std::memcpy(out, &f, 4); }
MR& Rec(void* target) { return *static_cast<MR*>(target); }
const MR& Rec(const void* target) { return *static_cast<const MR*>(target); }

void WriteDraw(const void* v, void* t) {
  int32_t i;
  std::memcpy(&i, v, 4);
  MR& r = Rec(t);
  r.flags = uint8_t((r.flags & ~MR::kDraw) | (i != 0 ? MR::kDraw : 0) | MR::kDrawSet);
}
void ReadDraw(void* v, const void* t) {
  const int32_t i = Rec(t).flags & MR::kDraw;
  std::memcpy(v, &i, 4);
}
void WriteX(const void* v, void* t) {
  Rec(t).trans_x = AsFloat(v) * 100.0f;
  Rec(t).flags |= MR::kTransSet;
}
void ReadX(void* v, const void* t) { PutFloat(v, Rec(t).trans_x / 100.0f); }
void WriteY(const void* v, void* t) {
  Rec(t).trans_y = -(AsFloat(v) * 100.0f);
  Rec(t).flags |= MR::kTransSet;
}
void ReadY(void* v, const void* t) { PutFloat(v, Rec(t).trans_y / -100.0f); }
void WriteRotate(const void* v, void* t) {
  Rec(t).rotate = -AsFloat(v);
  Rec(t).flags |= MR::kRotateSet;
}
void ReadRotate(void* v, const void* t) { PutFloat(v, -Rec(t).rotate); }
void WriteScaleX(const void* v, void* t) {
  Rec(t).scale_x = AsFloat(v);
  Rec(t).flags |= MR::kScaleXSet;
}
void ReadScaleX(void* v, const void* t) { PutFloat(v, Rec(t).scale_x); }
void WriteScaleY(const void* v, void* t) {
  Rec(t).scale_y = AsFloat(v);
  Rec(t).flags |= MR::kScaleYSet;
}
void ReadScaleY(void* v, const void* t) { PutFloat(v, Rec(t).scale_y); }
void WriteAlpha(const void* v, void* t) {
  Rec(t).alpha = AsFloat(v);
  Rec(t).flags |= MR::kAlphaSet;
}
void ReadAlpha(void* v, const void* t) { PutFloat(v, Rec(t).alpha); }

struct ChannelRow {
  uint32_t channel;
  UiMotionPlayer::ValueKind kind;
  UiMotionPlayer::Setter write;
  UiMotionPlayer::Getter read;
};
constexpr ChannelRow kChannels[] = {
    {1, UiMotionPlayer::kInt, &WriteDraw, &ReadDraw},        {2, UiMotionPlayer::kFloat, &WriteX, &ReadX},
    {3, UiMotionPlayer::kFloat, &WriteY, &ReadY},            {7, UiMotionPlayer::kFloat, &WriteRotate, &ReadRotate},
    {8, UiMotionPlayer::kFloat, &WriteScaleX, &ReadScaleX},  {9, UiMotionPlayer::kFloat, &WriteScaleY, &ReadScaleY},
    {15, UiMotionPlayer::kFloat, &WriteAlpha, &ReadAlpha},
};

UiMotionPlayer* NewPlayer(qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) return nullptr;
  void* m = allocator->Allocate(sizeof(UiMotionPlayer), qor::util::AllocationAlignment<UiMotionPlayer>());
  return m != nullptr ? new (m) UiMotionPlayer() : nullptr;
}

void FreePlayer(UiMotionPlayer*& p, qor::memory::AllocatorBase* allocator) {
  if (p == nullptr) return;
  p->~UiMotionPlayer();
  allocator->Free(p);
  p = nullptr;
}

// Reference (1 = near edge, 2 = far edge) or alignment as a signed half: -1, 0 or +1,
// swapped on a mirrored axis.
float Side(uint32_t where, bool mirrored) {
  const float s = where == 1 ? -1.0f : where == 2 ? 1.0f : 0.0f;
  return mirrored ? -s : s;
}

}  // namespace

Vec2 ScreenSize() {
  const auto& bb = qor::gfx::Gfx().back_buffer;
  return {float(bb.width), float(bb.height)};
}

BaseControl::BaseControl(uint32_t type, qor::memory::AllocatorBase* allocator) : type_(type), allocator_(allocator) {}

BaseControl::BaseControl(const BaseControl& o)
    : qor::util::TTreeNode<BaseControl>(),
      type_(o.type_),
      allocator_(o.allocator_),
      id_(o.id_),
      trans_(o.trans_),
      size_(o.size_),
      scale_(o.scale_),
      scale_anchor_(o.scale_anchor_),
      rotate_(o.rotate_),
      rotate_anchor_(o.rotate_anchor_),
      alpha_(o.alpha_),
      succeed_size_scale_(o.succeed_size_scale_),
      succeed_size_offset_(o.succeed_size_offset_),
      current_motion_(o.current_motion_),
      base_start_delay_(o.base_start_delay_),
      current_start_delay_(o.current_start_delay_),
      base_motion_result_(o.base_motion_result_),
      motion_result_(o.motion_result_),
      flags_(o.flags_),
      motion_flags_(o.motion_flags_),
      callback_flags_(o.callback_flags_),
      draw_(o.draw_),
      world_trans_(o.world_trans_),
      world_scale_(o.world_scale_),
      anchor_scale_(o.anchor_scale_),
      parent_scale_(o.parent_scale_),
      world_alpha_(o.world_alpha_),
      world_rotate_(o.world_rotate_),
      clip_rect_(o.clip_rect_),
      world_flags_(o.world_flags_) {
  SetName(o.name_);
  std::copy(std::begin(o.reference_), std::end(o.reference_), reference_);
  std::copy(std::begin(o.align_), std::end(o.align_), align_);
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
    const UiMotionPlayer* source = o.players_[slot];
    if (source == nullptr) continue;
    UiMotionPlayer* p = NewPlayer(allocator_);
    if (p == nullptr) continue;
    if (!p->ShareMotion(*source, allocator_)) {
      FreePlayer(p, allocator_);
      continue;
    }
    players_[slot] = p;
    BindPlayer(slot);
    p->SetLoop(source->loops());
    p->Stop();
    start_offset_[slot] = o.start_offset_[slot];
  }
}

BaseControl::~BaseControl() {
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) FreePlayer(players_[slot], allocator_);
}

namespace {
std::atomic<BaseControl::DestroyObserver> g_destroy_observer{nullptr};
}  // namespace

void BaseControl::SetDestroyObserver(DestroyObserver observer) { g_destroy_observer.store(observer); }

void BaseControl::Destroy(BaseControl* control) {
  if (control == nullptr) return;
  if (DestroyObserver observer = g_destroy_observer.load(std::memory_order_acquire)) observer(control);
  qor::memory::AllocatorBase* allocator = control->allocator_;
  control->~BaseControl();
  allocator->Free(control);
}

BaseControl* NullControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(NullControl), qor::util::AllocationAlignment<NullControl>());
  return m != nullptr ? new (m) NullControl(*this) : nullptr;
}

void BaseControl::SetName(const char* name) {
  size_t n = 0;
  if (name != nullptr) {
    while (n + 1 < sizeof(name_) && name[n] != '\0') {
      name_[n] = name[n];
      ++n;
    }
  }
  name_[n] = '\0';
  name_hash_ = qor::util::NameHash(name_);
}

void BaseControl::BindPlayer(uint32_t slot) {
  UiMotionPlayer* p = players_[slot];
  MotionResult* target = slot == 0 ? &base_motion_result_ : &motion_result_;
  if (std::fabs(GetGlobalAnimationRate() - 1.0f) <= 1.1920929e-7f) p->SetSpeed(2.0f);
  for (const ChannelRow& row : kChannels) {
    p->BindChannel(row.channel, row.kind, row.write, row.read);
    p->BindTarget(0, row.channel, target);
  }
  for (uint32_t i = 0; i < p->GetColourNodeCount(); ++i) p->BindTarget(p->GetColourNode(i), 15, target);
}

bool BaseControl::SetMotionImage(uint32_t slot, const uint8_t* image, uint64_t size, bool loop) {
  if (slot >= kSlotCount) return false;
  ClearMotionSlot(slot);
  UiMotionPlayer* p = NewPlayer(allocator_);
  if (p == nullptr) return false;
  if (!p->SetMotion(image, size, allocator_)) {
    FreePlayer(p, allocator_);
    return false;
  }
  players_[slot] = p;
  BindPlayer(slot);
  p->SetLoop(loop);
  p->Stop();
  return true;
}

void BaseControl::SetMotionCallback(uint32_t slot, MotionCallback callback) {
  if (slot >= kSlotCount) return;
  if (players_[slot] != nullptr || callbacks_[slot]) ClearMotionSlot(slot);
  callbacks_[slot] = std::move(callback);
}

void BaseControl::ClearMotionSlot(uint32_t slot) {
  if (slot >= kSlotCount) return;
  FreePlayer(players_[slot], allocator_);
  callbacks_[slot].Clear();
  if (current_motion_ == int32_t(slot)) current_motion_ = -1;
}

void BaseControl::SetStartOffset(uint32_t slot, uint32_t frames) {
  if (slot < kSlotCount) start_offset_[slot] = frames;
}

void BaseControl::RestartPlayer(uint32_t slot) {
  UiMotionPlayer* p = players_[slot];
  if (p == nullptr) return;
  p->RearmTracks();
  p->SetTime(0);
  p->Play();
}

uint32_t BaseControl::PlayMotion(uint32_t slot, uint32_t delay) {
  if (slot >= kSlotCount) return delay;
  if (slot != 0) StopMotion();
  auto empty = [this](uint32_t s) { return players_[s] == nullptr && !callbacks_[s]; };
  if (empty(slot)) {
    if (slot == 3 && !empty(2)) slot = 2;
    if (slot == 5 && !empty(4)) slot = 4;
  }
  const uint32_t total = start_offset_[slot] + delay;
  const uint32_t result = (motion_flags_ & kChainDelay) != 0 ? total : delay;
  if (empty(slot)) return result;
  if (total != 0) {
    if (slot == 0) {
      motion_flags_ |= kBaseStartPending;
      base_start_delay_ = total;
    } else {
      motion_flags_ |= kCurrentStartPending;
      current_start_delay_ = total;
    }
  }
  if (players_[slot] != nullptr) {
    RestartPlayer(slot);
  } else {
    callback_flags_ &= uint8_t(~kCallbackEnded);
    callback_time_ = 0;
  }
  if (slot != 0) current_motion_ = int32_t(slot);
  return result;
}

void BaseControl::StopMotion() {
  if (current_motion_ >= 0 && players_[current_motion_] != nullptr) players_[current_motion_]->Stop();
  motion_flags_ &= uint8_t(~kCurrentStartPending);
  current_motion_ = -1;
  current_start_delay_ = 0;
  if ((motion_flags_ & kHideOnMotionEnd) != 0) {
    SetDraw(false);
    motion_flags_ &= uint8_t(~(kHideOnMotionEnd | kHideWaitsForTree));
  }
  motion_result_ = MotionResult{};
}

void BaseControl::FinishMotion() {
  if (current_motion_ < 0 || players_[current_motion_] == nullptr) return;
  UiMotionPlayer* p = players_[current_motion_];
  motion_flags_ &= uint8_t(~kCurrentStartPending);
  if (current_start_delay_ != 0) {
    current_start_delay_ = 0;
    RestartPlayer(uint32_t(current_motion_));
  }
  if (!p->ended()) p->SetTime(p->length());
}

bool BaseControl::IsMotionFinished(bool ignore_slot1, bool loop_counts) const {
  if (current_motion_ < 0 || (ignore_slot1 && current_motion_ == 1)) return true;
  const bool is_visible = visible();
  if (callbacks_[current_motion_] && (callback_flags_ & kCallbackEnded) == 0 && is_visible) return false;
  const UiMotionPlayer* p = players_[current_motion_];
  if (p == nullptr) return true;
  if (current_start_delay_ == 0 && p->ended()) return true;
  if (loop_counts && p->loops()) return true;
  if (is_visible) return false;
  return !p->HasTrack(1, 0, 0);
}

bool BaseControl::AllMotionsFinished(bool ignore_slot1, bool loop_counts) const {
  if ((motion_flags_ & kSkipMotionEnd) != 0) return true;
  if (!IsMotionFinished(ignore_slot1, loop_counts)) return false;
  for (const BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) {
    if (!c->AllMotionsFinished(ignore_slot1, loop_counts)) return false;
  }
  return true;
}

uint32_t BaseControl::PlayMotionRecursive(uint32_t slot, uint32_t delay) {
  if (draw_ == 0 && (motion_flags_ & kSkipMotionEnd) == 0) {
    const UiMotionPlayer* p = player(slot);
    if (!(slot != UINT32_MAX && p != nullptr && p->HasTrack(1, 0, 0))) {
      StopMotion();
      return delay;
    }
  }
  if ((motion_flags_ & kHideOnMotionEnd) != 0) {
    StopMotion();
    return delay;
  }
  const uint32_t d = PlayMotion(slot, delay);
  for (BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) c->PlayMotionRecursive(slot, d);
  return d;
}

void BaseControl::StopMotionRecursive() {
  StopMotion();
  for (BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) c->StopMotionRecursive();
}

void BaseControl::SetStatusRecursive(uint32_t v) {
  SetStatus(v);
  for (BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) c->SetStatusRecursive(v);
}

void BaseControl::SetEventStatusRecursive(uint32_t v) {
  SetEventStatus(v);
  for (BaseControl* c = first_child(); c != nullptr; c = c->next_sibling()) c->SetEventStatusRecursive(v);
}

void BaseControl::DisableInput(bool disable) {
  SetBit(motion_flags_, kInputDisabled, disable);
  if (!disable) return;
  auto below = [this](const BaseControl* c) {
    for (; c != nullptr; c = c->Up()) {
      if (c == this) return true;
    }
    return false;
  };
  if (below(s_captureControl)) s_captureControl = nullptr;
  if (below(s_touchCapture)) s_touchCapture = nullptr;
}

void BaseControl::RequestHideOnMotionEnd(bool wait_for_tree) {
  motion_flags_ |= kHideOnMotionEnd;
  SetBit(motion_flags_, kHideWaitsForTree, wait_for_tree);
}

Vec2 BaseControl::GetChildOffset(const BaseControl*) const { return {0, 0}; }
Vec2 BaseControl::GetChildAreaSize(const BaseControl*) const { return size_; }

BaseControl::Size BaseControl::GetInheritedSize(Vec2 parent_size) const {
  const bool w = (flags_ & kSucceedWidth) != 0, h = (flags_ & kSucceedHeight) != 0;
  if (!w && !h) return {size_, false};
  Vec2 out = size_;
  if (w) out.x = std::max(0.0f, succeed_size_scale_.x * parent_size.x + succeed_size_offset_.x);
  if (h) out.y = std::max(0.0f, succeed_size_scale_.y * parent_size.y + succeed_size_offset_.y);
  // Keep-ratio follows the taken side by the own aspect; a zero divisor keeps the own side.
  if ((flags_ & kKeepRatio) != 0 && w != h) {
    if (w && size_.x != 0) out.y = size_.y * out.x / size_.x;
    if (h && size_.y != 0) out.x = out.y * size_.x / size_.y;
  }
  return {out, true};
}

void BaseControl::ApplyInheritedSize() {
  const BaseControl* p = Up();
  if (p == nullptr) return;
  const Size s = GetInheritedSize(p->size_);
  if (s.changed) SetSize(s.size);
}

BaseControl* BaseControl::GetOwnerList() {
  if (id_ == -1) return nullptr;
  if (owner_list_ != nullptr) return owner_list_;
  for (BaseControl* c = Up(); c != nullptr; c = c->Up()) {
    if (c->IsList()) return owner_list_ = c;
  }
  return nullptr;
}

float BaseControl::CombinedAlpha() const {
  float a = alpha_;
  if ((flags_ & kOverwriteBaseAlpha) == 0) {
    a *= base_motion_result_.alpha;
  } else if ((base_motion_result_.flags & MotionResult::kAlphaSet) != 0) {
    a = base_motion_result_.alpha;
  }
  if ((motion_flags_ & kOverwriteAlpha) == 0) {
    a *= motion_result_.alpha;
  } else if ((motion_result_.flags & MotionResult::kAlphaSet) != 0) {
    a = motion_result_.alpha;
  }
  return a;
}

Vec2 BaseControl::MotionScale() const {
  const MotionResult &b = base_motion_result_, &m = motion_result_;
  if ((flags_ & kOverwriteScale) == 0) return {scale_.x * b.scale_x * m.scale_x, scale_.y * b.scale_y * m.scale_y};
  auto pick = [](uint8_t bit, float mv, const MotionResult& mr, float bv, const MotionResult& br, float own) {
    return (mr.flags & bit) != 0 ? mv : (br.flags & bit) != 0 ? bv : own;
  };
  return {pick(MotionResult::kScaleXSet, m.scale_x, m, b.scale_x, b, scale_.x),
          pick(MotionResult::kScaleYSet, m.scale_y, m, b.scale_y, b, scale_.y)};
}

float BaseControl::MotionRotate() const {
  const MotionResult &b = base_motion_result_, &m = motion_result_;
  if ((flags_ & kOverwriteRotate) == 0) return rotate_ + b.rotate + m.rotate;
  if ((m.flags & MotionResult::kRotateSet) != 0) return m.rotate;
  if ((b.flags & MotionResult::kRotateSet) != 0) return b.rotate;
  return rotate_;
}

bool BaseControl::MotionDraw() const {
  if ((motion_result_.flags & MotionResult::kDrawSet) != 0) return (motion_result_.flags & MotionResult::kDraw) != 0;
  if ((base_motion_result_.flags & MotionResult::kDrawSet) != 0) {
    return (base_motion_result_.flags & MotionResult::kDraw) != 0;
  }
  return draw_ != 0;
}

void BaseControl::Update(float) {
  if (players_[0] != nullptr) players_[0]->Update(1.0f);
  if (current_motion_ >= 0) {
    if (players_[current_motion_] != nullptr) {
      players_[current_motion_]->Update(1.0f);
    } else if (callbacks_[current_motion_]) {
      const bool ended = callbacks_[current_motion_](callback_time_, motion_result_);
      SetBit(callback_flags_, kCallbackEnded, ended);
    }
  }
  if ((motion_flags_ & kBaseStartPending) != 0) {
    if (players_[0] != nullptr) players_[0]->Stop();
    motion_flags_ &= uint8_t(~kBaseStartPending);
  }
  if ((motion_flags_ & kCurrentStartPending) != 0) {
    if (current_motion_ >= 0 && players_[current_motion_] != nullptr) players_[current_motion_]->Stop();
    motion_flags_ &= uint8_t(~kCurrentStartPending);
  }
  if (base_start_delay_ != 0 && --base_start_delay_ == 0) RestartPlayer(0);
  if (current_start_delay_ != 0 && --current_start_delay_ == 0 && current_motion_ >= 0) {
    RestartPlayer(uint32_t(current_motion_));
  }

  const MotionResult &b = base_motion_result_, &m = motion_result_;
  const BaseControl* p = Up();
  if (p != nullptr) {
    const bool mx = (p->world_flags_ & kMirrorX) != 0, my = (p->world_flags_ & kMirrorY) != 0;
    world_trans_ = p->world_trans_;
    world_scale_ = p->world_scale_;
    anchor_scale_ = p->anchor_scale_;
    world_alpha_ = (callback_flags_ & kIgnoreParentAlpha) != 0 ? 1.0f : p->world_alpha_;
    world_alpha_ *= CombinedAlpha();
    const Vec2 area = p->GetChildAreaSize(this);
    world_trans_.x += Side(reference_[0], mx) * area.x * anchor_scale_.x / 2;
    world_trans_.y += Side(reference_[1], my) * area.y * anchor_scale_.y / 2;
    const Vec2 offset = p->GetChildOffset(this);
    const float dx = trans_.x + offset.x + b.trans_x + m.trans_x;
    const float dy = trans_.y + offset.y + b.trans_y + m.trans_y;
    world_trans_.x += (mx ? -dx : dx) * world_scale_.x;
    world_trans_.y += (my ? -dy : dy) * world_scale_.y;
    anchor_scale_ = {anchor_scale_.x * scale_.x, anchor_scale_.y * scale_.y};
    parent_scale_ = world_scale_;
    const Vec2 s = MotionScale();
    world_scale_ = {world_scale_.x * s.x, world_scale_.y * s.y};
    world_rotate_ = MotionRotate();
    if ((flags_ & (kSucceedWidth | kSucceedHeight)) != 0) SetSize(GetInheritedSize(p->size_).size);
    world_trans_.x -= Side(align_[0], mx) * size_.x * anchor_scale_.x / 2;
    world_trans_.y -= Side(align_[1], my) * size_.y * anchor_scale_.y / 2;
    world_trans_.x -= (s.x - 1) * scale_anchor_.x * parent_scale_.x;
    world_trans_.y -= (s.y - 1) * scale_anchor_.y * parent_scale_.y;
    const bool vis = (p->world_flags_ & kVisible) != 0 && MotionDraw();
    uint8_t wf = vis ? kVisible : 0;
    if (((flags_ & kFlipX) != 0) != mx) wf |= kMirrorX;
    if (((flags_ & kFlipY) != 0) != my) wf |= kMirrorY;
    wf |= p->world_flags_ & kClipping;
    world_flags_ = wf;
    clip_rect_ = p->clip_rect_;
  } else {
    world_trans_ = {trans_.x + b.trans_x + m.trans_x, trans_.y + b.trans_y + m.trans_y};
    anchor_scale_ = parent_scale_ = scale_;
    world_scale_ = MotionScale();
    world_alpha_ = CombinedAlpha();
    world_rotate_ = MotionRotate();
    world_trans_.x -= Side(align_[0], false) * size_.x * anchor_scale_.x / 2;
    world_trans_.y -= Side(align_[1], false) * size_.y * anchor_scale_.y / 2;
    world_trans_.x -= (world_scale_.x - 1) * scale_anchor_.x;
    world_trans_.y -= (world_scale_.y - 1) * scale_anchor_.y;
    uint8_t wf = MotionDraw() ? kVisible : 0;
    if ((flags_ & kFlipX) != 0) wf |= kMirrorX;
    if ((flags_ & kFlipY) != 0) wf |= kMirrorY;
    world_flags_ = wf;
    const Vec2 screen = ScreenSize();
    clip_rect_ = {0, 0, screen.x, screen.y};
  }

  if ((motion_flags_ & kHideOnMotionEnd) != 0) {
    const bool finished = (motion_flags_ & kHideWaitsForTree) != 0 ? AllMotionsFinished(true, true)
                                                                   : IsMotionFinished(true, true);
    if (finished) {
      SetDraw(false);
      motion_flags_ &= uint8_t(~(kHideOnMotionEnd | kHideWaitsForTree));
    }
  }
}

BaseControl::Layout BaseControl::ComputeLayoutRect(Vec2 pc, Vec2 ps, Vec2 pscale, bool mx, bool my) const {
  Layout out;
  out.centre.x = pc.x + Side(reference_[0], mx) * ps.x * pscale.x / 2 + (mx ? -trans_.x : trans_.x) * pscale.x;
  out.centre.y = pc.y + Side(reference_[1], my) * ps.y * pscale.y / 2 + (my ? -trans_.y : trans_.y) * pscale.y;
  out.scale = {pscale.x * scale_.x * motion_result_.scale_x, pscale.y * scale_.y * motion_result_.scale_y};
  out.size = GetInheritedSize(ps).size;
  out.centre.x -= Side(align_[0], mx) * out.size.x * out.scale.x / 2;
  out.centre.y -= Side(align_[1], my) * out.size.y * out.scale.y / 2;
  return out;
}

Vec2 BaseControl::GetBasePosition() const {
  const BaseControl* p = Up();
  if (p == nullptr) {
    return {trans_.x - Side(align_[0], false) * size_.x * anchor_scale_.x / 2 - (scale_.x - 1) * scale_anchor_.x,
            trans_.y - Side(align_[1], false) * size_.y * anchor_scale_.y / 2 - (scale_.y - 1) * scale_anchor_.y};
  }
  const bool mx = (p->world_flags_ & kMirrorX) != 0, my = (p->world_flags_ & kMirrorY) != 0;
  const Vec2 area = p->GetChildAreaSize(this), offset = p->GetChildOffset(this);
  Vec2 out = p->world_trans_;
  out.x += Side(reference_[0], mx) * area.x * anchor_scale_.x / 2;
  out.y += Side(reference_[1], my) * area.y * anchor_scale_.y / 2;
  const float dx = trans_.x + offset.x, dy = trans_.y + offset.y;
  out.x += (mx ? -dx : dx) * world_scale_.x;
  out.y += (my ? -dy : dy) * world_scale_.y;
  out.x -= Side(align_[0], mx) * size_.x * anchor_scale_.x / 2;
  out.y -= Side(align_[1], my) * size_.y * anchor_scale_.y / 2;
  out.x -= (scale_.x - 1) * scale_anchor_.x * p->world_scale_.x;
  out.y -= (scale_.y - 1) * scale_anchor_.y * p->world_scale_.y;
  return out;
}

void BaseControl::BakeLayout() {
  if (const BaseControl* p = Up(); p != nullptr) {
    const Vec2 area = p->GetChildAreaSize(this);
    trans_.x += Side(reference_[0], false) * area.x / 2;
    trans_.y += Side(reference_[1], false) * area.y / 2;
  }
  trans_.x -= Side(align_[0], false) * scale_.x * size_.x / 2;
  trans_.y -= Side(align_[1], false) * scale_.y * size_.y / 2;
  reference_[0] = reference_[1] = align_[0] = align_[1] = 0;
}

}  // namespace ext::ui
