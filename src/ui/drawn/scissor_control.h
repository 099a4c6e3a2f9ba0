#pragma once
// A control that draws nothing and clips its descendants (control type 15): its update
// narrows the clip rectangle it inherited to its own unrotated screen rectangle and marks
// the clip active, so nested scissor controls clip to the intersection of all of them.
#include <cstdint>

#include "ui/controls/base_control.h"

namespace ext::ui {

class ScissorControl : public BaseControl {
 public:
  static constexpr uint32_t kClipping = 1u << 0;

  explicit ScissorControl(qor::memory::AllocatorBase* allocator) : BaseControl(15, allocator) {}
  ScissorControl(const ScissorControl& other) = default;

  BaseControl* Clone() const override;
  void Update(float frame_time) override;

  uint32_t scissor_flags() const { return flags_; }
  void set_scissor_flags(uint32_t flags) { flags_ = flags; }

 private:
  uint32_t flags_ = kClipping;
};

}  // namespace ext::ui
