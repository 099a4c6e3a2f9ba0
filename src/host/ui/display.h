#pragma once
// Display facts: the desktop mode, the display modes, the caption height.
#include <cstdint>
#include <vector>

#include "host/ui/window.h"

namespace host::ui {

struct DisplayMode {
  uint32_t width = 0, height = 0;
  uint32_t refresh_numerator = 0, refresh_denominator = 1;  // 0/1 when unknown
  bool operator==(const DisplayMode&) const = default;
};

int32_t DisplayCount();
// The desktop's mode of a display; all zero when it cannot be read.
DisplayMode DesktopMode(int32_t display);
// The display's modes, largest first, each size and refresh rate once.
std::vector<DisplayMode> DisplayModes(int32_t display);
// Height of the window system's caption over a framed window (0 without one).
int32_t CaptionHeight(WindowHandle window);

}  // namespace host::ui
