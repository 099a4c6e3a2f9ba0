#include "host/ui/cursor.h"

#include "host/ui/ui_state.h"

namespace host::ui {

void ClipCursor(const Rect* screen) {
  UiState& s = State();
  WindowRecord* w = LiveWindow();
  if (!screen) {
    s.clipped = false;
    if (w) SDL_SetWindowMouseRect(w->sdl, nullptr);
    return;
  }
  s.clipped = true;
  s.clip = *screen;
  if (w) {
    // SDL confines in window coordinates.
    const Point origin = ClientToScreen(w, {0, 0});
    const SDL_Rect r{screen->left - origin.x, screen->top - origin.y, screen->width(), screen->height()};
    SDL_SetWindowMouseRect(w->sdl, &r);
  }
}

bool GetClipCursor(Rect* out) {
  const UiState& s = State();
  if (s.clipped && out) *out = s.clip;
  return s.clipped;
}

void Capture(WindowHandle window) {
  if (!IsAlive(window)) return;
  State().captured = true;
  SDL_CaptureMouse(SDL_TRUE);  // unsupported by the headless drivers; the flag still records it
}

void ReleaseCapture() {
  UiState& s = State();
  if (!s.captured) return;
  s.captured = false;
  SDL_CaptureMouse(SDL_FALSE);
}

bool HasCapture() { return State().captured; }

void SetCursorPos(Point screen) {
  UiState& s = State();
  s.cursor = screen;
  if (WindowRecord* w = LiveWindow()) {
    const Point origin = ClientToScreen(w, {0, 0});
    SDL_WarpMouseInWindow(w->sdl, screen.x - origin.x, screen.y - origin.y);
  }
}

Point GetCursorPos() {
  UiState& s = State();
  if (WindowRecord* w = LiveWindow()) return ClientToScreen(w, s.mouse);
  return s.cursor;
}

int32_t ShowCursor(bool show) {
  UiState& s = State();
  s.cursor_count += show ? 1 : -1;
  if (s.video_started) SDL_ShowCursor(s.cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s.cursor_count;
}

}  // namespace host::ui
