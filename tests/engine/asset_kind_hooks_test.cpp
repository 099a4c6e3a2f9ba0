#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "asset_test_disc.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"

namespace {

// What each hook saw of the texture kinds when it ran.
struct Seen {
  bool registered = false, removed = false;
  bool textures_when_registered = false, textures_when_removed = false;
};
Seen g_seen;

bool HasTextureKinds(zk::NewAssetManager* m) {
  return m->FindContainer(&zk::AssetOfTexture::kTypeTag) != nullptr &&
         m->FindContainer(&zk::AssetOfTextureArchive::kTypeTag) != nullptr;
}

TEST(AssetKindHooks, ExtraKindsComeAfterTheTextureKindsAndGoBeforeThem) {
  asset_test::TestDisc disc;
  asset_test::FakeAddonSource addons;
  asset_test::FileSystemScope fs(disc.root());
  ASSERT_TRUE(fs.ok());
  g_seen = {};
  zk::SetExtraAssetKinds(
      [](zk::NewAssetManager* m) {
        g_seen.registered = true;
        g_seen.textures_when_registered = HasTextureKinds(m);
      },
      [](zk::NewAssetManager* m) {
        g_seen.removed = true;
        g_seen.textures_when_removed = HasTextureKinds(m);
      });
  {
    zk::AssetManager assets(3, qor::memory::StaticAllocator(), &addons);
    EXPECT_TRUE(g_seen.registered);
    EXPECT_TRUE(g_seen.textures_when_registered);
    EXPECT_FALSE(g_seen.removed);
    assets.manager()->StopArchives();
  }
  EXPECT_TRUE(g_seen.removed);
  EXPECT_TRUE(g_seen.textures_when_removed);
  zk::SetExtraAssetKinds(nullptr, nullptr);
  g_seen = {};
  {
    zk::AssetManager assets(3, qor::memory::StaticAllocator(), &addons);
    assets.manager()->StopArchives();
  }
  EXPECT_FALSE(g_seen.registered);  // no hooks: no extra kinds
}

}  // namespace
