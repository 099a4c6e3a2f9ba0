#include "host/os/text.h"

#include <gtest/gtest.h>

namespace host::os {
namespace {

TEST(Text, Utf16AndUtf8RoundTripAndReplaceMalformedInput) {
  const std::u16string wide = u"A\u00e9\u591a\U0001F600";
  const std::string narrow = "A\xc3\xa9\xe5\xa4\x9a\xf0\x9f\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(wide), narrow);
  EXPECT_EQ(Utf8ToUtf16(narrow), wide);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(Utf8ToUtf16("\xff" "a"), u"\ufffda");
  EXPECT_EQ(Utf8ToUtf16("\xe5\xa4"), u"\ufffd") << "truncated sequence";
  EXPECT_EQ(Utf8ToUtf16("\xc0\x80"), u"\ufffd") << "overlong form";
}

TEST(Text, DecodesCodePage932) {
  std::u16string out;
  ASSERT_TRUE(DecodeCodePage("\x91\xbd\x8f\x64\x8b\x4e\x93\xae\x8b\xd6\x8e\x7e", kCodePageShiftJis, &out));
  EXPECT_EQ(out, u"多重起動禁止");
  ASSERT_TRUE(DecodeCodePage("ab\x83", kCodePageShiftJis, &out));
  EXPECT_EQ(out, u"ab\ufffd") << "a cut double-byte character";
  ASSERT_TRUE(DecodeCodePage(std::string(600, 'x'), kCodePageShiftJis, &out));
  EXPECT_EQ(out.size(), 600u) << "longer than one conversion buffer";
  EXPECT_FALSE(DecodeCodePage("x", 1253, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace host::os
