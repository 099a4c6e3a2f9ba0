#include "runtime/name_hash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace qor::util {
namespace {

TEST(NameHash, KnownAnswers) {
  struct Case {
    const char* text;
    uint32_t id;
  };
  const Case cases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"abc", 0x352441C2u},
      {"a", 0xE8B7BE43u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameHash(c.text), c.id) << c.text;
    EXPECT_EQ(NameHash(std::string_view(c.text)), c.id) << c.text;
  }
  static_assert(NameHashConst("123456789") == 0xCBF43926u);
  static_assert(NameHashConst("") == 0u);
  EXPECT_EQ(NameHash(static_cast<const char*>(nullptr)), 0u);
}

TEST(NameHash, ContinuationEqualsWholeFileName) {
  EXPECT_EQ(NameHashContinue(".qarc", NameHash("gfxShaders")), NameHash("gfxShaders.qarc"));
  EXPECT_EQ(NameHashContinue("", 0x12345678u), 0x12345678u);
  EXPECT_EQ(NameHashBytesContinue("x", 0, 0xABCDu), 0xABCDu);
  // Continuing from 0 is the plain hash.
  EXPECT_EQ(NameHashContinue("name", 0), NameHash("name"));
}

TEST(NameHash, WideHashesLowByteFirst) {
  const char16_t text[] = u"Ab\u3042";
  const unsigned char bytes[] = {'A', 0, 'b', 0, 0x42, 0x30};
  EXPECT_EQ(NameHashWide(text), NameHashBytes(bytes, sizeof bytes));
  EXPECT_EQ(NameHashWide(u""), 0u);
}

TEST(NameHash, MatchesZlibOnRandomInputsAndAlignments) {
  std::mt19937 rng(1234);
  std::vector<unsigned char> buffer(5000);
  for (auto& b : buffer) b = static_cast<unsigned char>(rng());
  for (size_t length : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 65u, 80u, 127u, 128u, 144u, 255u, 1000u, 4096u}) {
    for (size_t offset = 0; offset < 8; ++offset) {
      const unsigned char* p = buffer.data() + offset;
      const uint32_t expected = static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(length)));
      ASSERT_EQ(NameHashBytes(p, length), expected) << "length " << length << " offset " << offset;
      // Splitting anywhere and continuing gives the same id.
      const size_t cut = length / 3;
      ASSERT_EQ(NameHashBytesContinue(p + cut, length - cut, NameHashBytes(p, cut)), expected);
    }
  }
}

TEST(FileNameId, StripsFoldersAndExtension) {
  struct Case {
    const char* path;
    const char* hashed;
  };
  const Case cases[] = {
      {"dir/sub\\name.ext", "name"},
      {"dir\\sub/name.ext", "name"},
      {"name.tar.gz", "name.tar"},
      {"plain", "plain"},
      {"a/b/", ""},
      {"dir/.ext", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameId(c.path), NameHash(c.hashed)) << c.path;
  EXPECT_EQ(FileNameId("dir/.ext"), 0u);
}

}  // namespace
}  // namespace qor::util
