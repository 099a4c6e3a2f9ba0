// The menu's soundtrack edit on a world with a Database and a sound controller.
#include <gtest/gtest.h>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "support/bare_action_world.h"
#include "support/fake_engine_link.h"

namespace app::game::action {
namespace {

class SoundtrackEditTest : public ::testing::Test {
 protected:
  static ActionWorldServices Services(system::Database* database, system::GameSoundController* sound) {
    ActionWorldServices services;
    services.database = database;
    services.sound = sound;
    return services;
  }
  void StorePlaylist(std::initializer_list<uint32_t> cues) {
    auto& music = database_.save_data().slot_data().music;
    music.mode = 1;
    music.playlist_count = 0;
    for (uint32_t cue : cues) music.playlist[music.playlist_count++] = cue;
  }

  system::testing::FakeEngineLink link_;
  system::Database database_{qor::memory::StaticAllocator()};
  system::GameSoundController sound_{nullptr, nullptr};
  test_support::BareActionWorld world_{Services(&database_, &sound_)};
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
  // The order is built again once the track record is idle (its music list request ends).
  for (int i = 0; i < 8 && world_->playlist().count() == 0; ++i) world_->UpdateCustomSoundtrack(tick);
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
