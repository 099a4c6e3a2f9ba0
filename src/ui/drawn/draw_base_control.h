#pragma once
// The base of the controls that draw themselves through a control renderer: a draw
// priority (lower draws first) and the links of the renderer's draw list, which holds a
// control only while it is visible.
#include <cstdint>
#include <new>

#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"
#include "ui/drawn/control_renderer.h"

namespace ext::ui {

class DrawBaseControl : public BaseControl, public ControlParts {
 public:
  DrawBaseControl(uint32_t type, ControlRenderer* renderer, uint32_t draw_priority,
                  qor::memory::AllocatorBase* allocator);
  // Renderer and priority copied; a copy joins the draw list by its own first update.
  DrawBaseControl(const DrawBaseControl& other);
  // Does not unregister: every subclass destructor unregisters first.
  ~DrawBaseControl() override = default;

  bool IsDrawControl() const override { return true; }
  // Queues this frame's drawing into the renderer (called by ControlRenderer::BeginFrame).
  virtual void Draw() = 0;

  void Register();
  void Unregister();
  // priority := value, or += value when relative; a listed control moves to its new place.
  void SetDrawPriority(int32_t value, bool relative);

  // The tree walks' view of the priority.
  uint32_t GetDrawPriorityValue() const override { return draw_priority_; }
  void SetDrawPriorityValue(uint32_t value, bool add) override { SetDrawPriority(int32_t(value), add); }

  ControlRenderer* renderer() const { return renderer_; }
  uint32_t draw_priority() const { return draw_priority_; }
  bool registered() const { return registered_ != 0; }
  DrawBaseControl* previous() const { return previous_; }
  DrawBaseControl* next() const { return next_; }

 protected:
  // The scissor rectangle to hand to the renderer: the control's clip rectangle while it
  // clips, else null. Kept in the control so that it outlives the replay.
  const ScissorRect* ClipScissor();

 private:
  friend class ControlRenderer;

  ControlRenderer* renderer_;
  uint32_t draw_priority_;
  uint8_t registered_ = 0;
  DrawBaseControl* previous_ = nullptr;
  DrawBaseControl* next_ = nullptr;
  ScissorRect scissor_;
};

// Allocates a control of class T from the allocator and constructs it; null without memory.
template <typename T, typename... Args>
T* NewControl(qor::memory::AllocatorBase* allocator, Args&&... args) {
  if (allocator == nullptr) return nullptr;
  void* m = allocator->Allocate(sizeof(T), qor::util::AllocationAlignment<T>());
  return m != nullptr ? new (m) T(static_cast<Args&&>(args)...) : nullptr;
}

}  // namespace ext::ui
