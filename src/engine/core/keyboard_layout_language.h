#pragma once
// The game language suggested by the active keyboard layout.
#include <cstdint>

namespace zk {

inline constexpr uint32_t kNoKeyboardLanguage = 15;

// Reads the active keyboard layout's name ("00000409"); false when it cannot be read.
// The default asks the window layer; null restores the default (none in builds
// without a window layer).
using KeyboardLayoutNameReader = bool (*)(char name[9]);
void SetKeyboardLayoutNameReader(KeyboardLayoutNameReader reader);

// Language index (0-13, 15 for none) of a layout name, whose language id is the
// hexadecimal number from its fifth character on.
uint32_t LanguageFromKeyboardLayoutName(const char* name);

// Sets `language` to 15 and then, when the layout name can be read, to its language.
bool GetKeyboardLayoutLanguage(uint32_t* language);

}  // namespace zk
