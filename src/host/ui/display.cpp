#include "host/ui/display.h"

#include <algorithm>

#include "host/ui/ui_state.h"

namespace host::ui {
namespace {

DisplayMode FromSdl(const SDL_DisplayMode& m) {
  DisplayMode d;
  d.width = static_cast<uint32_t>(std::max(0, m.w));
  d.height = static_cast<uint32_t>(std::max(0, m.h));
  d.refresh_numerator = static_cast<uint32_t>(std::max(0, m.refresh_rate));
  d.refresh_denominator = 1;
  return d;
}

}  // namespace

int32_t DisplayCount() {
  const UiState& s = State();
  if (s.fake_modes) return 1;
  return s.video_started ? std::max(0, SDL_GetNumVideoDisplays()) : 0;
}

DisplayMode DesktopMode(int32_t display) {
  const UiState& s = State();
  if (s.fake_modes) return display == 0 && !s.fake_mode_list.empty() ? s.fake_mode_list.front() : DisplayMode{};
  SDL_DisplayMode m;
  if (!s.video_started || SDL_GetDesktopDisplayMode(display, &m) != 0) return {};
  return FromSdl(m);
}

std::vector<DisplayMode> DisplayModes(int32_t display) {
  const UiState& s = State();
  std::vector<DisplayMode> modes;
  if (s.fake_modes) {
    if (display == 0) modes = s.fake_mode_list;
  } else if (s.video_started) {
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(display, i, &m) == 0) modes.push_back(FromSdl(m));
    }
  }
  std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width > b.width;
    if (a.height != b.height) return a.height > b.height;
    return a.refresh_numerator > b.refresh_numerator;
  });
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}

int32_t CaptionHeight(WindowHandle window) {
  if (!IsAlive(window) || (GetStyle(window) & kStylePopup)) return 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) return 0;
  return top;
}

}  // namespace host::ui
