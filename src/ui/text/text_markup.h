#pragma once
// Inline text markup: '<' tag [params] '>' with ten known tags. ParseTextTag reads the tag
// name (or its number: '<7>' is the icon tag); ParseTextTagWithParameters also reads up to
// four parameters, each of the kind the tag declares.
#include <cstdint>

namespace qor::gfxt {

enum TextTagIndex : uint8_t {
  kTextTagColor = 0,
  kTextTagColorIndex = 1,
  kTextTagHeight = 2,
  kTextTagSpace = 3,
  kTextTagScale = 4,
  kTextTagSize = 5,
  kTextTagRuby = 6,
  kTextTagIcon = 7,
  kTextTagStrong = 8,
  kTextTagUser = 9,
  kTextTagUnknown = 10,
};

// How every parameter of a tag is read.
enum TextTagKind : uint32_t { kTagKindNone = 0, kTagKindNumber = 1, kTagKindDecimal = 2, kTagKindText = 3 };

struct TextTagInfo {
  char16_t name[8];
  uint32_t kind;
};
extern const TextTagInfo kTextTags[10];

constexpr uint32_t kTextTagMaxParameters = 4;
// A parameter is collected up to 32 characters; a text parameter keeps 31 and a terminator.
constexpr uint32_t kTextTagParameterChars = 32;

struct TextTag {
  uint8_t index = kTextTagUnknown;
  uint8_t closing = 0;
  uint8_t count = 0;
  uint32_t number[kTextTagMaxParameters] = {};  // kind 1: the value's 32-bit pattern
  float decimal[kTextTagMaxParameters] = {};     // kind 2
  char16_t text[kTextTagMaxParameters][kTextTagParameterChars] = {};  // kind 3
};

// Text at '<' (or just after it). Returns the position after the tag name, and after a '>'
// that follows it.
const char16_t* ParseTextTag(const char16_t* text, TextTag* tag);
// As ParseTextTag, then the parameters of an opening known tag whose name was not already
// closed by '>'. Returns the position after the last parameter read.
const char16_t* ParseTextTagWithParameters(const char16_t* text, TextTag* tag);
// ParseTextTag, then the position ParseTextTagWithParameters answers, without reading the
// parameters (the count stays 0): for a reader that only needs the tag's name.
const char16_t* SkipTextTag(const char16_t* text, TextTag* tag);

}  // namespace qor::gfxt
