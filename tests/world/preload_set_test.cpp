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
