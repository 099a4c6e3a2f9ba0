#pragma once
// Compiles one script source into the byte code the game loads, and proves the result:
// entry names are unique, and the bytes reload through the game's reader into a fresh
// engine with the same interface and save again to the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace asbc {

// False with "file:line: message" lines in `error` when the source does not compile or
// the byte code fails validation.
bool CompileScript(const std::string& file_name, const std::string& source, std::vector<uint8_t>* byte_code,
                   std::string* error);

// Checks saved byte code as the game would load it; false with the reason in `error`.
bool ValidateByteCode(const std::string& file_name, const std::vector<uint8_t>& byte_code, std::string* error);

}  // namespace asbc
