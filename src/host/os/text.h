#pragma once
// Text conversions between UTF-16, UTF-8 and legacy code pages.
#include <cstdint>
#include <string>
#include <string_view>

namespace host::os {

inline constexpr uint32_t kCodePageAnsi = 0;       // the process's ANSI page: UTF-8 on Linux
inline constexpr uint32_t kCodePageShiftJis = 932;  // Japanese (Windows flavour of Shift_JIS)
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Malformed input (lone surrogates, bad UTF-8 sequences) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Decodes bytes of a code page into UTF-16. Bytes that are not valid in the page
// become U+FFFD. False (and `out` empty) when the page is not supported.
bool DecodeCodePage(std::string_view bytes, uint32_t code_page, std::u16string* out);

}  // namespace host::os
