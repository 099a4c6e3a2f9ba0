#include "runtime/io/asset_path.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::io {
namespace {

std::string Resolve(const char* path, const char* root = "data/") {
  char out[kMaxPath];
  if (!ResolveAssetPath(out, sizeof(out), path, root)) {
    EXPECT_EQ(out[0], '\0') << "a refused path leaves no partial result";
    return "<refused>";
  }
  return out;
}

TEST(AssetPath, ResolvesDataPathsInsideTheRoot) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"assets:/a/b.bin", "data/a/b.bin"},
      {"/a/b.bin", "data/a/b.bin"},
      {"/assets:/a", "data/a"},
      {"a..b/c", "data/a..b/c"},
      {"", "data/"},
      // Absolute paths and parent segments would leave the root.
      {"C:/x.bin", "<refused>"},
      {"//etc/passwd", "<refused>"},
      {"assets://etc/passwd", "<refused>"},
      {"../x", "<refused>"},
      {"a/../../x", "<refused>"},
      {"a\\..\\x", "<refused>"},
      {"assets:/..", "<refused>"},
      {"a/b:c", "<refused>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.path), c.expected) << c.path;
}

TEST(AssetPath, OutputIsBoundedAndTruncationFails) {
  char out[8];
  EXPECT_TRUE(ResolveAssetPath(out, sizeof(out), "abc", "r/"));
  EXPECT_STREQ(out, "r/abc");
  EXPECT_FALSE(ResolveAssetPath(out, sizeof(out), "abcdef", "r/")) << "needs 9 bytes";
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(ResolveAssetPath(out, 0, "a", "r/"));
}

TEST(AssetPath, RootIsNormalisedAndUsedByDefault) {
  ASSERT_TRUE(SetAssetRoot("C:\\game\\disc"));
  char root[kMaxPath];
  ASSERT_TRUE(GetAssetRoot(root, sizeof(root)));
  EXPECT_STREQ(root, "C:/game/disc/");
  char out[kMaxPath];
  ASSERT_TRUE(ResolveAssetPath(out, sizeof(out), "x.bin"));
  EXPECT_STREQ(out, "C:/game/disc/x.bin");

  EXPECT_FALSE(SetAssetRoot(std::string(255, 'a').c_str())) << "no room for the '/'";
  ASSERT_TRUE(GetAssetRoot(root, sizeof(root)));
  EXPECT_STREQ(root, "C:/game/disc/") << "a refused root leaves the old one";
  ASSERT_TRUE(SetAssetRoot(nullptr));
  ASSERT_TRUE(GetAssetRoot(root, sizeof(root)));
  EXPECT_STREQ(root, "");
}

TEST(AssetPath, EnginePathsMayBeAbsolute) {
  ASSERT_TRUE(SetAssetRoot("data"));
  char out[kMaxPath];
  ASSERT_TRUE(ResolveEnginePath(out, sizeof(out), "/home/u/Saved/save.dat"));
  EXPECT_STREQ(out, "/home/u/Saved/save.dat");
  ASSERT_TRUE(ResolveEnginePath(out, sizeof(out), "settings.ini"));
  EXPECT_STREQ(out, "data/settings.ini");
  EXPECT_FALSE(ResolveEnginePath(out, sizeof(out), "../settings.ini"));
  EXPECT_FALSE(ResolveEnginePath(out, 4, "/home/u"));
  SetAssetRoot(nullptr);
}

}  // namespace
}  // namespace qor::io
