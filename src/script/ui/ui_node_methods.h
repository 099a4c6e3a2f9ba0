#pragma once
// The methods of "ui_node": declaration and native (object first) per row, in groups.
#include <angelscript.h>

#include <vector>

namespace ext::ui {
class BaseControl;
}

namespace app::system {

class ScriptUINode;
class UIPlayer;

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
void AppendTextureMethods(std::vector<UiNodeMethod>& rows);
void AppendOptionMethods(std::vector<UiNodeMethod>& rows);
void AppendMovieMethods(std::vector<UiNodeMethod>& rows);

// The set-up of a new text node (nothing for other controls): the key-tag filter, style
// "normal", left and middle alignment, every layout bit on (fit, scroll, sized by its
// text), font size 24.
void SetUpTextNode(ext::ui::BaseControl* control);
// A new list: its display count follows its size, no touch input. A new scroll bar:
// hidden when there is nothing to scroll, no touch input.
void SetUpListNode(ext::ui::BaseControl* control);
// A new button reports its events to `screen`; its pointer input, second direction set
// and size-following hit area are on, except pointer and directions for a screen with its
// own pad (mode 2). An option button shows its arrows only while focused.
void SetUpButtonNode(ext::ui::BaseControl* control, UIPlayer* screen);
// A new pad-move control: pointer input and a touch rectangle following its size, except
// pointer input for mode 2; no division by scale.
void SetUpPadMoveNode(ext::ui::BaseControl* control, uint32_t mode);

// The texture window a picture shows around a point at a zoom ("set_uv_from_pos").
void SetUvFromPos(ScriptUINode* self, float x, float y, float z);

}  // namespace app::system
