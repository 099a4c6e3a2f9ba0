#include "host/ui/key_records.h"

#include <SDL.h>

#include "host/ui/input_script.h"
#include "host/ui/keyboard_layout.h"

namespace host::ui {
namespace {

enum KeyKind : uint8_t {
  kPlain,
  kModifier,  // the record carries the generic Shift, Ctrl or Alt key
  kNumpad,    // digit key of the keypad: numpad virtual key while NumLock is on
  kPrintScreen,
  kPause,
};

struct KeyEntry {
  SDL_Scancode sdl;
  uint16_t scan;     // prefixed scan code
  KeyKind kind;
  uint8_t vk;        // modifier: generic key; numpad: digit key; plain: used when the layout has none
};

constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, kPlain, 0},
    {SDL_SCANCODE_1, 0x02, kPlain, 0}, {SDL_SCANCODE_2, 0x03, kPlain, 0}, {SDL_SCANCODE_3, 0x04, kPlain, 0},
    {SDL_SCANCODE_4, 0x05, kPlain, 0}, {SDL_SCANCODE_5, 0x06, kPlain, 0}, {SDL_SCANCODE_6, 0x07, kPlain, 0},
    {SDL_SCANCODE_7, 0x08, kPlain, 0}, {SDL_SCANCODE_8, 0x09, kPlain, 0}, {SDL_SCANCODE_9, 0x0A, kPlain, 0},
    {SDL_SCANCODE_0, 0x0B, kPlain, 0},
    {SDL_SCANCODE_MINUS, 0x0C, kPlain, 0}, {SDL_SCANCODE_EQUALS, 0x0D, kPlain, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E, kPlain, 0}, {SDL_SCANCODE_TAB, 0x0F, kPlain, 0},
    {SDL_SCANCODE_Q, 0x10, kPlain, 0}, {SDL_SCANCODE_W, 0x11, kPlain, 0}, {SDL_SCANCODE_E, 0x12, kPlain, 0},
    {SDL_SCANCODE_R, 0x13, kPlain, 0}, {SDL_SCANCODE_T, 0x14, kPlain, 0}, {SDL_SCANCODE_Y, 0x15, kPlain, 0},
    {SDL_SCANCODE_U, 0x16, kPlain, 0}, {SDL_SCANCODE_I, 0x17, kPlain, 0}, {SDL_SCANCODE_O, 0x18, kPlain, 0},
    {SDL_SCANCODE_P, 0x19, kPlain, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, kPlain, 0}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, kPlain, 0},
    {SDL_SCANCODE_RETURN, 0x1C, kPlain, 0}, {SDL_SCANCODE_LCTRL, 0x1D, kModifier, 0x11},
    {SDL_SCANCODE_A, 0x1E, kPlain, 0}, {SDL_SCANCODE_S, 0x1F, kPlain, 0}, {SDL_SCANCODE_D, 0x20, kPlain, 0},
    {SDL_SCANCODE_F, 0x21, kPlain, 0}, {SDL_SCANCODE_G, 0x22, kPlain, 0}, {SDL_SCANCODE_H, 0x23, kPlain, 0},
    {SDL_SCANCODE_J, 0x24, kPlain, 0}, {SDL_SCANCODE_K, 0x25, kPlain, 0}, {SDL_SCANCODE_L, 0x26, kPlain, 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, kPlain, 0}, {SDL_SCANCODE_APOSTROPHE, 0x28, kPlain, 0},
    {SDL_SCANCODE_GRAVE, 0x29, kPlain, 0}, {SDL_SCANCODE_LSHIFT, 0x2A, kModifier, 0x10},
    {SDL_SCANCODE_BACKSLASH, 0x2B, kPlain, 0},
    {SDL_SCANCODE_Z, 0x2C, kPlain, 0}, {SDL_SCANCODE_X, 0x2D, kPlain, 0}, {SDL_SCANCODE_C, 0x2E, kPlain, 0},
    {SDL_SCANCODE_V, 0x2F, kPlain, 0}, {SDL_SCANCODE_B, 0x30, kPlain, 0}, {SDL_SCANCODE_N, 0x31, kPlain, 0},
    {SDL_SCANCODE_M, 0x32, kPlain, 0},
    {SDL_SCANCODE_COMMA, 0x33, kPlain, 0}, {SDL_SCANCODE_PERIOD, 0x34, kPlain, 0},
    {SDL_SCANCODE_SLASH, 0x35, kPlain, 0}, {SDL_SCANCODE_RSHIFT, 0x36, kModifier, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, kPlain, 0}, {SDL_SCANCODE_LALT, 0x38, kModifier, 0x12},
    {SDL_SCANCODE_SPACE, 0x39, kPlain, 0}, {SDL_SCANCODE_CAPSLOCK, 0x3A, kPlain, 0},
    {SDL_SCANCODE_F1, 0x3B, kPlain, 0}, {SDL_SCANCODE_F2, 0x3C, kPlain, 0}, {SDL_SCANCODE_F3, 0x3D, kPlain, 0},
    {SDL_SCANCODE_F4, 0x3E, kPlain, 0}, {SDL_SCANCODE_F5, 0x3F, kPlain, 0}, {SDL_SCANCODE_F6, 0x40, kPlain, 0},
    {SDL_SCANCODE_F7, 0x41, kPlain, 0}, {SDL_SCANCODE_F8, 0x42, kPlain, 0}, {SDL_SCANCODE_F9, 0x43, kPlain, 0},
    {SDL_SCANCODE_F10, 0x44, kPlain, 0}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, kPlain, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, kPlain, 0},
    {SDL_SCANCODE_KP_7, 0x47, kNumpad, 0x67}, {SDL_SCANCODE_KP_8, 0x48, kNumpad, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, kNumpad, 0x69}, {SDL_SCANCODE_KP_MINUS, 0x4A, kPlain, 0},
    {SDL_SCANCODE_KP_4, 0x4B, kNumpad, 0x64}, {SDL_SCANCODE_KP_5, 0x4C, kNumpad, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, kNumpad, 0x66}, {SDL_SCANCODE_KP_PLUS, 0x4E, kPlain, 0},
    {SDL_SCANCODE_KP_1, 0x4F, kNumpad, 0x61}, {SDL_SCANCODE_KP_2, 0x50, kNumpad, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, kNumpad, 0x63}, {SDL_SCANCODE_KP_0, 0x52, kNumpad, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, kNumpad, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, kPlain, 0},
    {SDL_SCANCODE_F11, 0x57, kPlain, 0}, {SDL_SCANCODE_F12, 0x58, kPlain, 0},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, kPlain, 0xF2}, {SDL_SCANCODE_INTERNATIONAL1, 0x73, kPlain, 0xE2},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, kPlain, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B, kPlain, 0x1D},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, kPlain, 0xDC},
    {SDL_SCANCODE_KP_ENTER, kScanE0 | 0x1C, kPlain, 0}, {SDL_SCANCODE_RCTRL, kScanE0 | 0x1D, kModifier, 0x11},
    {SDL_SCANCODE_KP_DIVIDE, kScanE0 | 0x35, kPlain, 0}, {SDL_SCANCODE_RALT, kScanE0 | 0x38, kModifier, 0x12},
    {SDL_SCANCODE_HOME, kScanE0 | 0x47, kPlain, 0}, {SDL_SCANCODE_UP, kScanE0 | 0x48, kPlain, 0},
    {SDL_SCANCODE_PAGEUP, kScanE0 | 0x49, kPlain, 0}, {SDL_SCANCODE_LEFT, kScanE0 | 0x4B, kPlain, 0},
    {SDL_SCANCODE_RIGHT, kScanE0 | 0x4D, kPlain, 0}, {SDL_SCANCODE_END, kScanE0 | 0x4F, kPlain, 0},
    {SDL_SCANCODE_DOWN, kScanE0 | 0x50, kPlain, 0}, {SDL_SCANCODE_PAGEDOWN, kScanE0 | 0x51, kPlain, 0},
    {SDL_SCANCODE_INSERT, kScanE0 | 0x52, kPlain, 0}, {SDL_SCANCODE_DELETE, kScanE0 | 0x53, kPlain, 0},
    {SDL_SCANCODE_LGUI, kScanE0 | 0x5B, kPlain, 0}, {SDL_SCANCODE_RGUI, kScanE0 | 0x5C, kPlain, 0},
    {SDL_SCANCODE_APPLICATION, kScanE0 | 0x5D, kPlain, 0},
    {SDL_SCANCODE_PRINTSCREEN, kScanE0 | 0x37, kPrintScreen, 0x2C},
    {SDL_SCANCODE_PAUSE, kScanE1 | 0x1D, kPause, 0x13},
};

