#pragma once
// The engine's tasks, tick phases and asset step over a data folder, with the
// database and its ticker as the root layer creates them.
#include <memory>
#include <string>

#include "engine/assets/asset_services.h"
#include "engine/asset_test_disc.h"
#include "engine/objects/engine_layer.h"
#include "engine/fake_engine.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "game_data/database.h"
#include "game_data/ticker_for_database_service.h"
#include "runtime/async/thread.h"

namespace game_data_test {

using app::system::Database;
using app::system::TickerForDatabaseService;

class RootScheme : public zk::testing::TestScheme {
 public:
  explicit RootScheme(std::string root) : root_(std::move(root)) {}
  const char* GetDataRoot() override { return root_.c_str(); }

 private:
  std::string root_;
};

class EngineOverDisc {
 public:
  explicit EngineOverDisc(const std::string& root) : scheme_(root), engine_(&scheme_) {
    engine_.set_services(&services_);
    engine_.set_frame_pacing_off(true);
    engine_.InitTasks();
    engine_.InitAssets();
    zk::CreateEngineLayer();
    layer_ = zk::EngineLayer::Get()->game_layer();
    database_ = std::make_unique<Database>(qor::memory::StaticAllocator());
    Add(new TickerForDatabaseService(database_.get(), &EngineOverDisc::KeepFrameTime, this));
  }
  ~EngineOverDisc() {
    zk::TickManager::Get()->DetachAll();
    engine_.UpdateFrame(kStep);  // the layer pass releases the detached tickers
    database_.reset();
    zk::DestroyEngineLayer();
    engine_.ShutdownAssets();
    engine_.ShutdownTasks();
  }
  void Add(zk::TickProxy* ticker) {
    zk::TickManager::Get()->AddTicker(ticker);
    layer_->AddObject(ticker);
  }
  void Frame() { engine_.UpdateFrame(kStep); }
  template <typename Done>
  // Runs frames until `done`, for at least `frames` milliseconds: a save's file work on a
  // loaded machine can take seconds, so the bound is time, not a count of quick frames.
  bool FrameUntil(Done done, int frames = 20000) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (done()) return true;
      qor::async::Sleep(1);
    }
    return false;
  }

  static constexpr float kStep = 1.0f / 60.0f;
  Database& database() { return *database_; }
  zk::testing::TestEngine& engine() { return engine_; }
  float frame_time = 0.0f;

 private:
  static void KeepFrameTime(void* self, float step) { static_cast<EngineOverDisc*>(self)->frame_time = step; }

  // The sample disc's add-on, listed as the platform client would list it.
  asset_test::FakeAddonSource addons_{{{2001, "sample add-on"}}};
  zk::AssetServices services_{qor::memory::StaticAllocator(), &addons_};
  RootScheme scheme_;
  zk::testing::TestEngine engine_;
  zk::Layer* layer_ = nullptr;
  std::unique_ptr<Database> database_;
};

}  // namespace game_data_test
