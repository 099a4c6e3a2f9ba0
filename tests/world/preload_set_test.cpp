#include "characters/sample_disc_fixture.h"
#include "engine/assets/asset_manager.h"
#include "graphics_device/texture_image.h"
#include "world/action/icon_set.h"
#include <gtest/gtest.h>

#include <map>

#include "ui/text/text_icon_table.h"
#include "world/action/preload_set.h"

namespace app::system {
namespace {

qor::gfx::PixelBuffer* Texture(uintptr_t n) { return reinterpret_cast<qor::gfx::PixelBuffer*>(n * 16); }

TEST(PreloadSet, AddTextureKeepsIdsSortedAndRefusesDuplicatesAndOverflow) {
  PreloadSet set;
  for (uint32_t id : {50u, 10u, 30u}) EXPECT_TRUE(set.AddTexture(id));
  EXPECT_FALSE(set.AddTexture(30)) << "duplicate";
  ASSERT_EQ(set.entry_count(), 3u);
  EXPECT_EQ(set.entry(0).texture_id, 10u);
  EXPECT_EQ(set.entry(2).texture_id, 50u);
  for (uint32_t id = 100; set.entry_count() < PreloadSet::kTextureCapacity; ++id) ASSERT_TRUE(set.AddTexture(id));
  EXPECT_FALSE(set.AddTexture(1)) << "past the capacity";
  // The ends answer through their own tests; every id in between through the halving.
  EXPECT_EQ(set.FindEntry(10), 0);
  EXPECT_EQ(set.FindEntry(set.entry(PreloadSet::kTextureCapacity - 1).texture_id),
            static_cast<int32_t>(PreloadSet::kTextureCapacity - 1));
  for (uint32_t i = 0; i < set.entry_count(); ++i)
    ASSERT_EQ(set.FindEntry(set.entry(i).texture_id), static_cast<int32_t>(i)) << i;
  for (uint32_t missing : {0u, 20u, 99u, 0xFFFFFFFFu}) EXPECT_EQ(set.FindEntry(missing), -1) << missing;
  EXPECT_EQ(PreloadSet().FindEntry(10), -1) << "an empty set";
}

TEST(PreloadSet, TextIconsAndButtonGroupsBindTexturesAndLabels) {
  PreloadSet set;
  set.AddTexture(0xA);
  set.AddTexture(0xB);
  set.SetTexture(0xA, Texture(1));
  set.SetTexture(0xB, Texture(2));
  qor::gfxt::TextIconTable icons;
  const TextIconRow text[] = {{1, 0xA}, {2, 0xC}};
  set.BindTextIcons(text, 2, icons);
  ASSERT_NE(icons.Find(1), nullptr);
  EXPECT_EQ(icons.Find(1)->texture, Texture(1));
  EXPECT_EQ(icons.Find(2), nullptr) << "an id outside the set binds no icon";

  EXPECT_EQ(set.FindButtonLabel(200), 0u) << "before any binding";
  // Words 0-3: textures at base 0, labels at base 2; a slot past the record binds nothing.
  uint32_t words[4] = {0xA, 0xB, 71, 72};
  std::map<uint32_t, uint32_t> labels = {{71, 1001}, {72, 1002}};
  auto find = [](void* context, uint32_t kind, uint32_t word) -> uint32_t {
    if (kind == 0) return word;
    auto& table = *static_cast<std::map<uint32_t, uint32_t>*>(context);
    return table.count(word) ? table[word] : 0;
  };
  PreloadSet::KeyConfiguration keys{words, 4, find, &labels};
  const ButtonIconRow group[] = {{300, 1}, {200, 0}, {400, 5}};
  set.BindButtonGroup(group, 3, 0, 2, keys, icons);
  set.BindButtonGroup(group, 3, 0, 2, keys, icons);
  EXPECT_EQ(set.binding_count(), 2u) << "rebinding replaces";
  EXPECT_EQ(set.FindButtonLabel(200), 1001u);
  EXPECT_EQ(set.FindButtonLabel(300), 1002u);
  EXPECT_EQ(set.FindButtonLabel(400), 0u);
  EXPECT_EQ(icons.Find(300)->texture, Texture(2));

  const CompositeIconRow composites[] = {{9, {1, 2, 3, 4}}};
  uint32_t out[4] = {7, 7, 7, 7};
  EXPECT_FALSE(PreloadSet::GetIconCombination(composites, 1, 8, out));
  EXPECT_EQ(out[0], 7u) << "untouched";
  EXPECT_TRUE(PreloadSet::GetIconCombination(composites, 1, 9, out));
  EXPECT_EQ(out[3], 4u);
}

}  // namespace
}  // namespace app::system

namespace app::system {
namespace {

class IconSetOnDisc : public actor::SampleCharacterTest {};

TEST_F(IconSetOnDisc, TheSampleDiscCarriesEveryIconTextureAndTheFixedGroupsFillTheBindings) {
  PreloadSet set;
  set.RegisterIconTextures();
  ASSERT_EQ(set.entry_count(), kIconTextureCount) << "173 distinct ids";
  ASSERT_TRUE(engine_->FrameUntil([&] { return set.IsLoaded(); }));
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (uint32_t i = 0; i < set.entry_count(); ++i) {
    ASSERT_NE(set.entry(i).handle, nullptr) << i;
    uint64_t size = 0;
    const void* image = assets->GetAssetDataAndExtra(&size, *set.entry(i).handle, false);
    ASSERT_NE(image, nullptr) << std::hex << set.entry(i).texture_id;
    qor::gfx::QtexHeader header;
    ASSERT_EQ(qor::gfx::ReadQtexHeader(image, size, &header), 0);
    EXPECT_EQ(header.texture_id, set.entry(i).texture_id) << "the file of its own id";
  }
  // Every text icon names a texture of the set.
  for (uint32_t i = 0; i < kTextIconCount; ++i) EXPECT_GE(set.FindEntry(TextIcons()[i].texture_id), 0) << i;

  // The key configuration names the same texture and label for every word here.
  std::vector<uint32_t> words(224, 5);
  const PreloadSet::KeyConfiguration keys{words.data(), static_cast<uint32_t>(words.size()),
                                          [](void*, uint32_t kind, uint32_t) -> uint32_t {
                                            return kind == 0 ? IconTextureIds()[160] : 77u;
                                          },
                                          nullptr};
  qor::gfxt::TextIconTable icons;
  EXPECT_EQ(set.FindButtonLabel(ButtonGroupAt(1).rows[0].icon_id), 0u) << "nothing bound yet";
  set.RefreshButtonIconTextures(keys, icons);
  set.RefreshButtonIconTextures(keys, icons);
  EXPECT_EQ(set.binding_count(), PreloadSet::kBindingCapacity) << "rebinding replaces";
  EXPECT_EQ(set.FindButtonLabel(ButtonGroupAt(2).rows[19].icon_id), 77u);
  uint32_t out[4] = {1, 2, 3, 4};
  EXPECT_TRUE(PreloadSet::GetIconCombination(CompositeIcons()[3].composite_id, out));
  EXPECT_EQ(out[0], CompositeIcons()[3].icon_ids[0]);
  uint32_t untouched[4] = {1, 2, 3, 4};
  EXPECT_FALSE(PreloadSet::GetIconCombination(0x12345678u, untouched));
  EXPECT_EQ(untouched[0], 1u);

  set.ReleaseTextures();
  for (uint32_t i = 0; i < set.entry_count(); ++i) EXPECT_EQ(set.entry(i).handle, nullptr) << i;
}

}  // namespace
}  // namespace app::system
