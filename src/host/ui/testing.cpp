#include "host/ui/testing.h"

#include "host/ui/cursor.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/ui_state.h"

namespace host::ui::testing {

void Inject(const Message& message) { host::ui::State().queue.push_back(message); }

void InjectKey(uint16_t make_code, uint16_t flags, uint16_t vkey) {
  Message m;
  m.kind = MsgKind::kRawInput;
  m.key = {make_code, flags, vkey};
  Inject(m);
}

Probe State() {
  const UiState& s = host::ui::State();
  Probe p;
  if (WindowRecord* w = LiveWindow()) {
    p.style = w->style;
    p.frame = FrameRect(w);
  }
  p.clipped = s.clipped;
  p.clip = s.clip;
  p.captured = s.captured;
  p.cursor_count = s.cursor_count;
  p.cursor = s.cursor;
  p.raw_keyboard = s.raw_keyboard;
  p.ime_attached = s.ime_attached;
  p.execution_state = s.execution_state;
  p.queued = s.queue.size();
  p.frames = s.frames;
  p.shown_images = s.shown_images;
  return p;
}

std::vector<ShownMessageBox> MessageBoxes() {
  std::vector<ShownMessageBox> out;
  for (const auto& m : host::ui::State().message_boxes) out.push_back({m.text, m.caption});
  return out;
}

void SetDisplayModes(const std::vector<DisplayMode>& modes) {
  UiState& s = host::ui::State();
  s.fake_modes = !modes.empty();
  s.fake_mode_list = modes;
}

void SetFrameLimit(uint64_t frames) {
  host::ui::State().frame_limit = frames;
  host::ui::State().frames = 0;
}

void LimitClientSize(uint32_t width, uint32_t height) {
  if (WindowRecord* w = LiveWindow()) SDL_SetWindowMaximumSize(w->sdl, static_cast<int>(width), static_cast<int>(height));
}

void Reset() {
  UiState& s = host::ui::State();
  if (WindowRecord* w = LiveWindow()) {
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->alive = false;
  }
  s.current = nullptr;
  s.classes.clear();
  s.queue.clear();
  s.quit_pending = false;
  s.raw_keyboard = false;
  s.ime_attached = true;
  s.composing = false;
  s.sdl_buttons = 0;
  s.clipped = false;
  s.captured = false;
  s.cursor_count = 0;
  s.execution_state = 0;
  s.message_boxes.clear();
  s.fake_modes = false;
  s.fake_mode_list.clear();
  s.frames = 0;
  s.frame_limit = 0;
  s.input_due.clear();
  s.close_due = false;
  RunInputSchedule().Start({});
  s.shown_images = 0;
  PresentMailbox::Instance().Clear();
  if (s.video_started) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace host::ui::testing
