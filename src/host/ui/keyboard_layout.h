#pragma once
// Keyboard layouts: the active layout's name and its scan-code to virtual-key table.
// Two layouts are tabled: 00000409 (US) and 00000411 (Japanese); any other layout
// id answers with the US table.
#include <cstdint>
#include <string>

namespace host::ui {

inline constexpr uint32_t kLayoutUs = 0x00000409;
inline constexpr uint32_t kLayoutJapanese = 0x00000411;

// Prefixed scan codes: plain 0x00-0xFF, 0xE000 | code for E0, 0xE100 | code for E1.
inline constexpr uint16_t kScanE0 = 0xE000;
inline constexpr uint16_t kScanE1 = 0xE100;

// The active layout's name as eight hexadecimal digits and a terminating NUL:
// $HOST_KEYBOARD_LAYOUT when it is eight hex digits, else derived from the locale
// ($LC_ALL, $LC_MESSAGES, $LANG), else "00000409". False when out is null.
bool KeyboardLayoutName(char out[9]);
uint32_t ActiveKeyboardLayout();

// The extended virtual key (left and right modifiers told apart) of a prefixed scan
// code in the active layout, or in the given one; 0 when the layout has none.
uint16_t ScanToVirtualKeyEx(uint16_t prefixed_scan);
uint16_t ScanToVirtualKeyEx(uint16_t prefixed_scan, uint32_t layout);

// Layout id of a POSIX locale name such as "ja_JP.UTF-8"; 0 when unknown.
uint32_t LayoutForLocale(const std::string& locale);

}  // namespace host::ui
