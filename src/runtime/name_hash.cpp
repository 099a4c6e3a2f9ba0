#include "runtime/name_hash.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

uint32_t UpdateTables(uint32_t crc, const uint8_t* p, size_t n) {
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

#if defined(__x86_64__)
// Carry-less multiplication folding for long inputs: four 128-bit lanes are folded
// 64 bytes at a time, then into one lane, then reduced to 32 bits (Barrett). The
// constants are x^k mod P for the bit-reflected polynomial. `n` is a multiple of 16
// and at least 64; the register `crc` is the running, not yet complemented value.
#define VELDRAKE_CLMUL __attribute__((target("pclmul,sse4.1")))

VELDRAKE_CLMUL inline __m128i Load128(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Multiplies both halves of `x` by the fold constants and adds the next data.
VELDRAKE_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

VELDRAKE_CLMUL uint32_t UpdateFolded(uint32_t crc, const uint8_t* p, size_t n) {
  alignas(16) static const uint64_t k_fold4[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k_fold1[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k_fold32[2] = {0x0163cd6124, 0};
  alignas(16) static const uint64_t k_barrett[2] = {0x01db710641, 0x01f7011641};

  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load128(p + 16);
  __m128i x3 = Load128(p + 32);
  __m128i x4 = Load128(p + 48);
  p += 64;
  n -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_fold4));
  while (n >= 64) {
    x1 = Fold(x1, k, Load128(p));
    x2 = Fold(x2, k, Load128(p + 16));
    x3 = Fold(x3, k, Load128(p + 32));
    x4 = Fold(x4, k, Load128(p + 48));
    p += 64;
    n -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_fold1));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (n >= 16) {
    x1 = Fold(x1, k, Load128(p));
    p += 16;
    n -= 16;
  }

  // 128 bits to 64, then to 32 plus the Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k_fold32));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00), _mm_srli_si128(x, 4));
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_barrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}
#undef VELDRAKE_CLMUL

const bool kHasCarrylessMultiply = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
  if (n >= 64 && kHasCarrylessMultiply) {
    const size_t folded = n & ~size_t{15};
    crc = UpdateFolded(crc, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return UpdateTables(crc, p, n);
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
