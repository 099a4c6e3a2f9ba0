#pragma once
// Scripted key presses for runs with nobody at the keyboard (HOST_INPUT_SCRIPT=<file>).
// Lines:
//   <frame> down|up <scan code>           one key event at that pump count
//   every <first> <period> <last> <code>  a press held for two frames at first,
//                                         first + period, ... up to last
// Scan codes are set-1 codes (0x39 Space, 0xE01C the keypad's Enter); numbers are
// decimal or 0x hexadecimal; '#' starts a comment. The events enter through the same
// SDL translation as real keys, so the script decides nothing itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::ui {

struct ScriptedKey {
  uint64_t frame = 0;
  bool down = false;
  uint16_t scan = 0;
  bool operator==(const ScriptedKey&) const = default;
};

// The events in frame order (a release before a press on the same frame keeps the order
// of the lines). False with "line N: reason" in `error` on a bad line or an unknown key.
bool ParseInputScript(std::string_view text, std::vector<ScriptedKey>* out, std::string* error);

// Reads and parses the file; false with the reason in `error`.
bool LoadInputScript(const std::string& path, std::vector<ScriptedKey>* out, std::string* error);

// The SDL scan code of a set-1 scan code, -1 for a key the translation does not know.
int SdlScancodeForScanCode(uint16_t scan);

}  // namespace host::ui
