#include <gtest/gtest.h>

#include "asset_test_disc.h"
#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/texture_data_lookup.h"
#include "fake_engine.h"
#include "runtime/memory/allocator.h"
#include "support/scratch_folder.h"

namespace zk {
namespace {

// The engine's asset step over the asset manager installs the texture-data look-up, and
// resuming the engine lets the add-on manager list the add-ons again (the user may have
// installed some while the game was in the background).
TEST(EngineResume, ResumeLetsTheAddonManagerScanAgain) {
  test_support::ScratchFolder root;
  ASSERT_FALSE(root.path().empty());
  asset_test::FakeAddonSource source{{{2001, "sample add-on"}}};
  AssetServices services(qor::memory::StaticAllocator(), &source);
  services.InitAssets(3, 4, 8, root.path().c_str());
  EXPECT_NE(InstalledTextureDataLookup(), nullptr) << "the asset step installs the texture-data look-up";
  NewAssetManager& assets = *services.asset_manager()->manager();
  AddonManager& addons = *assets.addon_manager();
  auto scan = [&] {
    {
      ReaderWriterLock::WriteScope write(assets.archive_lock());
      addons.RequestScan(false);
    }
    return asset_test::PumpUntil(assets, [&] { return !addons.IsBusy() && addons.pending_requests() == 0; });
  };
  ASSERT_TRUE(scan());
  ASSERT_EQ(source.listings.load(), 1);
  ASSERT_NE(addons.last_scan_result(), 0u);
  ASSERT_TRUE(scan());
  EXPECT_EQ(source.listings.load(), 1) << "no second listing before the engine resumes";

  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  engine.set_services(&services);
  engine.Suspend(1);
  engine.Resume(1);
  ASSERT_TRUE(scan());
  EXPECT_EQ(source.listings.load(), 2);
  services.ShutdownAssets();
  EXPECT_EQ(InstalledTextureDataLookup(), nullptr);
}

}  // namespace
}  // namespace zk
