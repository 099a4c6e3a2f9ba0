#pragma once
// State shared by the window, cursor, message-box and test-seam sources of host_ui.
// Main thread only.
#include <SDL.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/display.h"
#include "host/ui/input_script.h"
#include "host/ui/window.h"

namespace host::ui {

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  std::u16string title;
  uint32_t style = 0;
  WindowProc proc = nullptr;
  IconHandle icon = nullptr;
  bool alive = false;
  bool shown = false;
  bool focused = false;
  bool minimized = false;
};

struct MessageBoxRecord {
  std::u16string text;
  std::u16string caption;
};

struct UiState {
  bool video_started = false;
  std::vector<WindowClassDesc> classes;
  // Every window made so far, so old handles stay comparable; at most one is alive.
  std::vector<std::unique_ptr<WindowRecord>> windows;
  WindowRecord* current = nullptr;

  std::deque<Message> queue;
  bool quit_pending = false;
  int32_t quit_code = 0;

  bool raw_keyboard = false;
  bool ime_attached = true;
  bool composing = false;
  uint32_t sdl_buttons = 0;  // SDL button mask as the events report it
  Point mouse;               // last client position seen
  int desktop_w = 0, desktop_h = 0;

  bool clipped = false;
  Rect clip;
  bool captured = false;
  int32_t cursor_count = 0;
  Point cursor;  // last position set or seen, screen coordinates

  uint32_t execution_state = 0;
  bool fake_modes = false;
  std::vector<DisplayMode> fake_mode_list;

  uint64_t frames = 0;       // pumps that emptied the queue
  uint64_t frame_limit = 0;  // HOST_FRAMES: ask to close after this many (0 = never)
  std::vector<ScriptedKey> input_due;  // the scripted events of this pump (RunInputSchedule)
  bool close_due = false;  // the input script's close fell due in this pump
  uint64_t shown_images = 0;
  std::vector<MessageBoxRecord> message_boxes;
};

UiState& State();
// The live window, or null.
WindowRecord* LiveWindow();
bool EnsureVideo();

}  // namespace host::ui
