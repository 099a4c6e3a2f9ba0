#pragma once
// Control classes for the tree tests: a logging control, a drawn control, a button and a
// list built on the parts interface, and a control whose Clone fails.
#include <string>
#include <vector>

#include "runtime/name_hash.h"
#include "ui/controls/control_tree.h"

namespace ui_test {

template <typename T>
T* Make(qor::memory::AllocatorBase* a) {
  void* m = a->Allocate(sizeof(T), 0);
  return m != nullptr ? new (m) T(a) : nullptr;
}

template <typename T>
ext::ui::BaseControl* CloneAs(const T& self) {
  void* m = self.allocator()->Allocate(sizeof(T), 0);
  return m != nullptr ? new (m) T(self) : nullptr;
}

// Records its updates and input in a shared log, by name.
class LogControl : public ext::ui::BaseControl {
 public:
  explicit LogControl(qor::memory::AllocatorBase* a) : BaseControl(0, a) {}
  ext::ui::BaseControl* Clone() const override { return CloneAs(*this); }
  void Update(float t) override {
    BaseControl::Update(t);
    if (log != nullptr) log->push_back(std::string("u:") + name());
  }
  void HandleInput(float) override {
    if (log != nullptr) log->push_back(std::string("i:") + name());
  }
  std::vector<std::string>* log = nullptr;
};

class DrawnControl : public ext::ui::BaseControl, public ext::ui::ControlParts {
 public:
  explicit DrawnControl(qor::memory::AllocatorBase* a) : BaseControl(5, a) {}
  ext::ui::BaseControl* Clone() const override { return CloneAs(*this); }
  bool IsDrawControl() const override { return true; }
  uint32_t GetDrawPriorityValue() const override { return priority; }
  void SetDrawPriorityValue(uint32_t v, bool add) override { priority = add ? priority + v : v; }
  uint32_t priority = 0;
};

class ButtonLike : public ext::ui::BaseControl, public ext::ui::ControlParts {
 public:
  explicit ButtonLike(qor::memory::AllocatorBase* a) : BaseControl(1, a) {}
  ext::ui::BaseControl* Clone() const override { return CloneAs(*this); }
  bool IsButton() const override { return true; }
  const char* GetLabel() const override { return label.c_str(); }
  uint32_t GetLabelHash() const override { return qor::util::NameHash(label.c_str()); }
  void SetButtonDrawPriority(uint32_t v) override { priority = v; }
  void SetButtonCallback(const ext::ui::ButtonCallback& cb) override { has_callback = bool(cb); }
  std::string label;
  uint32_t priority = UINT32_MAX;
  bool has_callback = false;
};

class ListLike : public ext::ui::BaseControl, public ext::ui::ControlParts {
 public:
  explicit ListLike(qor::memory::AllocatorBase* a) : BaseControl(12, a) {}
  ~ListLike() override { ext::ui::DestroyChildren(item_template); }
  ext::ui::BaseControl* Clone() const override { return nullptr; }
  bool IsList() const override { return true; }
  ext::ui::BaseControl* GetItemTemplate() const override { return item_template; }
  void SetItemBlockPriority(uint32_t first, uint32_t count) override { block_first = first, block_count = count; }
  uint32_t GetDetachedPartCount() const override { return lever != nullptr ? 1 : 0; }
  ext::ui::BaseControl* GetDetachedPart(uint32_t) const override { return lever; }
  ext::ui::BaseControl* item_template = nullptr;
  ext::ui::BaseControl* lever = nullptr;
  uint32_t block_first = 0, block_count = 0;
};

class NoClone : public ext::ui::BaseControl {
 public:
  explicit NoClone(qor::memory::AllocatorBase* a) : BaseControl(0, a) {}
  ext::ui::BaseControl* Clone() const override { return nullptr; }
};

}  // namespace ui_test
