#pragma once
// Pad navigation between the buttons of a screen: each button gets its four neighbours
// from the buttons' laid-out centres, rows and columns close into rings, and, when nothing
// has the cursor yet, the top-left-most button is asked to take it. Run once after a
// screen's tree is built; game thread.
#include <cstdint>

namespace ext::ui {

class BaseControl;

// At most this many buttons are collected per run; further buttons keep empty links.
inline constexpr uint32_t kMaxCursorLinkButtons = 100;

// Nothing unless the root's id is -1 or 0. With keep_focus no first focus is chosen.
void BuildCursorLinks(BaseControl* root, bool keep_focus);

}  // namespace ext::ui
