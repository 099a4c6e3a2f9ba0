#pragma once
// The control factory by type number and the walks over a control tree: search, clone,
// destroy, update, input, draw order and button callbacks. Game thread only.
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "runtime/util/function.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_parts.h"

namespace ext::ui {

class ControlRenderer;
struct UIInputWords;

enum class ControlType : uint32_t {
  kNull = 0,
  kButton = 1,
  kTabButton = 2,
  kToggleButton = 3,
  kTouch = 4,
  kPicture = 5,
  kHorizontalBar = 6,
  kHorizontalBar5 = 7,
  kVerticalBar = 8,
  kVerticalBar5 = 9,
  kWindow4 = 10,
  kWindow9 = 11,
  kList = 12,
  kHugeList = 13,
  kText = 14,
  kScissor = 15,
  kHorizontalScrollBar = 16,
  kVerticalScrollBar = 17,
  kModel = 18,
  kOptionButton = 19,
  kOptionSingleButton = 20,
  kPadMove = 21,
  kMovie = 22,
};
inline constexpr uint32_t kControlTypeCount = 23;

// What a class's constructor takes besides the allocator.
enum class ControlArgs : uint8_t { kNone, kInputWords, kDrawPriority };

struct ControlClassRow {
  const char* name;
  const char* base;
  ControlArgs args;
  // Null until the class is built.
  BaseControl* (*make)(uint32_t draw_priority, ControlRenderer* renderer, const UIInputWords* input_words,
                       qor::memory::AllocatorBase* allocator);
};
const ControlClassRow& ControlClass(uint32_t type);

// A new control of the type from the allocator, or null (type above 22, a class not
// built, or no memory). The caller names it, links it and sets it up.
BaseControl* CreateControl(uint32_t type, uint32_t draw_priority, ControlRenderer* renderer,
                           const UIInputWords* input_words, qor::memory::AllocatorBase* allocator);


// Parents before children, children in order.
template <typename F>
void ForEach(BaseControl* control, F&& f) {
  if (control == nullptr) return;
  f(control);
  for (BaseControl* c = control->first_child(); c != nullptr; c = c->next_sibling()) ForEach(c, f);
}

// Depth first; a control whose id is neither `id` nor -1 is skipped with its sub-tree.
template <typename P>
BaseControl* FindFirst(BaseControl* control, P&& predicate, int32_t id) {
  if (control == nullptr) return nullptr;
  if (control->id() == id) {
    if (predicate(static_cast<const BaseControl*>(control))) return control;
  } else if (control->id() != -1) {
    return nullptr;
  }
  for (BaseControl* c = control->first_child(); c != nullptr; c = c->next_sibling()) {
    if (BaseControl* found = FindFirst(c, predicate, id)) return found;
  }
  return nullptr;
}

BaseControl* FindByType(BaseControl* root, uint32_t type, int32_t id);
BaseControl* FindButtonByLabel(BaseControl* root, const char* label, int32_t id);
BaseControl* FindButtonByLabelHash(BaseControl* root, uint32_t hash, int32_t id);
BaseControl* GetRoot(BaseControl* control);

// Links child as the last child of parent, out of any previous parent first.
void ScriptUIAppendChild(BaseControl* parent, BaseControl* child);
// Destroys the sub-tree depth first and then the control, each unlinked first.
void DestroyChildren(BaseControl* control);
// A copy of the sub-tree (ids set to `id` unless it is -1); null, with nothing left
// behind, when any Clone fails.
BaseControl* CloneTree(const BaseControl* control, int32_t id = -1);

void UpdateTree(BaseControl* root, float frame_time);
void UpdateTree(BaseControl* control, float frame_time, bool force);
// Later siblings and their sub-trees first, then the first child's, then the control.
void DispatchInputTree(BaseControl* control, float frame_time);

// Numbers the drawn controls in tree order from `start`; answers the next number.
uint32_t AssignDrawPriorities(BaseControl* root, uint32_t start, bool number_buttons, bool add);
uint32_t GetDrawPriority(BaseControl* root, bool first);
void SetButtonCallbackRecursive(BaseControl* root, const ButtonCallback& callback);

}  // namespace ext::ui
