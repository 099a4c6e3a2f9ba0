#pragma once
// The four input captures with which controls keep the pointer or pad input to
// themselves. Game thread only.
namespace ext::ui {

class BaseControl;

extern BaseControl* s_captureControl;  // took the pointer when it was pressed on it
extern BaseControl* s_currentButton;   // the button under the cursor or held pressed
extern BaseControl* s_touchCapture;    // the touch control being dragged
extern BaseControl* s_padMoveCapture;  // the pad-move control holding the pad input

bool IsInputCaptured(bool include_button);
void ReleaseInputCapture(bool include_button);

}  // namespace ext::ui
