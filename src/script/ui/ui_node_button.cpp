// "ui_node" methods of buttons.
#include <string>

#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/button_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::ButtonControl;
using ext::ui::ButtonInput;

namespace {

ButtonControl* Button(ScriptUINode* node) {
  if (node == nullptr || node->control() == nullptr || !node->control()->IsButton()) return nullptr;
  return dynamic_cast<ButtonControl*>(node->control());
}

// Cut to 31 characters by the button: a display id, not a path.
void SetLabel(ScriptUINode* self, const std::string& label) {
  if (ButtonControl* b = Button(self)) b->SetLabel(label.c_str());
}
void SetOneTouch(ScriptUINode* self, bool on) {
  if (ButtonControl* b = Button(self)) b->SetFlagsA(ButtonControl::kTouchStyle, on);
}
void FocusRequest(ScriptUINode* self) {
  if (ButtonControl* b = Button(self)) b->RequestFocus(ButtonInput::kInternal);
}
void UnfocusRequest(ScriptUINode* self) {
  if (ButtonControl* b = Button(self)) b->RequestUnfocus(ButtonInput::kInternal);
}
void SetEnable(ScriptUINode* self, bool on) {
  if (ButtonControl* b = Button(self)) b->SetEnabled(on);
}
void SetDisableFocus(ScriptUINode* self, bool on) {
  if (ButtonControl* b = Button(self)) b->SetFlagsB(ButtonControl::kDisableFocus, on);
}
// Directions 0-3 (up, down, left, right); another direction has no entry and is ignored.
void SetNextCursor(ScriptUINode* self, uint32_t direction, ScriptUINode* next) {
  ButtonControl* b = Button(self);
  ButtonControl* target = Button(next);
  if (b != nullptr && target != nullptr && direction <= ButtonControl::kRight) b->SetNeighbour(direction, target);
  ReleaseHandle(next);
}

}  // namespace

void AppendButtonMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_label(const string &in)", asFUNCTION(SetLabel)},
      {"void set_one_touch(bool)", asFUNCTION(SetOneTouch)},
      {"void focus_request()", asFUNCTION(FocusRequest)},
      {"void unfocus_request()", asFUNCTION(UnfocusRequest)},
      {"void set_enable(bool)", asFUNCTION(SetEnable)},
      {"void set_disable_focus(bool)", asFUNCTION(SetDisableFocus)},
      {"void set_next_cursor(uint,ui_node@)", asFUNCTION(SetNextCursor)},
  });
}

}  // namespace app::system
