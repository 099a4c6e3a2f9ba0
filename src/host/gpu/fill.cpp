#include "host/gpu/fill.h"

#include <algorithm>
#include <cstring>

namespace host::gpu {
namespace {

// Elements repeat inside this many bytes of a prefix that stays in the first-level cache.
constexpr size_t kChunk = 4096;
// The pattern block of elements whose size divides it.
constexpr size_t kBlock = 64;

uint64_t Replicate(const uint8_t* element, uint32_t element_bytes) {
  uint8_t word[8];
  for (uint32_t i = 0; i < 8; ++i) word[i] = element[i % element_bytes];
  uint64_t v;
  std::memcpy(&v, word, 8);
  return v;
}

}  // namespace

void FillPattern(uint8_t* dest, size_t bytes, const uint8_t* element, uint32_t element_bytes) {
  if (element_bytes == 0 || bytes < element_bytes) return;
  if (std::all_of(element, element + element_bytes, [&](uint8_t b) { return b == element[0]; })) {
    std::memset(dest, element[0], bytes);
    return;
  }
  if (kBlock % element_bytes == 0) {
    // Elements of 1, 2, 4, 8 or 16 bytes tile a 64-byte block: fixed-size block stores.
    uint8_t block[kBlock];
    for (size_t i = 0; i < kBlock; ++i) block[i] = element[i % element_bytes];
    size_t at = 0;
    for (; at + kBlock <= bytes; at += kBlock) std::memcpy(dest + at, block, kBlock);
    std::memcpy(dest + at, block, bytes - at);
    return;
  }
  // Other sizes (12-byte elements): double a prefix up to one chunk of whole elements,
  // then copy that chunk along.
  const size_t chunk = std::min(bytes, kChunk / element_bytes * element_bytes);
  std::memcpy(dest, element, element_bytes);
  size_t done = element_bytes;
  while (done < chunk) {
    const size_t n = std::min(done, chunk - done);
    std::memcpy(dest + done, dest, n);
    done += n;
  }
  while (done < bytes) {
    const size_t n = std::min(chunk, bytes - done);
    std::memcpy(dest + done, dest, n);
    done += n;
  }
}

void FillMasked(uint8_t* dest, size_t bytes, const uint8_t* value, const uint8_t* mask, uint32_t element_bytes) {
  if (element_bytes == 0 || element_bytes > 16) return;
  size_t at = 0;
  if (8 % element_bytes == 0) {
    // Whole 64-bit words: the element repeats inside a word, so every word merges alike.
    const uint64_t v = Replicate(value, element_bytes) & Replicate(mask, element_bytes);
    const uint64_t keep = ~Replicate(mask, element_bytes);
    constexpr size_t kWords = 8;  // a fixed inner count the compiler turns into vector code
    for (; at + kWords * 8 <= bytes; at += kWords * 8) {
      uint64_t w[kWords];
      std::memcpy(w, dest + at, sizeof w);
      for (size_t i = 0; i < kWords; ++i) w[i] = (w[i] & keep) | v;
      std::memcpy(dest + at, w, sizeof w);
    }
    for (; at + 8 <= bytes; at += 8) {
      uint64_t w;
      std::memcpy(&w, dest + at, 8);
      w = (w & keep) | v;
      std::memcpy(dest + at, &w, 8);
    }
  }
  for (; at < bytes; ++at) {
    const uint32_t k = static_cast<uint32_t>(at % element_bytes);
    dest[at] = static_cast<uint8_t>((dest[at] & ~mask[k]) | (value[k] & mask[k]));
  }
}

}  // namespace host::gpu
