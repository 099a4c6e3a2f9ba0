#include "ui/controls/control_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ui/controls/control_classes.h"
#include "ui/controls/input_capture.h"
#include "ui/drawn/drawn_classes.h"

namespace ext::ui {
namespace {

BaseControl* MakeNull(uint32_t, ControlRenderer*, const UIInputWords*, qor::memory::AllocatorBase* allocator) {
  void* m = allocator->Allocate(sizeof(NullControl), qor::util::AllocationAlignment<NullControl>());
  return m != nullptr ? new (m) NullControl(allocator) : nullptr;
}

constexpr ControlArgs kNone = ControlArgs::kNone, kInput = ControlArgs::kInputWords,
                      kDraw = ControlArgs::kDrawPriority;

// The class of each type number; rows without a constructor are filled in by the folders
// that build those classes.
const ControlClassRow kClasses[kControlTypeCount] = {
    {"NullControl", "BaseControl", kNone, &MakeNull},
    {"ButtonControl", "BaseControl", kInput, &MakeButtonControl},
    {"TabButtonControl", "ButtonControl", kInput, &MakeTabButtonControl},
    {"ToggleButtonControl", "ButtonControl", kInput, &MakeToggleButtonControl},
    {"TouchControl", "BaseControl", kNone, &MakeTouchControl},
    {"PictureControl", "DrawBaseControl", kDraw, &MakePictureControl},
    {"HorizontalBarControl", "PictureListControl", kDraw, &MakeHorizontalBarControl},
    {"HorizontalBar5Control", "PictureListControl", kDraw, &MakeHorizontalBar5Control},
    {"VerticalBarControl", "PictureListControl", kDraw, &MakeVerticalBarControl},
    {"VerticalBar5Control", "PictureListControl", kDraw, &MakeVerticalBar5Control},
    {"Window4Control", "PictureListControl", kDraw, &MakeWindow4Control},
    {"Window9Control", "PictureListControl", kDraw, &MakeWindow9Control},
    {"ListControl", "BaseControl", kInput, &MakeListControl},
    {"HugeListControl", "ListControl", kInput, &MakeHugeListControl},
    {"TextControl", "DrawBaseControl", kDraw, &MakeTextControl},
    {"ScissorControl", "BaseControl", kNone, &MakeScissorControl},
    {"HorizontalScrollBarControl", "ScrollBarControl", kNone, &MakeHorizontalScrollBarControl},
    {"VerticalScrollBarControl", "ScrollBarControl", kNone, &MakeVerticalScrollBarControl},
    {"ModelControl", "DrawBaseControl", kDraw, &MakeModelControl},
    {"OptionButtonControl", "ButtonControl", kInput, &MakeOptionButtonControl},
    {"OptionSingleButtonControl", "ButtonControl", kInput, &MakeOptionSingleButtonControl},
    {"PadMoveControl", "BaseControl", kInput, &MakePadMoveControl},
    {"MovieControl", "DrawBaseControl", kDraw, &MakeMovieControl},
};

ControlParts* Parts(BaseControl* c) { return dynamic_cast<ControlParts*>(c); }

bool HasPriority(BaseControl* c) { return c->IsDrawControl() || c->IsPictureList(); }

}  // namespace

BaseControl* s_captureControl = nullptr;
BaseControl* s_currentButton = nullptr;
BaseControl* s_touchCapture = nullptr;
BaseControl* s_padMoveCapture = nullptr;

bool IsInputCaptured(bool include_button) {
  return s_captureControl != nullptr || s_touchCapture != nullptr || s_padMoveCapture != nullptr ||
         (include_button && s_currentButton != nullptr);
}

void ReleaseInputCapture(bool include_button) {
  s_captureControl = s_touchCapture = s_padMoveCapture = nullptr;
  if (include_button) s_currentButton = nullptr;
}

const ControlClassRow& ControlClass(uint32_t type) { return kClasses[std::min(type, kControlTypeCount - 1)]; }

BaseControl* CreateControl(uint32_t type, uint32_t draw_priority, ControlRenderer* renderer,
                           const UIInputWords* input_words, qor::memory::AllocatorBase* allocator) {
  if (type >= kControlTypeCount || allocator == nullptr || kClasses[type].make == nullptr) return nullptr;
  const ControlClassRow& row = kClasses[type];
  return row.make(row.args == kDraw ? draw_priority : 0, row.args == kDraw ? renderer : nullptr,
                  row.args == kInput ? input_words : nullptr, allocator);
}

BaseControl* FindByType(BaseControl* root, uint32_t type, int32_t id) {
  return FindFirst(root, [type](const BaseControl* c) { return c->type() == type; }, id);
}

BaseControl* FindButtonByLabel(BaseControl* root, const char* label, int32_t id) {
  return FindFirst(
      root,
      [label](const BaseControl* c) {
        if (!c->IsButton()) return false;
        const auto* parts = dynamic_cast<const ControlParts*>(c);
        const char* own = parts != nullptr ? parts->GetLabel() : nullptr;
        return own != nullptr && label != nullptr && std::strcmp(own, label) == 0;
      },
      id);
}

BaseControl* FindButtonByLabelHash(BaseControl* root, uint32_t hash, int32_t id) {
  return FindFirst(
      root,
      [hash](const BaseControl* c) {
        const auto* parts = dynamic_cast<const ControlParts*>(c);
        return c->IsButton() && parts != nullptr && parts->GetLabelHash() == hash;
      },
      id);
}

BaseControl* GetRoot(BaseControl* control) {
  if (control == nullptr) return nullptr;
  while (BaseControl* up = control->Up()) control = up;
  return control;
}

void ScriptUIAppendChild(BaseControl* parent, BaseControl* child) {
  if (child != nullptr) child->SetParent(parent);
}

void DestroyChildren(BaseControl* control) {
  if (control == nullptr) return;
  while (BaseControl* c = control->first_child()) DestroyChildren(c);
  control->Unlink();
  BaseControl::Destroy(control);
}

BaseControl* CloneTree(const BaseControl* control, int32_t id) {
  if (control == nullptr) return nullptr;
  BaseControl* copy = control->Clone();
  if (copy == nullptr) return nullptr;
  if (id != -1) copy->SetId(id);
  for (const BaseControl* c = control->first_child(); c != nullptr; c = c->next_sibling()) {
    BaseControl* child = CloneTree(c, id);
    if (child == nullptr) {
      DestroyChildren(copy);
      return nullptr;
    }
    ScriptUIAppendChild(copy, child);
  }
  return copy;
}

void UpdateTree(BaseControl* root, float frame_time) { UpdateTree(root, frame_time, false); }

void UpdateTree(BaseControl* control, float frame_time, bool force) {
  control->Update(frame_time);
  const bool visible = control->visible();
  if (!visible) {
    const UiMotionPlayer* p = control->current_player();
    if (p != nullptr && p->HasTrack(1, 0, 0)) force = true;
  }
  for (BaseControl* c = control->first_child(); c != nullptr; c = c->next_sibling()) {
    if (visible || c->visible() || (force && c->draw() == 1)) UpdateTree(c, frame_time, force);
  }
  control->PostUpdate(frame_time);
}

void DispatchInputTree(BaseControl* control, float frame_time) {
  // Later siblings first: the run of siblings is taken in blocks, the block after this
  // one dispatched before this one's members in reverse, without one recursion per sibling.
  BaseControl* run[64];
  uint32_t n = 0;
  BaseControl* next = control;
  for (; next != nullptr && n < 64; next = next->next_sibling()) run[n++] = next;
  if (next != nullptr) DispatchInputTree(next, frame_time);
  while (n != 0) {
    BaseControl* c = run[--n];
    if (c->input_disabled()) continue;
    if (BaseControl* first = c->first_child()) DispatchInputTree(first, frame_time);
    c->HandleInput(frame_time);
  }
}

uint32_t AssignDrawPriorities(BaseControl* root, uint32_t start, bool number_buttons, bool add) {
  if (root == nullptr) return start;
  uint32_t counter = start;
  ControlParts* parts = Parts(root);
  if (HasPriority(root)) {
    if (parts != nullptr) parts->SetDrawPriorityValue(counter, add);
    ++counter;
  } else if (number_buttons && root->IsButton() && parts != nullptr) {
    parts->SetButtonDrawPriority(counter);
  }
  uint32_t template_count = 0;
  const bool list = root->IsList() && parts != nullptr;
  if (list) {
    const uint32_t before = counter;
    counter = AssignDrawPriorities(parts->GetItemTemplate(), counter, number_buttons, add);
    template_count = counter - before;
  }
  for (BaseControl* c = root->first_child(); c != nullptr; c = c->next_sibling()) {
    counter = AssignDrawPriorities(c, counter, number_buttons, add);
  }
  if (parts != nullptr) {
    for (uint32_t i = 0; i < parts->GetDetachedPartCount(); ++i) {
      counter = AssignDrawPriorities(parts->GetDetachedPart(i), counter, number_buttons, add);
    }
  }
  if (list && number_buttons) {
    parts->SetItemBlockPriority(counter, template_count);
    counter += template_count;
  }
  return counter;
}

namespace {

// First (depth first, detached parts after the children) or lowest priority; UINT32_MAX
// when none.
uint32_t PriorityWalk(BaseControl* c, bool first) {
  if (c == nullptr) return UINT32_MAX;
  ControlParts* parts = Parts(c);
  uint32_t best = UINT32_MAX;
  if (HasPriority(c) && parts != nullptr) {
    best = parts->GetDrawPriorityValue();
    if (first) return best;
  }
  auto visit = [&](BaseControl* child) {
    const uint32_t v = PriorityWalk(child, first);
    if (v == UINT32_MAX) return false;
    best = first ? v : std::min(best, v);
    return first;
  };
  for (BaseControl* ch = c->first_child(); ch != nullptr; ch = ch->next_sibling()) {
    if (visit(ch)) return best;
  }
  if (parts != nullptr) {
    for (uint32_t i = 0; i < parts->GetDetachedPartCount(); ++i) {
      if (visit(parts->GetDetachedPart(i))) return best;
    }
  }
  return best;
}

}  // namespace

uint32_t GetDrawPriority(BaseControl* root, bool first) { return PriorityWalk(root, first); }

void SetButtonCallbackRecursive(BaseControl* root, const ButtonCallback& callback) {
  ForEach(root, [&callback](BaseControl* c) {
    ControlParts* parts = Parts(c);
    if (parts == nullptr) return;
    if (c->IsButton()) parts->SetButtonCallback(callback);
    if (c->IsList()) SetButtonCallbackRecursive(parts->GetItemTemplate(), callback);
  });
}

}  // namespace ext::ui
