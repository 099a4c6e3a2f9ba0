#pragma once
// Cursor confinement, mouse capture, cursor position and visibility.
#include <cstdint>

#include "host/ui/window.h"

namespace host::ui {

// Confines the cursor to a rectangle in screen coordinates; null frees it.
void ClipCursor(const Rect* screen);
// The current confinement; false when the cursor is free.
bool GetClipCursor(Rect* out);

void Capture(WindowHandle window);
void ReleaseCapture();
bool HasCapture();

// Moves the cursor to a point in screen coordinates.
void SetCursorPos(Point screen);
Point GetCursorPos();

// Display counter: showing adds 1, hiding takes 1; the cursor shows while the counter
// is 0 or more. Returns the new counter.
int32_t ShowCursor(bool show);

}  // namespace host::ui
