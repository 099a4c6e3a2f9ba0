#include "runtime/name_hash.h"

#include <array>
#include <cstring>

namespace qor::util {
namespace {

// Slicing-by-8 tables: kTables[0] is the classic byte table, kTables[k] advances a
// byte that sits k positions earlier in the stream.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
  while (n != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
    --n;
  }
  while (n >= 8) {
    uint32_t lo;
    uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
          kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
          kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- != 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
  return crc;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "slicing-by-8 reads words little-endian");

}  // namespace

uint32_t NameHashBytesContinue(const void* data, size_t length, uint32_t previous) {
  if (length == 0) return previous;
  return ~Update(~previous, static_cast<const uint8_t*>(data), length);
}

uint32_t NameHashBytes(const void* data, size_t length) { return NameHashBytesContinue(data, length, 0); }

uint32_t NameHash(const char* name) { return name == nullptr ? 0 : NameHashBytes(name, std::strlen(name)); }

uint32_t NameHashContinue(const char* name, uint32_t previous) {
  return name == nullptr ? previous : NameHashBytesContinue(name, std::strlen(name), previous);
}

uint32_t NameHashWide(const char16_t* name) {
  if (name == nullptr) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  size_t count = 0;
  for (const char16_t* c = name; *c != 0; ++c, ++count) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(*c & 0xFF), static_cast<uint8_t>(*c >> 8)};
    crc = Update(crc, bytes, 2);
  }
  return count == 0 ? 0 : ~crc;
}

uint32_t FileNameId(const char* path) {
  if (path == nullptr) return 0;
  const char* base = path;
  if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
  if (const char* backslash = std::strrchr(base, '\\')) base = backslash + 1;
  if (const char* dot = std::strrchr(base, '.')) return NameHashBytes(base, static_cast<size_t>(dot - base));
  return NameHash(base);
}

}  // namespace qor::util
