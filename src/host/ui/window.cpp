#include "host/ui/window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "host/os/text.h"
#include "host/ui/input_script.h"
#include "host/ui/key_records.h"
#include "host/ui/keyboard_layout.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/ui_state.h"

namespace host::ui {

struct Icon {
  uint32_t id;
};

namespace {

constexpr Icon kDefaultIcon{32512};

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Borders BordersOf(const WindowRecord* w) {
  Borders b;
  if (!w || !w->sdl || (w->style & kStylePopup)) return b;
  // Fails (and leaves zeros) where no window manager draws a frame.
  if (SDL_GetWindowBordersSize(w->sdl, &b.top, &b.left, &b.bottom, &b.right) != 0) b = {};
  return b;
}

bool Valid(WindowHandle w) { return w && w->alive && w == State().current; }

uint32_t KeyStateBits(uint32_t sdl_buttons) {
  uint32_t bits = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) bits |= kKeyStateLeft;
  if (sdl_buttons & SDL_BUTTON_RMASK) bits |= kKeyStateRight;
  if (sdl_buttons & SDL_BUTTON_MMASK) bits |= kKeyStateMiddle;
  if (sdl_buttons & SDL_BUTTON_X1MASK) bits |= kKeyStateX1;
  if (sdl_buttons & SDL_BUTTON_X2MASK) bits |= kKeyStateX2;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) bits |= kKeyStateShift;
  if (mod & KMOD_CTRL) bits |= kKeyStateControl;
  return bits;
}

void Push(MsgKind kind, uint64_t w = 0, int64_t l = 0) {
  Message m;
  m.kind = kind;
  m.w = w;
  m.l = l;
  State().queue.push_back(m);
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  UiState& s = State();
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  const uint32_t mask = SDL_BUTTON(e.button);
  s.sdl_buttons = down ? (s.sdl_buttons | mask) : (s.sdl_buttons & ~mask);
  s.mouse = {e.x, e.y};
  MsgKind kind;
  int32_t high = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT: kind = down ? MsgKind::kLButtonDown : MsgKind::kLButtonUp; break;
    case SDL_BUTTON_RIGHT: kind = down ? MsgKind::kRButtonDown : MsgKind::kRButtonUp; break;
    case SDL_BUTTON_MIDDLE: kind = down ? MsgKind::kMButtonDown : MsgKind::kMButtonUp; break;
    case SDL_BUTTON_X1: kind = down ? MsgKind::kXButtonDown : MsgKind::kXButtonUp, high = 1; break;
    case SDL_BUTTON_X2: kind = down ? MsgKind::kXButtonDown : MsgKind::kXButtonUp, high = 2; break;
    default: return;
  }
  Push(kind, PackWord(KeyStateBits(s.sdl_buttons), high), PackPoint(e.x, e.y));
}

void TranslateWheel(const SDL_MouseWheelEvent& e) {
  UiState& s = State();
  float notches = e.preciseY != 0.0f ? e.preciseY : static_cast<float>(e.y);
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  const long delta = std::clamp(std::lround(notches * static_cast<float>(kWheelDelta)), -32768L, 32767L);
  if (delta == 0) return;
  Point screen = s.mouse;
  if (s.current) screen = ClientToScreen(s.current, s.mouse);
  Push(MsgKind::kMouseWheel, PackWord(KeyStateBits(s.sdl_buttons), static_cast<int32_t>(delta)),
       PackPoint(screen.x, screen.y));
}

