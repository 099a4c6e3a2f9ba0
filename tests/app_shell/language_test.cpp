#include <gtest/gtest.h>

#include <string>

#include "app_shell/font_assets.h"
#include "app_shell/language.h"
#include "disc_assets.h"
#include "engine/assets/asset_container.h"
#include "ui/text/font_manager.h"

namespace app {
namespace {

TEST(Language, PlatformNamesPickTheLanguageAndItsFont) {
  struct Case {
    const char* name;
    uint32_t language;
    const char* font;
  };
  const Case cases[] = {
      {"koreana", 8, "korean"},     {"klingon", 1, "default"},  {"japanese", 1, "default"},
      {nullptr, 1, "default"},      {"schinese", 6, "simplified_chinese"}, {"russian", 9, "russian"},
      {"latam", 13, "default"},     {"tchinese", 7, "traditional_chinese"},
  };
  for (const Case& c : cases) {
    const LanguageChoice choice = ChooseLanguage(c.name, kNoLanguageOverride, kNoVariantOverride);
    EXPECT_EQ(choice.language, c.language) << (c.name ? c.name : "no client");
    EXPECT_EQ(choice.variant, kNoVariantOverride);
    EXPECT_STREQ(LanguageFontName(choice.language), c.font) << (c.name ? c.name : "no client");
  }
  EXPECT_STREQ(LanguageFontName(0), "japanese");
  // The overrides win over the platform.
  const LanguageChoice forced = ChooseLanguage("french", 4, 0);
  EXPECT_EQ(forced.language, 4u);
  EXPECT_EQ(forced.variant, 0u);
  EXPECT_STREQ(TitleFontName(0), "japanese");
  EXPECT_STREQ(TitleFontName(7), "default");
}

TEST(FontAsset, GlyphTextureSidesRoundUpToPowersOfTwoFrom256) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 256}, {200, 256}, {256, 256}, {257, 512},
                                                 {300, 512}, {512, 512}, {1365, 2048}, {2048, 2048}};
  for (const auto& [side, texture] : cases) EXPECT_EQ(AssetOfFont::GlyphTextureSide(side), texture) << side;
}

class FontAssetsTest : public app_test::DiscAssets {
 protected:
  AssetOfFont* Find(uint32_t id) {
    zk::NewAssetContainer* fonts = assets_->FindContainer(&AssetOfFont::kTypeTag);
    if (fonts == nullptr) return nullptr;
    zk::SectionScope lock(fonts->lock());
    return static_cast<AssetOfFont*>(fonts->Find(id));
  }
};

TEST_F(FontAssetsTest, AFontRequestedTwiceIsOneAssetReleasedTwice) {
  RegisterApplicationAssetKinds(assets_);
  ASSERT_NE(qor::gfxt::FontManager::Get(), nullptr);
  SelectLanguageFont(assets_, kMainFontId, 1, 300, 300, 1.0f);
  SelectLanguageFont(assets_, kMainFontId, 1, 2048, 2048, 1.0f);
  AssetOfFont* font = Find(kMainFontId);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->width(), 512u) << "the first request's size holds";
  EXPECT_EQ(font->height(), 512u);
  EXPECT_EQ(font->reference_count, 2u);
  ASSERT_TRUE(Pump([&] { return !IsFontLoading(assets_); }));
  qor::gfxt::Font* loaded = qor::gfxt::FontManager::Get()->Find(kMainFontId);
  ASSERT_NE(loaded, nullptr);
  EXPECT_GT(loaded->pixel_size(), 0) << "the font file loaded into the manager";

  ReleaseFont(assets_, kMainFontId);
  EXPECT_EQ(font->reference_count, 1u);
  EXPECT_EQ(font->queued_for_release, 0);
  ReleaseFont(assets_, kMainFontId);
  EXPECT_EQ(font->reference_count, 0u);
  EXPECT_EQ(font->queued_for_release, 1);
  ReleaseFont(assets_, 0x12345678u);  // unknown: nothing changes
  ASSERT_TRUE(Pump([&] { return Find(kMainFontId) == nullptr; }));
  EXPECT_EQ(qor::gfxt::FontManager::Get()->Find(kMainFontId), nullptr) << "the unload released the font id";
}

TEST_F(FontAssetsTest, SizesScaleWithTheInterfaceAndAMissingFileLoadsNothing) {
  RegisterApplicationAssetKinds(assets_);
  RequestTitleFont(assets_, kTitleFontId, 7, 200, 400, 1.5f);
  AssetOfFont* title = Find(kTitleFontId);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->width(), 512u);   // 300
  EXPECT_EQ(title->height(), 1024u);  // 600
  // The disc has no Korean font: the asset fails and counts as not loading.
  SelectLanguageFont(assets_, kInterfaceFontId, 8, 1024, 1024, 1.0f);
  ASSERT_TRUE(Pump([&] { return !IsFontLoading(assets_); }));
  EXPECT_TRUE(IsFontRegistered(assets_, kInterfaceFontId));
  EXPECT_EQ(qor::gfxt::FontManager::Get()->Find(kInterfaceFontId), nullptr);
  ReleaseFont(assets_, kTitleFontId);
  ReleaseFont(assets_, kInterfaceFontId);
}

TEST(FontAssetKinds, NothingIsRequestedWithoutTheFontKind) {
  SelectLanguageFont(nullptr, kMainFontId, 1, 2048, 2048, 1.0f);
  EXPECT_FALSE(IsFontRegistered(nullptr, kMainFontId));
  EXPECT_FALSE(IsFontLoading(nullptr));
}

}  // namespace
}  // namespace app
