// The menu's soundtrack edit on a world with a Database and a sound controller.
#include <gtest/gtest.h>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "support/fake_engine_link.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {

class SoundtrackEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::EntitySystem::SetInstance(&entities_);
    zk::CreateTickManager();
    ActionWorldServices services;
    services.database = &database_;
    services.sound = &sound_;
    world_ = new ActionWorld(services, 0);
    world_->CreateUnder(nullptr);
  }
  void TearDown() override {
    zk::Layer* layers[ActionWorld::kLayerCount];
    for (uint32_t i = 0; i < ActionWorld::kLayerCount; ++i) layers[i] = world_->layer_at(i);
    layers[0]->Destroy();
    for (uint32_t i = 1; i < ActionWorld::kLayerCount; ++i) {
      delete layers[i]->proxy();
      delete layers[i];
    }
    delete world_;
    delete layers[0];
    zk::DeleteTickManager();
    core::EntitySystem::SetInstance(nullptr);
  }
  void StorePlaylist(std::initializer_list<uint32_t> cues) {
    auto& music = database_.save_data().slot_data().music;
    music.mode = 1;
    music.playlist_count = 0;
    for (uint32_t cue : cues) music.playlist[music.playlist_count++] = cue;
  }

  core::EntitySystem entities_{nullptr};
  system::testing::FakeEngineLink link_;
  system::Database database_{qor::memory::StaticAllocator()};
  system::GameSoundController sound_{nullptr, nullptr};
  ActionWorld* world_ = nullptr;
};

TEST_F(SoundtrackEditTest, TheEditHoldsSlotTwoAndAChangedListIsLoadedAgain) {
  const zk::TickArgument tick{~uint64_t{0}, 1.0f / 60, 2};
  StorePlaylist({0x11, 0x22});
  world_->UpdateCustomSoundtrack(tick);
  ASSERT_EQ(world_->playlist().count(), 2u);
  const uint32_t playing = world_->custom_track().requested;
  EXPECT_NE(playing, 0u);

  world_->BeginSoundtrackEdit();
  EXPECT_TRUE(world_->soundtrack_editing());
  EXPECT_NE(sound_.requested_mask() & (1u << 2), 0u) << "the menu takes slot 2";
  EXPECT_EQ(world_->playlist().count(), 0u) << "the order is dropped";

  // The menu changed the list: the order and the playing track go.
  world_->UpdateCustomSoundtrack(tick);
  StorePlaylist({0x33});
  world_->EndSoundtrackEdit();
  EXPECT_FALSE(world_->soundtrack_editing());
  EXPECT_EQ(sound_.requested_mask() & (1u << 2), 0u) << "slot 2 is released";
  EXPECT_EQ(world_->playlist().count(), 0u);
  EXPECT_EQ(world_->custom_track().requested, 0u);
  world_->UpdateCustomSoundtrack(tick);
  EXPECT_EQ(world_->playlist().order(), std::vector<uint32_t>{0x33});
}

TEST_F(SoundtrackEditTest, TheSameListKeepsTheOrder) {
  const zk::TickArgument tick{~uint64_t{0}, 1.0f / 60, 2};
  StorePlaylist({0x11, 0x22});
  world_->UpdateCustomSoundtrack(tick);
  world_->EndSoundtrackEdit();
  EXPECT_EQ(world_->playlist().count(), 2u);
  EXPECT_NE(world_->custom_track().requested, 0u);
}

}  // namespace
}  // namespace app::game::action