void TranslateKey(const SDL_KeyboardEvent& e) {
  if (!State().raw_keyboard) return;
  RawKeyRecord records[2];
  const int n = KeyRecordsForScancode(e.keysym.scancode, e.type == SDL_KEYDOWN, (e.keysym.mod & KMOD_NUM) != 0,
                                      ActiveKeyboardLayout(), records);
  for (int i = 0; i < n; ++i) {
    Message m;
    m.kind = MsgKind::kRawInput;
    m.key = records[i];
    State().queue.push_back(m);
  }
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  UiState& s = State();
  WindowRecord* w = s.current;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Push(MsgKind::kClose); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (w) w->focused = true;
      Push(MsgKind::kSetFocus);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (w) w->focused = false;
      Push(MsgKind::kKillFocus);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: Push(MsgKind::kSize, 0, PackPoint(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_MOVED: Push(MsgKind::kMove, 0, PackPoint(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (w) w->minimized = true;
      Push(MsgKind::kSize, 1, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (w) w->minimized = false;
      if (w && w->sdl) {
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        Push(MsgKind::kSize, 0, PackPoint(cw, ch));
      }
      break;
    default: break;
  }
}

void TranslateEvent(const SDL_Event& e) {
  UiState& s = State();
  switch (e.type) {
    case SDL_QUIT: Push(MsgKind::kClose); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_DISPLAYEVENT: Push(MsgKind::kDisplayChange); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_TEXTEDITING:
      if (!s.ime_attached) break;
      if (e.edit.text[0] != '\0' && !s.composing) {
        s.composing = true;
        Push(MsgKind::kImeStart);
      } else if (e.edit.text[0] == '\0' && s.composing) {
        s.composing = false;
        Push(MsgKind::kImeEnd);
      }
      break;
    case SDL_TEXTINPUT:
      if (s.composing) {
        s.composing = false;
        Push(MsgKind::kImeEnd);
      }
      break;
    case SDL_MOUSEMOTION:
      s.sdl_buttons = e.motion.state;
      s.mouse = {e.motion.x, e.motion.y};
      Push(MsgKind::kMouseMove, KeyStateBits(s.sdl_buttons), PackPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
    // Game controllers also arrive as joysticks, so the joystick events alone
    // report every arrival and removal once.
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: Push(MsgKind::kDeviceChange); break;
    default: break;
  }
}

// Shows the newest presented image, scaled to the client area.
void ShowPresented() {
  WindowRecord* w = LiveWindow();
  if (!w) return;
  PresentedImage image;
  if (!PresentMailbox::Instance().Take(&image) || image.width == 0 || image.height == 0) return;
  SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
  if (!target) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                         32, static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (!source) return;
  if (SDL_BlitScaled(source, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(w->sdl) == 0) {
    ++State().shown_images;
  }
  SDL_FreeSurface(source);
}

void PollSdl() {
  UiState& s = State();
  if (!s.video_started) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) TranslateEvent(e);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    if (s.desktop_w != 0 && (mode.w != s.desktop_w || mode.h != s.desktop_h)) Push(MsgKind::kDisplayChange);
    s.desktop_w = mode.w;
    s.desktop_h = mode.h;
  }
  ShowPresented();
}

}  // namespace

UiState& State() {
  static UiState state;
  return state;
}

WindowRecord* LiveWindow() {
  WindowRecord* w = State().current;
  return w && w->alive ? w : nullptr;
}

bool EnsureVideo() {
  UiState& s = State();
  if (s.video_started) return true;
  // The game handles its own termination; SDL must not take SIGINT or SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  s.video_started = true;
  return true;
}

// HOST_FRAMES, read with the input script: a count of frames in decimal digits (0 or
// empty: no cap). Anything else fails the start with the value named, rather than
// running without the cap the caller asked for.
static bool ReadFrameLimitSetting() {
  const char* frames = std::getenv("HOST_FRAMES");
  if (frames == nullptr || *frames == '\0') return true;
  uint64_t value = 0;
  const std::string_view text(frames);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size() || text.front() < '0' || text.front() > '9') {
    std::fprintf(stderr, "HOST_FRAMES: \"%s\" is not a frame count (decimal digits, 0 for no cap)\n", frames);
    return false;
  }
  State().frame_limit = value;
  return true;
}

// HOST_INPUT_SCRIPT, read when a run registers its first window class; a bad script
// fails the start.
static bool ReadInputScriptSetting() {
  std::vector<ScriptSection> sections;
  RunInputSchedule().Start({});
  const char* script = std::getenv("HOST_INPUT_SCRIPT");
  if (script == nullptr || *script == '\0') return true;
  std::string error;
  if (LoadInputScript(script, &sections, &error)) {
    RunInputSchedule().Start(std::move(sections));
    return true;
  }
  std::fprintf(stderr, "HOST_INPUT_SCRIPT: %s\n", error.c_str());
  return false;
}

// The scripted key events due at this pump count, as SDL key events; a scripted close
// due by now is kept for the end of the pump.
static void SendScriptedKeys() {
  UiState& s = State();
  s.input_due.clear();
  if (RunInputSchedule().Due(s.frames, &s.input_due)) s.close_due = true;
  for (const ScriptedKey& key : s.input_due) {
    SDL_Event e{};
    e.type = key.down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = key.down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(SdlScancodeForScanCode(key.scan));
    SDL_PushEvent(&e);
  }
}

IconHandle LoadAppIcon(uint32_t) { return nullptr; }  // the program carries no icon resources
IconHandle DefaultAppIcon() { return &kDefaultIcon; }

bool RegisterWindowClass(const WindowClassDesc& desc) {
  UiState& s = State();
  if (desc.name.empty() || !desc.proc) return false;
  for (const auto& c : s.classes) {
    if (c.name == desc.name) return false;
  }
  if (!EnsureVideo()) return false;
  if (s.classes.empty() && (!ReadFrameLimitSetting() || !ReadInputScriptSetting())) return false;
  s.classes.push_back(desc);
  return true;
}

void UnregisterWindowClass(std::u16string_view name) {
  auto& classes = State().classes;
  classes.erase(std::remove_if(classes.begin(), classes.end(), [&](const auto& c) { return c.name == name; }),
                classes.end());
}

WindowHandle CreateWindow(std::u16string_view class_name, std::u16string_view title, uint32_t style, int32_t x,
                          int32_t y, int32_t width, int32_t height) {
  UiState& s = State();
  if (LiveWindow() || !s.video_started) return nullptr;
  const WindowClassDesc* cls = nullptr;
  for (const auto& c : s.classes) {
    if (c.name == class_name) cls = &c;
  }
  if (!cls || width <= 0 || height <= 0) return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style & kStylePopup) flags |= SDL_WINDOW_BORDERLESS;
  const int px = x == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : x;
  const int py = y == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : y;
  const std::string utf8 = host::os::Utf16ToUtf8(title);
  SDL_Window* sdl = SDL_CreateWindow(utf8.c_str(), px, py, width, height, flags);
  if (!sdl) return nullptr;
  auto rec = std::make_unique<WindowRecord>();
  rec->sdl = sdl;
  rec->title = std::u16string(title);
  rec->style = style;
  rec->proc = cls->proc;
  rec->icon = cls->icon ? cls->icon : DefaultAppIcon();
  rec->alive = true;
  s.current = rec.get();
  s.windows.push_back(std::move(rec));
  s.sdl_buttons = 0;
  s.composing = false;
  return s.current;
}

void DestroyWindow(WindowHandle window) {
  if (!Valid(window)) return;
  Message m;
  m.kind = MsgKind::kDestroy;
  window->proc(window, m);
  if (window->sdl) SDL_DestroyWindow(window->sdl);
  window->sdl = nullptr;
  window->alive = false;
  window->shown = false;
  UiState& s = State();
  s.captured = false;
  s.clipped = false;
}

bool IsAlive(WindowHandle window) { return Valid(window); }

bool IsMinimized(WindowHandle window) {
  if (!Valid(window)) return false;
  return window->minimized || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
}

bool IsForeground(WindowHandle window) {
  // Focus follows the focus events; drivers without them (dummy, offscreen) leave a
  // shown window in the foreground until a focus-lost message says otherwise.
  return Valid(window) && window->shown && window->focused && !IsMinimized(window);
}

void Show(WindowHandle window, ShowCmd cmd) {
  if (!Valid(window)) return;
  switch (cmd) {
    case ShowCmd::kDefault:
    case ShowCmd::kRestore:
      SDL_ShowWindow(window->sdl);
      if (IsMinimized(window)) SDL_RestoreWindow(window->sdl);
      if (!window->shown) window->focused = true;
      window->shown = true;
      window->minimized = false;
      break;
    case ShowCmd::kMinimize:
      SDL_MinimizeWindow(window->sdl);
      window->minimized = true;
      break;
    case ShowCmd::kHide:
      SDL_HideWindow(window->sdl);
      window->shown = false;
      break;
  }
}

std::u16string Title(WindowHandle window) { return window ? window->title : std::u16string(); }
IconHandle WindowIcon(WindowHandle window) { return window ? window->icon : nullptr; }

uint32_t GetStyle(WindowHandle window) { return Valid(window) ? window->style : 0; }

void SetStyle(WindowHandle window, uint32_t style) {
  if (!Valid(window)) return;
  window->style = style;
  SDL_SetWindowBordered(window->sdl, (style & kStylePopup) ? SDL_FALSE : SDL_TRUE);
}

void SetFramePos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  if (!Valid(window)) return;
  const Borders b = BordersOf(window);
  if (!(flags & kPosNoSize)) {
    const int cw = std::max(1, width - b.left - b.right);
    const int ch = std::max(1, height - b.top - b.bottom);
    SDL_SetWindowSize(window->sdl, cw, ch);
  }
  if (!(flags & kPosNoMove)) SDL_SetWindowPosition(window->sdl, x + b.left, y + b.top);
}

