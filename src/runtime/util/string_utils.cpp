#include "runtime/util/string_utils.h"

#include <cstdlib>
#include <cstring>

#include "runtime/name_hash.h"

namespace qor::util {
namespace {

template <typename C>
size_t Length(const C* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

template <typename C>
bool MatchesAt(const C* text, const C* find, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != find[i]) return false;
  }
  return true;
}

template <typename C>
bool ReplaceAllIn(C* text, size_t capacity, const C* find, const C* replacement) {
  if (text == nullptr || find == nullptr || find[0] == 0) return true;
  if (replacement == nullptr) replacement = find + Length(find);  // the empty text
  const size_t length = Length(text);
  const size_t n = Length(find);
  const size_t m = Length(replacement);

  // Matches never overlap and the replacement is not rescanned, so the final length is
  // known before anything moves.
  size_t matches = 0;
  for (size_t p = 0; p + n <= length;) {
    if (MatchesAt(text + p, find, n)) {
      ++matches;
      p += n;
    } else {
      ++p;
    }
  }
  if (matches == 0) return true;
  if (m > n) {
    const size_t grow = m - n;
    if (matches > (SIZE_MAX - length - 1) / grow || length + 1 + matches * grow > capacity) return false;
  }

  size_t p = 0;
  size_t end = length;  // index of the terminator
  while (p + n <= end) {
    if (!MatchesAt(text + p, find, n)) {
      ++p;
      continue;
    }
    // Shift the rest, terminator included, then copy the replacement in.
    std::memmove(text + p + m, text + p + n, (end - p - n + 1) * sizeof(C));
    std::memcpy(text + p, replacement, m * sizeof(C));
    end = end - n + m;
    p += m;
  }
  return true;
}

}  // namespace

bool ReplaceAll(char* text, size_t capacity, const char* find, const char* replacement) {
  return ReplaceAllIn(text, capacity, find, replacement);
}

bool ReplaceAllWide(char16_t* text, size_t capacity, const char16_t* find, const char16_t* replacement) {
  return ReplaceAllIn(text, capacity, find, replacement);
}

float ParseFloat(const char* text) { return text == nullptr ? 0.0f : std::strtof(text, nullptr); }

uint32_t ParseNumberOrHash(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (end != text) return static_cast<uint32_t>(static_cast<unsigned long long>(value));
  return NameHash(text);
}

void ToLowerAscii(char* out, const char* text) {
  size_t i = 0;
  for (; text[i] != '\0'; ++i) {
    const char c = text[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[i] = '\0';
}

void NarrowCopy(char* out, const char16_t* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  out[i] = '\0';
}

}  // namespace qor::util
