// The world's music slots on a world with a Database and a sound controller: the menu's
// soundtrack edit; the track records ask the add-on music list for their tracks, the
// playlist moves on every idle tick, and the battle slot is given up once its music has
// faded out.
#include <gtest/gtest.h>

#include <vector>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/addon_lists.h"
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

// The track records' tests also look at the music list's sheet entries.
class ActionWorldMusic : public SoundtrackEditTest {
 protected:
  // The music list's entry of the sheet the menu's track plays under.
  bool SheetNoted() {
    qor::async::ScopedCriticalSection hold(database_.addon_lock());
    const auto& list = database_.music_list();
    for (uint32_t sheet = 0x6D5C0001u; sheet <= 0x6D5C0002u; ++sheet)
      if (list.FindSheetTrack(sheet) != nullptr) return true;
    return false;
  }

  const zk::TickArgument tick_{~uint64_t{0}, 1.0f / 60, 2};
};

// A request asks the music list for the track under the record's sheet and waits while the
// list enumerates; a track the list lacks ends in 3 and 0, and its sheet entry is released.
TEST_F(ActionWorldMusic, ATrackWaitsForTheMusicListAndAnUnknownOneIsReleased) {
  world_->RequestMenuTrack(0x1234);
  std::vector<uint32_t> states;
  for (int i = 0; i < 8 && (states.empty() || states.back() != 3); ++i) {
    world_->UpdateCustomSoundtrack(tick_);
    states.push_back(world_->menu_track().state);
    if (states.back() == 1) {
      EXPECT_TRUE(SheetNoted()) << "the sheet asks for the track";
    }
  }
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states.front(), 1u) << "the list's enumeration is waited for";
  EXPECT_EQ(states.back(), 3u);
  EXPECT_EQ(sound_.requested_mask() & (1u << 2), 0u) << "an unknown track requests no slot";
  world_->UpdateCustomSoundtrack(tick_);
  EXPECT_EQ(world_->menu_track().state, 0u);
  EXPECT_FALSE(SheetNoted()) << "the sheet's track is released";
  EXPECT_EQ(world_->menu_track().current, 0x1234u) << "not tried again while requested";
}

// The order moves on every tick on which the custom track is idle, also while the hold
// keeps it from starting a track.
TEST_F(ActionWorldMusic, ThePlaylistAdvancesOnEveryIdleTickAlsoUnderTheHold) {
  StorePlaylist({0x11, 0x22, 0x33});
  world_->set_playlist_hold(true);
  std::vector<uint32_t> requested;
  for (int i = 0; i < 4; ++i) {
    world_->UpdateCustomSoundtrack(tick_);
    EXPECT_EQ(world_->custom_track().state, 0u) << "the hold starts nothing";
    requested.push_back(world_->custom_track().requested);
  }
  EXPECT_EQ(requested, (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x11}));
}

// Out of battle the battle slot is stopped and marked: the controller gives it up once its
// music no longer plays, so that a lower slot becomes audible again.
TEST_F(ActionWorldMusic, TheStoppedBattleSlotIsGivenUp) {
  sound_.ActivateMusicSlot(4);
  sound_.ActivateMusicSlot(3);
  sound_.PlayMusicSlot(3, 0x1234u, 0.0f, 0, 0);
  world_->UpdateFieldMusic(1.0f / 60.0f);
  EXPECT_NE(sound_.release_mask() & (1u << 3), 0u) << "slot 3 marked stopped";
  for (int i = 0; i < 3; ++i) sound_.Update(1.0f / 60.0f);
  EXPECT_EQ(sound_.requested_mask() & (1u << 3), 0u) << "given up after its fade";
  EXPECT_NE(sound_.requested_mask() & (1u << 4), 0u);
  EXPECT_EQ(sound_.music().requested(), 4u) << "the scenario slot is the audible one again";
}

}  // namespace
}  // namespace app::game::action