Rect FrameRect(WindowHandle window) {
  if (!Valid(window)) return {};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  SDL_GetWindowSize(window->sdl, &w, &h);
  const Borders b = BordersOf(window);
  return {x - b.left, y - b.top, x + w + b.right, y + h + b.bottom};
}

Size ClientSize(WindowHandle window) {
  if (!Valid(window)) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

Point ClientToScreen(WindowHandle window, Point client) {
  if (!Valid(window)) return client;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  return {client.x + x, client.y + y};
}

Size OuterSizeForClient(WindowHandle window, uint32_t style, uint32_t width, uint32_t height) {
  if (style & kStylePopup || !Valid(window)) return {width, height};
  const Borders b = BordersOf(window);
  return {width + b.left + b.right, height + b.top + b.bottom};
}

Placement GetPlacement(WindowHandle window) {
  Placement p;
  if (!Valid(window)) return p;
  p.normal = FrameRect(window);
  p.minimized = IsMinimized(window);
  return p;
}

void SetPlacement(WindowHandle window, const Placement& placement) {
  if (!Valid(window)) return;
  const Rect& r = placement.normal;
  SetFramePos(window, r.left, r.top, r.width(), r.height(), kPosNoZOrder);
  if (placement.minimized) Show(window, ShowCmd::kMinimize);
}

Rect MonitorRect(WindowHandle window, MonitorPick pick) {
  int display = 0;
  if (pick == MonitorPick::kNearest && Valid(window)) {
    display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0) display = 0;
  }
  SDL_Rect r;
  if (!State().video_started || SDL_GetDisplayBounds(display, &r) != 0) return {};
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

bool PeekAndRemove(Message* out) {
  UiState& s = State();
  SendScriptedKeys();
  PollSdl();
  if (!s.queue.empty()) {
    *out = s.queue.front();
    s.queue.pop_front();
    return true;
  }
  if (s.quit_pending) {
    s.quit_pending = false;
    *out = Message{};
    out->kind = MsgKind::kQuit;
    out->w = static_cast<uint32_t>(s.quit_code);
    return true;
  }
  // An empty queue ends one pump, i.e. one frame of the main loop. The frame cap and the
  // input script's close ask the window to close alike.
  const bool scripted_close = std::exchange(s.close_due, false);
  if ((++s.frames == s.frame_limit || scripted_close) && LiveWindow()) {
    *out = Message{};
    out->kind = MsgKind::kClose;
    return true;
  }
  return false;
}

void Translate(const Message&) {}  // key records need no character messages

int64_t Dispatch(const Message& message) {
  WindowRecord* w = LiveWindow();
  if (message.kind == MsgKind::kQuit || !w) return 0;
  return w->proc(w, message);
}

int64_t DefaultHandling(WindowHandle window, const Message& message) {
  if (!Valid(window)) return 0;
  switch (message.kind) {
    case MsgKind::kClose: DestroyWindow(window); break;
    case MsgKind::kSysCommand:
      switch (message.w & 0xFFF0) {
        case kSysCommandMinimize: Show(window, ShowCmd::kMinimize); break;
        case kSysCommandRestore: Show(window, ShowCmd::kRestore); break;
        case kSysCommandClose: PostMessage(Message{MsgKind::kClose, 0, 0, {}}); break;
        default: break;
      }
      break;
    default: break;
  }
  return 0;
}

void PostMessage(const Message& message) { State().queue.push_back(message); }

void PostQuit(int32_t exit_code) {
  UiState& s = State();
  s.quit_pending = true;
  s.quit_code = exit_code;
}

bool RegisterRawKeyboard(WindowHandle window) {
  if (!Valid(window)) return false;
  State().raw_keyboard = true;
  return true;
}

void DetachInputMethod(WindowHandle window) {
  if (!Valid(window)) return;
  State().ime_attached = false;
  State().composing = false;
  SDL_StopTextInput();
}

void AttachInputMethod(WindowHandle window) {
  if (!Valid(window)) return;
  State().ime_attached = true;
  SDL_StartTextInput();
}

}  // namespace host::ui
