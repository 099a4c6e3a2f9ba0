#pragma once
// The node of the user-interface control tree and the base of every control class: the
// layout of one rectangle, fifteen motion slots (a motion player or a motion callback
// each) and the world state its per-frame Update computes from the parent.
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "runtime/util/function.h"
#include "runtime/util/tree_node.h"
#include "ui/controls/ui_motion_player.h"

namespace ext::ui {

struct Vec2 {
  float x = 0;
  float y = 0;
};

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The screen as the root's clipping rectangle: the device's back-buffer size.
Vec2 ScreenSize();

class BaseControl : public qor::util::TTreeNode<BaseControl> {
 public:
  static constexpr uint32_t kSlotCount = 15;

  struct MotionResult {
    enum : uint8_t {
      kDraw = 1u << 0,
      kDrawSet = 1u << 1,
      kTransSet = 1u << 2,
      kScaleXSet = 1u << 3,
      kScaleYSet = 1u << 4,
      kRotateSet = 1u << 5,
      kAlphaSet = 1u << 6,
    };
    float trans_x = 0, trans_y = 0;
    float scale_x = 1, scale_y = 1;
    float alpha = 1;
    float rotate = 0;
    uint8_t flags = kDraw;
  };
  using MotionCallback = qor::util::Function<bool(float&, MotionResult&)>;

  // flags bits
  enum : uint8_t {
    kFlipX = 1u << 0,
    kFlipY = 1u << 1,
    kSucceedWidth = 1u << 2,
    kSucceedHeight = 1u << 3,
    kKeepRatio = 1u << 4,
    kOverwriteScale = 1u << 5,
    kOverwriteRotate = 1u << 6,
    kOverwriteBaseAlpha = 1u << 7,
  };
  // motionFlags bits
  enum : uint8_t {
    kOverwriteAlpha = 1u << 0,
    kBaseStartPending = 1u << 1,
    kCurrentStartPending = 1u << 2,
    kChainDelay = 1u << 3,
    kSkipMotionEnd = 1u << 4,
    kInputDisabled = 1u << 5,
    kHideOnMotionEnd = 1u << 6,
    kHideWaitsForTree = 1u << 7,
  };
  // callbackFlags bits
  enum : uint8_t { kCallbackEnded = 1u << 0, kIgnoreParentAlpha = 1u << 1 };
  // worldFlags bits
  enum : uint8_t { kVisible = 1u << 0, kMirrorX = 1u << 1, kMirrorY = 1u << 2, kClipping = 1u << 3 };

  BaseControl(uint32_t type, qor::memory::AllocatorBase* allocator);
  // The base of every Clone: unlinked, no owner, no callbacks, a stopped player per slot
  // whose source has one.
  BaseControl(const BaseControl& other);
  BaseControl& operator=(const BaseControl&) = delete;

  // 0-36: the virtual operations every class may answer.
  ~BaseControl() override;
  virtual BaseControl* Clone() const = 0;
  virtual void Update(float frame_time);
  virtual void PostUpdate(float frame_time) { (void)frame_time; }
  virtual void HandleInput(float frame_time) { (void)frame_time; }
  virtual void NotifyDetached() {}
  virtual bool IsDrawControl() const { return false; }
  virtual bool IsButton() const { return false; }
  virtual bool IsList() const { return false; }
  virtual bool IsPictureList() const { return false; }
  virtual bool IsScrollBar() const { return false; }
  virtual void BakeLayout();
  virtual void SetId(int32_t id) { id_ = id; }
  virtual void SetDraw(bool draw) { draw_ = draw ? 1 : 0; }
  virtual void SetFlipX(bool v) { SetBit(flags_, kFlipX, v); }
  virtual void SetFlipY(bool v) { SetBit(flags_, kFlipY, v); }
  virtual void SetTrans(Vec2 v) { trans_ = v; }
  virtual void SetSize(Vec2 v) { size_ = v; }
  virtual void SetScale(Vec2 v) { scale_ = v; }
  virtual void SetRotateAnchor(Vec2 v) { rotate_anchor_ = v; }
  virtual void SetSucceedWidth(bool v) { SetBit(flags_, kSucceedWidth, v); }
  virtual void SetSucceedHeight(bool v) { SetBit(flags_, kSucceedHeight, v); }
  virtual void SetSucceedSizeScale(Vec2 v) { succeed_size_scale_ = v; }
  virtual void SetSucceedSizeOffset(Vec2 v) { succeed_size_offset_ = v; }
  virtual void SetOverwriteScaleMotion(bool v) { SetBit(flags_, kOverwriteScale, v); }
  virtual void SetOverwriteRotateMotion(bool v) { SetBit(flags_, kOverwriteRotate, v); }
  virtual void SetOverwriteBaseAlphaMotion(bool v) { SetBit(flags_, kOverwriteBaseAlpha, v); }
  virtual void SetOverwriteAlphaMotion(bool v) { SetBit(motion_flags_, kOverwriteAlpha, v); }
  virtual void SetChainMotionDelay(bool v) { SetBit(motion_flags_, kChainDelay, v); }
  virtual void SetStatus(uint32_t v) { status_ = v; }
  virtual void SetEventStatus(uint32_t v) { event_status_ = v; }
  virtual Vec2 GetChildOffset(const BaseControl* child) const;
  virtual Vec2 GetChildAreaSize(const BaseControl* child) const;
  virtual uint32_t PlayMotion(uint32_t slot, uint32_t delay);
  virtual void StopMotion();
  virtual bool IsMotionFinished(bool ignore_slot1, bool loop_counts) const;
  virtual void FinishMotion();

