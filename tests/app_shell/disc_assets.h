#pragma once
// The asset step over the sample disc: the file system, the asset manager and its first
// packed archive, as the engine's asset step makes them, over a graphics device (fonts
// make their glyph pages on it).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app_shell/font_assets.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_services.h"
#include "graphics_device/gfx_fixture.h"
#include "runtime/async/thread.h"

namespace app_test {

class DiscAssets : public qor::gfx::GfxTest {
 protected:
  void SetUp() override {
    qor::gfx::GfxTest::SetUp();
    services_.InitAssets(3, 8, 16, VELDRAKE_DISC_DIR);
    ASSERT_TRUE(services_.file_system_ready());
    assets_ = zk::NewAssetManager::Instance();
    ASSERT_NE(assets_, nullptr);
    ASSERT_TRUE(Pump([&] { return services_.IsStartupArchiveReady(); }));
  }
  void TearDown() override {
    services_.StopArchives();
    app::UnregisterApplicationAssetKinds(assets_);
    services_.ShutdownAssets();
    qor::gfx::GfxTest::TearDown();
  }
  // Runs the asset manager's frame step until `done` (at most 30 s).
  bool Pump(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      services_.UpdateAssets();
      qor::async::Sleep(1);
    }
    return true;
  }
  zk::AssetServices services_;
  zk::NewAssetManager* assets_ = nullptr;
};

}  // namespace app_test
