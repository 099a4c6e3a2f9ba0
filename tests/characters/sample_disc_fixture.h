#pragma once
// The sample disc built from its sources, the engine's frame over it with the database
// and the "LoadingJob" ticker as the application installs them, and an entity system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/character_links.h"
#include "characters/loading_job.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_system.h"
#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "support/scratch_folder.h"

namespace app::actor {

class SampleCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStateBehaviorRegistry();
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    const std::string manifest = std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt";
    ASSERT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.path(), &error)) << error;
    engine_ = std::make_unique<game_data_test::EngineOverDisc>(disc_.path());
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(64);
    core::EntitySystem::SetInstance(system_.get());
    app::SetLoadingJobList(&jobs_);
    engine_->Add(new app::LoadingJobTicker(&jobs_));
    SetCharacterDatabase(&engine_->database());
    ASSERT_TRUE(engine_->FrameUntil([&] { return engine_->database().loaded(); }));
  }
  void TearDown() override {
    SetCharacterDatabase(nullptr);
    app::SetLoadingJobList(nullptr);
    // The entity system's tray lives in the engine's game layer: it goes first.
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    engine_.reset();
  }

  test_support::ScratchFolder disc_;
  std::unique_ptr<game_data_test::EngineOverDisc> engine_;
  std::unique_ptr<core::EntitySystem> system_;
  app::LoadingJobList jobs_;
};

}  // namespace app::actor
