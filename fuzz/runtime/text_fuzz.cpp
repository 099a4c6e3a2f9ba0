// Text conversions from random bytes: UTF-8 and UTF-16 in both directions, code pages,
// and in-place replacement within a capacity. Outputs are well formed, valid text
// survives a round trip, and replacement never writes past its buffer.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "host/os/text.h"
#include "runtime/util/string_utils.h"
#include "support/fuzz_check.h"

namespace {

bool ValidUtf16(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Strict UTF-8: shortest forms, no surrogates, at most U+10FFFF.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, cp = b & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Left to right, resuming after each replacement.
std::string ReferenceReplace(std::string_view text, std::string_view find, std::string_view with) {
  std::string out;
  size_t at = 0;
  for (size_t pos; (pos = text.find(find, at)) != std::string_view::npos; at = pos + find.size()) {
    out.append(text.substr(at, pos - at)).append(with);
  }
  return out.append(text.substr(at));
}

void Replace(std::string_view text, std::string_view find, std::string_view with, size_t capacity) {
  std::unique_ptr<char[]> buffer(new char[capacity]);  // exactly the capacity
  std::memcpy(buffer.get(), text.data(), text.size());
  buffer[text.size()] = '\0';
  const std::string find_s(find), with_s(with);
  const bool ok = qor::util::ReplaceAll(buffer.get(), capacity, find_s.c_str(), with_s.c_str());
  const size_t length = strnlen(buffer.get(), capacity);
  FUZZ_CHECK(length < capacity);
  const std::string_view result(buffer.get(), length);
  if (find.empty()) {
    FUZZ_CHECK(result == text);
    return;
  }
  const std::string expected = ReferenceReplace(text, find, with);
  FUZZ_CHECK(ok == (expected.size() < capacity));
  FUZZ_CHECK(result == (ok ? std::string_view(expected) : text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::u16string wide = host::os::Utf8ToUtf16(bytes);
  FUZZ_CHECK(ValidUtf16(wide));
  if (ValidUtf8(bytes)) FUZZ_CHECK(host::os::Utf16ToUtf8(wide) == bytes);

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string narrow = host::os::Utf16ToUtf8(units);
  FUZZ_CHECK(ValidUtf8(narrow));
  if (ValidUtf16(units)) FUZZ_CHECK(host::os::Utf8ToUtf16(narrow) == units);

  for (const uint32_t page : {host::os::kCodePageAnsi, host::os::kCodePageShiftJis, host::os::kCodePageUtf8}) {
    std::u16string decoded = u"x";
    FUZZ_CHECK(host::os::DecodeCodePage(bytes, page, &decoded));
    FUZZ_CHECK(ValidUtf16(decoded) && decoded.size() <= size);
    if (page != host::os::kCodePageShiftJis) FUZZ_CHECK(decoded == wide);
  }
  std::u16string unsupported = u"x";
  FUZZ_CHECK(!host::os::DecodeCodePage(bytes, 1252 + size % 2, &unsupported) && unsupported.empty());

  // "text\0find\0replacement", with a capacity from the first byte.
  if (size > 1) {
    const std::string_view rest = bytes.substr(1);
    const size_t a = rest.find('\0');
    const size_t b = a == std::string_view::npos ? std::string_view::npos : rest.find('\0', a + 1);
    if (b != std::string_view::npos && rest.find('\0', b + 1) == std::string_view::npos) {
      Replace(rest.substr(0, a), rest.substr(a + 1, b - a - 1), rest.substr(b + 1),
              rest.substr(0, a).size() + 1 + static_cast<uint8_t>(bytes[0]));
    }
  }
  return 0;
}
