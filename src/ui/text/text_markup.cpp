#include "ui/text/text_markup.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "runtime/name_hash.h"

namespace qor::gfxt {

const TextTagInfo kTextTags[10] = {
    {u"color", kTagKindNumber},  {u"colidx", kTagKindNumber}, {u"height", kTagKindDecimal},
    {u"space", kTagKindDecimal}, {u"scale", kTagKindDecimal}, {u"size", kTagKindDecimal},
    {u"ruby", kTagKindText},     {u"icon", kTagKindNumber},   {u"strong", kTagKindNone},
    {u"user", kTagKindNumber},
};

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool MatchesName(const char16_t* text, const char16_t* name, uint32_t* length) {
  uint32_t i = 0;
  for (; name[i] != 0; ++i) {
    if (text[i] != name[i]) return false;
  }
  *length = i;
  return true;
}

// The C library's integer rules with automatic base, clamped to the signed 32-bit range;
// the NameHash of the text when it holds no number.
uint32_t ReadNumber(const char* narrow) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(narrow, &end, 0);
  if (end == narrow) return util::NameHash(narrow);
  if (v > INT32_MAX) return uint32_t(INT32_MAX);
  if (v < INT32_MIN) return uint32_t(INT32_MIN);
  return uint32_t(int32_t(v));
}

}  // namespace

const char16_t* ParseTextTag(const char16_t* text, TextTag* tag) {
  *tag = TextTag{};
  if (*text == u'<') ++text;
  if (*text == u'/') {
    tag->closing = 1;
    ++text;
  }
  if (IsDigit(*text)) {
    if (IsDigit(text[1])) {
      tag->index = uint8_t(10 * (text[0] - u'0') + (text[1] - u'0'));
      text += 2;
    } else {
      tag->index = uint8_t(text[0] - u'0');
      text += 1;
    }
    if (tag->index > kTextTagUnknown) tag->index = kTextTagUnknown;
  } else {
    tag->index = kTextTagUnknown;
    for (uint8_t i = 0; i < 10; ++i) {
      uint32_t length = 0;
      if (MatchesName(text, kTextTags[i].name, &length)) {
        tag->index = i;
        text += length;
        break;
      }
    }
  }
  if (*text == u'>') ++text;
  return text;
}

namespace {

// Reads the parameters after the name (`p`) into the tag, or only finds where they end.
template <bool kRead>
const char16_t* ReadParameters(const char16_t* text, const char16_t* p, TextTag* tag) {
  // A tag already closed by '>' has no parameters: reading on would take the text after it.
  if (tag->closing != 0 || tag->index >= kTextTagUnknown || (p > text && p[-1] == u'>')) return p;
  const uint32_t kind = kTextTags[tag->index].kind;
  if (kind == kTagKindNone) return p;
  if constexpr (!kRead) {
    for (uint32_t count = 0; count < kTextTagMaxParameters; ++count) {
      while (*p == u'\t' || *p == u' ' || *p == u'=' || *p == u'\x3000') ++p;
      char16_t ended = 0;
      for (uint32_t n = 0; n < kTextTagParameterChars; ++n) {
        const char16_t c = *p;
        if (c == 0) break;
        ++p;
        if (c == u'\n' || c == u'\r' || c == u',' || c == u'>') {
          ended = c;
          break;
        }
      }
      if (ended == u'>' || (*p == 0 && ended == 0)) break;
    }
    return p;
  }
  while (tag->count < kTextTagMaxParameters) {
    while (*p == u'\t' || *p == u' ' || *p == u'=' || *p == u'\x3000') ++p;
    char16_t chars[kTextTagParameterChars + 1] = {};
    uint32_t n = 0;
    char16_t ended = 0;
    while (n < kTextTagParameterChars) {
      const char16_t c = *p;
      if (c == 0) break;
      if (c == u'\n' || c == u'\r' || c == u',' || c == u'>') {
        ended = c;
        ++p;
        break;
      }
      chars[n++] = c;
      ++p;
    }
    const uint32_t k = tag->count++;
    if (kind == kTagKindText) {
      for (uint32_t i = 0; i < n && i + 1 < kTextTagParameterChars; ++i) tag->text[k][i] = chars[i];
    } else {
      char narrow[kTextTagParameterChars + 1] = {};
      for (uint32_t i = 0; i < n; ++i) narrow[i] = char(chars[i] & 0xFF);
      if (kind == kTagKindNumber) {
        tag->number[k] = ReadNumber(narrow);
      } else {
        tag->decimal[k] = std::strtof(narrow, nullptr);
      }
    }
    if (ended == u'>' || (*p == 0 && ended == 0)) break;
  }
  return p;
}

}  // namespace

const char16_t* ParseTextTagWithParameters(const char16_t* text, TextTag* tag) {
  return ReadParameters<true>(text, ParseTextTag(text, tag), tag);
}

const char16_t* SkipTextTag(const char16_t* text, TextTag* tag) {
  return ReadParameters<false>(text, ParseTextTag(text, tag), tag);
}

}  // namespace qor::gfxt
