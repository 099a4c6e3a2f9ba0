#include "ui/text/text_markup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/name_hash.h"

namespace {

using qor::gfxt::ParseTextTag;
using qor::gfxt::ParseTextTagWithParameters;
using qor::gfxt::TextTag;

TEST(TextMarkup, TagNamesNumbersAndClosing) {
  struct Case {
    const char16_t* text;
    uint8_t index;
    uint8_t closing;
    size_t consumed;
  };
  const Case cases[] = {
      {u"<color=1>", 0, 0, 6},   {u"</color>x", 0, 1, 8},  {u"<colidx 2>", 1, 0, 7},
      {u"<7=5>", 7, 0, 2},       {u"<12>x", 10, 0, 4},     {u"<foo>", 10, 0, 1},
      {u"<strong>a", 8, 0, 8},   {u"</strong>", 8, 1, 9},  {u"<09>", 9, 0, 4},
      {u"<rubyx", 6, 0, 5},
  };
  for (const Case& c : cases) {
    TextTag tag;
    const char16_t* end = ParseTextTag(c.text, &tag);
    EXPECT_EQ(tag.index, c.index) << std::u16string(c.text).size();
    EXPECT_EQ(tag.closing, c.closing);
    EXPECT_EQ(size_t(end - c.text), c.consumed);
  }
}

TEST(TextMarkup, NumberParameters) {
  struct Case {
    const char16_t* text;
    uint32_t value;
  };
  const Case cases[] = {
      {u"<color=0x008000FF>", 0x008000FFu},
      {u"<color 0x008000FF>", 0x008000FFu},
      {u"<color=0xFF0000FF>", 0x7FFFFFFFu},  // clamps to the signed range
      {u"<color=-0xFFFFFFFFF>", 0x80000000u},
      {u"<color=010>", 8u},
      {u"<color=008000FF>", 0u},  // octal "00" then stops: digits were read
      {u"<icon=btn_a>", qor::util::NameHash("btn_a")},
      {u"<7=5>", 5u},
  };
  for (const Case& c : cases) {
    TextTag tag;
    const char16_t* end = ParseTextTagWithParameters(c.text, &tag);
    EXPECT_EQ(tag.count, 1);
    EXPECT_EQ(tag.number[0], c.value) << std::u16string(c.text).size();
    EXPECT_EQ(*end, 0);
  }
}

TEST(TextMarkup, DecimalTextAndLongParameters) {
  TextTag tag;
  const char16_t* scale = u"<scale=1.5,2>A";
  EXPECT_EQ(*ParseTextTagWithParameters(scale, &tag), u'A');
  EXPECT_EQ(tag.count, 2);
  EXPECT_FLOAT_EQ(tag.decimal[0], 1.5f);
  EXPECT_FLOAT_EQ(tag.decimal[1], 2.0f);

  ParseTextTagWithParameters(u"<ruby=\x6F22\x5B57,kanji>", &tag);
  EXPECT_EQ(tag.index, 6);
  EXPECT_EQ(tag.count, 2);
  EXPECT_EQ(std::u16string(tag.text[0]), u"\x6F22\x5B57");
  EXPECT_EQ(std::u16string(tag.text[1]), u"kanji");

  // 40 characters: cut after 32, the remaining 8 are the next parameter; a text slot keeps 31.
  const std::u16string forty(40, u'r');
  const std::u16string text = u"<ruby=" + forty + u">z";
  const char16_t* end = ParseTextTagWithParameters(text.c_str(), &tag);
  EXPECT_EQ(*end, u'z');
  EXPECT_EQ(tag.count, 2);
  EXPECT_EQ(std::u16string(tag.text[0]), std::u16string(31, u'r'));
  EXPECT_EQ(std::u16string(tag.text[1]), std::u16string(8, u'r'));

  // No parameters are read from past a '>' that closed the name, nor for kind-0 tags.
  EXPECT_EQ(*ParseTextTagWithParameters(u"<color>next", &tag), u'n');
  EXPECT_EQ(tag.count, 0);
  EXPECT_EQ(*ParseTextTagWithParameters(u"<strong>x", &tag), u'x');
  EXPECT_EQ(tag.count, 0);
  // At most four parameters; an unterminated tag stops at the end of the text.
  ParseTextTagWithParameters(u"<space=1,2,3,4,5>", &tag);
  EXPECT_EQ(tag.count, 4);
  const char16_t* open = u"<height=3";
  EXPECT_EQ(*ParseTextTagWithParameters(open, &tag), 0);
  EXPECT_EQ(tag.count, 1);
  EXPECT_FLOAT_EQ(tag.decimal[0], 3.0f);
}

}  // namespace

namespace {

// Skipping a tag ends where reading its parameters does, over random tag-like texts.
TEST(TextMarkup, SkippingEndsWhereReadingDoes) {
  const char16_t pieces[][8] = {u"<", u"/", u"color", u"colidx", u"height", u"space", u"scale", u"size",
                                u"ruby", u"icon", u"strong", u"user", u"7", u"12", u"=", u",", u">",
                                u" ", u"\t", u"\n", u"\r", u"0x80", u"1.5", u"ab", u"\x3000", u"<<"};
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    std::u16string text = u"<";
    const int n = 1 + int(rng() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    if (rng() % 4 == 0) text += std::u16string(1 + rng() % 40, u'x');
    qor::gfxt::TextTag read, skipped;
    const char16_t* a = qor::gfxt::ParseTextTagWithParameters(text.c_str(), &read);
    const char16_t* b = qor::gfxt::SkipTextTag(text.c_str(), &skipped);
    ASSERT_EQ(a - text.c_str(), b - text.c_str()) << i;
    ASSERT_EQ(read.index, skipped.index);
    ASSERT_EQ(read.closing, skipped.closing);
  }
}

}  // namespace
