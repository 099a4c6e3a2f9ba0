#pragma once
// Small text helpers: in-place replacement, number parsing, ASCII lower case, narrowing.
#include <cstddef>
#include <cstdint>

namespace qor::util {

// Replaces every occurrence of find, scanning left to right and resuming after each
// replacement. capacity is the buffer size in characters, terminator included. When the
// result would not fit, the text is left unchanged and false is returned. An empty or null
// find changes nothing.
bool ReplaceAll(char* text, size_t capacity, const char* find, const char* replacement);
bool ReplaceAllWide(char16_t* text, size_t capacity, const char16_t* find, const char16_t* replacement);

// The C library's float conversion; 0 for null or text without a number.
float ParseFloat(const char* text);
// A signed integer with automatic base (decimal, "0x" hexadecimal, leading-0 octal)
// truncated to 32 bits when any digits are read; otherwise the NameHash of the text.
uint32_t ParseNumberOrHash(const char* text);
// Copies text to out with 'A'-'Z' mapped to lower case, terminator included.
void ToLowerAscii(char* out, const char* text);
// Copies the low byte of each UTF-16 unit and terminates.
void NarrowCopy(char* out, const char16_t* text);

}  // namespace qor::util
