// "ui_node" methods of buttons.
#include <string>

#include "script/ui/script_ui_node.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/button_control.h"
#include "ui/controls/pad_move_control.h"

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
// A button's enable bit, or a pad-move control's input bit 0.
void SetEnable(ScriptUINode* self, bool on) {
  if (ButtonControl* b = Button(self)) {
    b->SetEnabled(on);
  } else if (auto* pad = dynamic_cast<ext::ui::PadMoveControl*>(self->control())) {
    pad->SetFlagsA(ext::ui::PadMoveControl::kEnabled, on);
  }
}
void SetShortcut(ScriptUINode* self, uint32_t buttons, bool repeat, bool held) {
  if (ButtonControl* b = Button(self)) {
    b->SetShortcutMask(buttons);
    b->SetFlagsA(ButtonControl::kShortcutRepeat, repeat);
    b->SetFlagsA(ButtonControl::kShortcutHeld, held);
  }
}
void SetPointingShortcut(ScriptUINode* self, uint32_t word) {
  if (ButtonControl* b = Button(self)) b->SetPointerShortcutMask(word);
}
void SetDecideButton(ScriptUINode* self, uint32_t buttons) {
  if (ButtonControl* b = Button(self)) b->SetDecideMask(buttons);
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

void SetUpButtonNode(ext::ui::BaseControl* control, UIPlayer* screen) {
  ButtonControl* b = control != nullptr && control->IsButton() ? dynamic_cast<ButtonControl*>(control) : nullptr;
  if (b == nullptr) return;
  // Buttons made after the screen's creation report to it as those of its first tree do.
  b->SetButtonCallback(ext::ui::ButtonCallback(
      [screen](ButtonControl* button, ext::ui::ButtonEvent event, ButtonInput input) {
        screen->OnButtonEvent(button, uint32_t(event), uint32_t(input));
      }));
  const bool own_pad = screen->mode() == UIPlayer::kOwnPad;
  // Option bits 5 (pointer input) and 9 (second direction set); 11 (hit area follows size).
  b->SetFlagsA(ButtonControl::kPointerInput, !own_pad);
  b->SetFlagsB(ButtonControl::kSecondDirections, !own_pad);
  if (!own_pad) b->SetFlagsB(ButtonControl::kHitFollowsSize, true);
  if (control->type() == 19) {
    if (auto* option = dynamic_cast<ext::ui::OptionButtonControl*>(control)) {
      option->SetOptionFlags(ext::ui::OptionButtonControl::kArrowsWhileFocused);
    }
  }
}

void AppendButtonMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_label(const string &in)", asFUNCTION(SetLabel)},
      {"void set_one_touch(bool)", asFUNCTION(SetOneTouch)},
      {"void set_shortcut(uint,bool=false,bool=false)", asFUNCTION(SetShortcut)},
      {"void set_pointing_shortcut(uint)", asFUNCTION(SetPointingShortcut)},
      {"void set_decide_button(uint)", asFUNCTION(SetDecideButton)},
      {"void focus_request()", asFUNCTION(FocusRequest)},
      {"void unfocus_request()", asFUNCTION(UnfocusRequest)},
      {"void set_enable(bool)", asFUNCTION(SetEnable)},
      {"void set_disable_focus(bool)", asFUNCTION(SetDisableFocus)},
      {"void set_next_cursor(uint,ui_node@)", asFUNCTION(SetNextCursor)},
  });
}

}  // namespace app::system