  // Motion slots. SetMotionImage gives the slot its own player over a shared image (the
  // template's; clones share it), bound to this control's channels and stopped. No
  // running program calls it: the screens' scripts have no method that hands a control a
  // motion image (their motions are script motions bound per slot).
  bool SetMotionImage(uint32_t slot, const uint8_t* image, uint64_t size, bool loop);
  void SetMotionCallback(uint32_t slot, MotionCallback callback);
  void ClearMotionSlot(uint32_t slot);
  void SetStartOffset(uint32_t slot, uint32_t frames);
  UiMotionPlayer* player(uint32_t slot) const { return slot < kSlotCount ? players_[slot] : nullptr; }
  // The player of the current motion, or null.
  UiMotionPlayer* current_player() const { return current_motion_ >= 0 ? players_[current_motion_] : nullptr; }
  bool has_callback(uint32_t slot) const { return slot < kSlotCount && bool(callbacks_[slot]); }

  uint32_t PlayMotionRecursive(uint32_t slot, uint32_t delay);
  bool AllMotionsFinished(bool ignore_slot1, bool loop_counts) const;
  void StopMotionRecursive();
  void SetStatusRecursive(uint32_t v);
  void SetEventStatusRecursive(uint32_t v);
  void DisableInput(bool disable);
  bool input_disabled() const { return (motion_flags_ & kInputDisabled) != 0; }
  void RequestHideOnMotionEnd(bool wait_for_tree);

  struct Size {
    Vec2 size;
    bool changed = false;
  };
  Size GetInheritedSize(Vec2 parent_size) const;
  void ApplyInheritedSize();
  BaseControl* GetOwnerList();
  // The parent, else the owner.
  BaseControl* Up() const { return parent() != nullptr ? parent() : owner_; }

  struct Layout {
    Vec2 centre, scale, size;
  };
  Layout ComputeLayoutRect(Vec2 parent_centre, Vec2 parent_size, Vec2 parent_scale, bool mirror_x,
                           bool mirror_y) const;
  Vec2 GetBasePosition() const;

  // Plain members.
  void SetName(const char* name);
  const char* name() const { return name_; }
  uint32_t name_hash() const { return name_hash_; }
  uint32_t type() const { return type_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }
  int32_t id() const { return id_; }
  void SetOwner(BaseControl* owner) { owner_ = owner; }
  BaseControl* owner() const { return owner_; }
  void SetScaleAnchor(Vec2 v) { scale_anchor_ = v; }
  void SetRotate(float v) { rotate_ = v; }
  void SetAlpha(float v) { alpha_ = v; }
  void SetReference(uint32_t h, uint32_t v) { reference_[0] = h, reference_[1] = v; }
  void SetAlign(uint32_t h, uint32_t v) { align_[0] = h, align_[1] = v; }
  void SetKeepRatio(bool v) { SetBit(flags_, kKeepRatio, v); }
  void SetIgnoreParentAlpha(bool v) { SetBit(callback_flags_, kIgnoreParentAlpha, v); }
  void SetSkipMotionEnd(bool v) { SetBit(motion_flags_, kSkipMotionEnd, v); }

