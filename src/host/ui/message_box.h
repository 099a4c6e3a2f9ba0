#pragma once
// Modal message boxes with an OK button.
// HOST_MESSAGEBOX=auto records the box and answers OK at once (the default when the
// video driver is dummy or offscreen, or CI is set); HOST_MESSAGEBOX=sdl shows it.
// With HOST_MESSAGEBOX_LOG=file every box is also appended there as a UTF-8 line
// "caption<TAB>text" (line breaks in the text written as \n).
#include <cstdint>
#include <string_view>

#include "host/ui/window.h"

namespace host::ui {

inline constexpr int32_t kMessageBoxOk = 1;

int32_t ShowMessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption);

}  // namespace host::ui
