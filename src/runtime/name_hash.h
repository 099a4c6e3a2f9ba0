#pragma once
// Name ids: the CRC-32 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF,
// final complement) of a name's bytes. The empty name gives 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::util {

uint32_t NameHashBytes(const void* data, size_t length);
uint32_t NameHash(const char* name);
// UTF-16 text hashed as its bytes, low byte first.
uint32_t NameHashWide(const char16_t* name);

// Continues a previous id: NameHashContinue(".ext", NameHash("name")) == NameHash("name.ext").
uint32_t NameHashBytesContinue(const void* data, size_t length, uint32_t previous);
uint32_t NameHashContinue(const char* name, uint32_t previous);

// Id of a file name: the base name after the last '/' and then the last '\\', without its
// extension (the bytes before the last '.'); a base name without '.' is hashed whole.
uint32_t FileNameId(const char* path);

inline uint32_t NameHash(std::string_view name) { return NameHashBytes(name.data(), name.size()); }

// Compile-time ids for fixed names.
consteval uint32_t NameHashConst(std::string_view name) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : name) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace qor::util