  Vec2 trans() const { return trans_; }
  Vec2 size() const { return size_; }
  Vec2 scale() const { return scale_; }
  Vec2 rotate_anchor() const { return rotate_anchor_; }
  // Placement modes (0 horizontal, 1 vertical) until BakeLayout clears them.
  uint32_t reference(uint32_t axis) const { return reference_[axis & 1]; }
  uint32_t align(uint32_t axis) const { return align_[axis & 1]; }
  float alpha() const { return alpha_; }
  float rotate() const { return rotate_; }
  uint8_t draw() const { return draw_; }
  uint8_t flags() const { return flags_; }
  uint8_t motion_flags() const { return motion_flags_; }
  uint8_t callback_flags() const { return callback_flags_; }
  uint32_t status() const { return status_; }
  uint32_t event_status() const { return event_status_; }
  int32_t current_motion() const { return current_motion_; }
  uint32_t base_start_delay() const { return base_start_delay_; }
  uint32_t current_start_delay() const { return current_start_delay_; }
  uint32_t start_offset(uint32_t slot) const { return slot < kSlotCount ? start_offset_[slot] : 0; }
  const MotionResult& base_motion_result() const { return base_motion_result_; }
  const MotionResult& motion_result() const { return motion_result_; }
  MotionResult& motion_result() { return motion_result_; }
  MotionResult& base_motion_result() { return base_motion_result_; }
  float callback_time() const { return callback_time_; }

  Vec2 world_trans() const { return world_trans_; }
  Vec2 world_scale() const { return world_scale_; }
  Vec2 anchor_scale() const { return anchor_scale_; }
  Vec2 parent_scale() const { return parent_scale_; }
  float world_alpha() const { return world_alpha_; }
  float world_rotate() const { return world_rotate_; }
  Rect clip_rect() const { return clip_rect_; }
  uint8_t world_flags() const { return world_flags_; }
  bool visible() const { return (world_flags_ & kVisible) != 0; }
  void SetClipRect(Rect r, bool clipping) {
    clip_rect_ = r;
    SetBit(world_flags_, kClipping, clipping);
  }

  // Runs a control's destructor and returns its memory to its allocator. The destroy
  // observer, when set, is told first (script handles on controls forget theirs).
  static void Destroy(BaseControl* control);
  using DestroyObserver = void (*)(BaseControl* control);
  static void SetDestroyObserver(DestroyObserver observer);

 protected:
  // Clears the computed visibility for the rest of the frame (a scroll bar with nothing
  // to scroll hides itself without touching its draw flag).
  void HideThisFrame() { world_flags_ &= uint8_t(~kVisible); }
  static void SetBit(uint8_t& bits, uint8_t bit, bool on) { bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit); }

 private:
  void BindPlayer(uint32_t slot);
  void RestartPlayer(uint32_t slot);
  float CombinedAlpha() const;
  Vec2 MotionScale() const;
  float MotionRotate() const;
  bool MotionDraw() const;

  uint32_t type_;
  qor::memory::AllocatorBase* allocator_;
  char name_[64] = {};
  uint32_t name_hash_ = 0;
  BaseControl* owner_ = nullptr;
  BaseControl* owner_list_ = nullptr;
  int32_t id_ = -1;
  Vec2 trans_{0, 0};
  Vec2 size_{0, 0};
  Vec2 scale_{1, 1};
  Vec2 scale_anchor_{0, 0};
  float rotate_ = 0;
  Vec2 rotate_anchor_{0, 0};
  float alpha_ = 1.0f;
  uint32_t reference_[2] = {0, 0};
  uint32_t align_[2] = {0, 0};
  Vec2 succeed_size_scale_{1, 1};
  Vec2 succeed_size_offset_{0, 0};
  uint32_t status_ = 0;
  uint32_t event_status_ = 0;
  int32_t current_motion_ = -1;
  uint32_t base_start_delay_ = 0;
  uint32_t current_start_delay_ = 0;
  UiMotionPlayer* players_[kSlotCount] = {};
  uint32_t start_offset_[kSlotCount] = {};
  MotionResult base_motion_result_;
  MotionResult motion_result_;
  MotionCallback callbacks_[kSlotCount];
  float callback_time_ = 0;
  uint8_t flags_ = 0;
  uint8_t motion_flags_ = kOverwriteAlpha;
  uint8_t callback_flags_ = 0;
  uint8_t draw_ = 1;
  Vec2 world_trans_{0, 0};
  Vec2 world_scale_{1, 1};
  Vec2 anchor_scale_{1, 1};
  Vec2 parent_scale_{1, 1};
  float world_alpha_ = 1.0f;
  float world_rotate_ = 0;
  Rect clip_rect_;
  uint8_t world_flags_ = 0;
};

// Type 0: a plain control, the grouping node and the root of every screen.
class NullControl : public BaseControl {
 public:
  explicit NullControl(qor::memory::AllocatorBase* allocator) : BaseControl(0, allocator) {}
  BaseControl* Clone() const override;
};

}  // namespace ext::ui