constexpr uint16_t kFakeKey = 0xFF;  // virtual key of the filler records

RawKeyRecord Record(uint16_t scan, bool down, uint16_t vk) {
  RawKeyRecord r;
  r.make_code = scan & 0xFF;
  if ((scan & 0xFF00) == kScanE0) r.flags |= kKeyE0;
  if ((scan & 0xFF00) == kScanE1) r.flags |= kKeyE1;
  if (!down) r.flags |= kKeyBreak;
  r.vkey = vk;
  return r;
}

}  // namespace

int SdlScancodeForScanCode(uint16_t scan) {
  for (const KeyEntry& e : kKeys)
    if (e.scan == scan) return static_cast<int>(e.sdl);
  return -1;
}

int KeyRecordsForScancode(int sdl_scancode, bool down, bool numlock, uint32_t layout, RawKeyRecord out[2]) {
  for (const KeyEntry& e : kKeys) {
    if (e.sdl != sdl_scancode) continue;
    switch (e.kind) {
      case kModifier:
        out[0] = Record(e.scan, down, e.vk);
        return 1;
      case kNumpad:
        out[0] = Record(e.scan, down, numlock ? e.vk : ScanToVirtualKeyEx(e.scan, layout));
        return 1;
      case kPrintScreen:
        // A fake left Shift with E0 around the key itself; released in reverse order.
        if (down) {
          out[0] = Record(kScanE0 | 0x2A, true, kFakeKey);
          out[1] = Record(e.scan, true, e.vk);
        } else {
          out[0] = Record(e.scan, false, e.vk);
          out[1] = Record(kScanE0 | 0x2A, false, kFakeKey);
        }
        return 2;
      case kPause:
        // E1 1D carries the key; the trailing 45 is a filler record.
        out[0] = Record(e.scan, down, e.vk);
        out[1] = Record(0x45, down, kFakeKey);
        return 2;
      case kPlain: {
        uint16_t vk = ScanToVirtualKeyEx(e.scan, layout);
        if (vk == 0) vk = e.vk;
        if (vk == 0) return 0;
        out[0] = Record(e.scan, down, vk);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace host::ui
