#pragma once
// The methods of "ui_node": declaration and native (object first) per row, in groups.
#include <angelscript.h>

#include <vector>

namespace ext::ui {
class BaseControl;
}

namespace app::system {

struct UiNodeMethod {
  const char* declaration;
  AngelScript::asSFuncPtr function;
};

// Every method row, in registration order.
const std::vector<UiNodeMethod>& UiNodeMethods();

// The groups the table is made of.
void AppendTransformMethods(std::vector<UiNodeMethod>& rows);
void AppendMotionMethods(std::vector<UiNodeMethod>& rows);
void AppendTextMethods(std::vector<UiNodeMethod>& rows);
void AppendListMethods(std::vector<UiNodeMethod>& rows);
void AppendButtonMethods(std::vector<UiNodeMethod>& rows);
void AppendPictureMethods(std::vector<UiNodeMethod>& rows);
void AppendPadMoveMethods(std::vector<UiNodeMethod>& rows);

// The set-up of a new text node (nothing for other controls): style "normal", left and
// middle alignment, sized by its text, font size 24.
void SetUpTextNode(ext::ui::BaseControl* control);
// A new list: its display count follows its size, no touch input. A new scroll bar:
// hidden when there is nothing to scroll, no touch input.
void SetUpListNode(ext::ui::BaseControl* control);

}  // namespace app::system
