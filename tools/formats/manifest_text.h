#pragma once
// Line tokens and numbers of the text manifests the tools read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// Words of one line; "quoted text" is one word, '#' ends the line.
std::vector<std::string> ManifestTokens(std::string_view line);
// Takes the next line off the front of text; false once text is empty.
bool NextManifestLine(std::string_view& text, std::string_view* line);
// A decimal or 0x-prefixed hexadecimal u32; false for anything else.
bool ManifestNumber(const std::string& s, uint32_t* out);
// A 32-bit word: a u32 as ManifestNumber reads it (also octal with a leading 0) or a
// negative decimal int32 in two's complement; false for anything else.
bool ManifestWord(const std::string& token, uint32_t* value);

}  // namespace formats
