// The game sound controller: volume channels and their categories, mute, and the music
// slots played through the effect service.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effect_service_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"

namespace app::system::test {
namespace {

namespace kit = host::kit::audio;

// Music on the fader pool, all looping.
enum : uint32_t { kMusicA = 0x700, kMusicB = 0x701, kMusicLong = 0x702 };
constexpr float kStep = 1.0f / 60.0f;

struct MovieCall {
  uint32_t slot;
  float volume;
};
std::vector<MovieCall> g_movie_calls;
void RecordMovie(uint32_t slot, float volume, float) { g_movie_calls.push_back({slot, volume}); }

class ControllerTest : public EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    music_ = SoundBankAsset("sounds/music.zksnd",
                            {{kMusicA, kLoopCue, 1}, {kMusicB, kLoopCue, 1}, {kMusicLong, kLoopCue, 1}});
    RegisterSounds(0, kCommon, music_);
    controller_ = std::make_unique<GameSoundController>(nullptr, service_.get());
    service_->set_sound_event_listener(controller_.get());
  }
  void TearDown() override {
    service_->set_sound_event_listener(nullptr);
    controller_.reset();
    GameSoundController::set_movie_volume_hook(nullptr);
    EffectServiceTest::TearDown();
  }
  void Updates(int n) {
    for (int i = 0; i < n; ++i) controller_->Update(kStep);
  }
  const MusicSlot& Slot(uint32_t i) { return controller_->music().slot(i); }
  const MusicTrack& Current(uint32_t i) { return Slot(i).tracks[Slot(i).current]; }
  kit::testing::PlayerInfo InfoOf(EffectHandle h) {
    SoundPlayer* p = PlayerOf(h);
    EXPECT_NE(p, nullptr);
    return p != nullptr ? kit::testing::GetPlayerInfo(p->KitPlayer()) : kit::testing::PlayerInfo{};
  }
  // Plays `sound` on `slot` and makes it audible: the first frame moves the focus, the
  // second starts the sound.
  void StartMusic(uint32_t slot, uint32_t sound) {
    controller_->PlayMusicSlot(slot, sound, 0.0f, 0);
    controller_->ActivateMusicSlot(slot);
    Frame();
    Frame();
  }

  zk::AssetHandle music_ = 0;
  std::unique_ptr<GameSoundController> controller_;
};

TEST_F(ControllerTest, AFadeMovesTheChannelAndTheCategoriesItFeedsEveryUpdate) {
  controller_->SetVolume(3, 0.5f, 1.0f);
  Updates(30);
  EXPECT_NEAR(controller_->volumes().channel(3).current, 0.75f, 1e-3f);
  EXPECT_NEAR(controller_->output(GameSoundController::kCategory7), 0.75f, 1e-3f);
  EXPECT_NEAR(kit::testing::GetCategoryVolume(7), 0.75f, 1e-3f);
  EXPECT_FLOAT_EQ(kit::testing::GetCategoryVolume(9), 1.0f);
  Updates(31);
  EXPECT_EQ(controller_->volumes().channel(3).current, 0.5f);
  EXPECT_FALSE(controller_->volumes().fading(3));
  EXPECT_FLOAT_EQ(kit::testing::GetCategoryVolume(7), 0.5f);
}

TEST_F(ControllerTest, ASameTargetKeepsTheFadeUnlessItWouldArriveSooner) {
  controller_->SetVolume(3, 0.5f, 1.0f);
  Updates(30);
  controller_->SetVolume(3, 0.5f, 0.5f);  // exactly the remaining time
  VolumeChannel c = controller_->volumes().channel(3);
  EXPECT_EQ(c.duration, 1.0f);
  EXPECT_EQ(c.start, 1.0f);
  controller_->SetVolume(3, 0.5f, 0.2f);
  c = controller_->volumes().channel(3);
  EXPECT_EQ(c.duration, 0.2f);
  EXPECT_EQ(c.elapsed, 0.0f);
  EXPECT_NEAR(c.start, 0.75f, 1e-3f);
}

TEST_F(ControllerTest, VolumesAreClampedAndChannelsOutsideTheTableIgnored) {
  struct Case {
    uint32_t channel;
    float first, second;
    float expected;
  } cases[] = {{2, 0.5f, 2.0f, 1.0f}, {4, 0.5f, -1.0f, 0.0f}, {12, 0.5f, 0.5f, 1.0f}, {40, 0.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    controller_->SetVolume(c.channel, c.first, 0.0f);
    controller_->SetVolume(c.channel, c.second, 0.0f);
    Updates(1);
    EXPECT_EQ(controller_->volumes().channel(c.channel).current, c.expected);
  }
  for (uint32_t o = 0; o < GameSoundController::kOutputCount; ++o) {
    if (o == GameSoundController::kCategory9 || o == GameSoundController::kCategory30 ||
        o == GameSoundController::kCategory8 || o == GameSoundController::kCategory29) {
      continue;
    }
    EXPECT_EQ(controller_->output(o), 1.0f) << o;
  }
}

TEST_F(ControllerTest, EachChannelReachesExactlyTheCategoriesItFeeds) {
  // Expected volume of categories 7, 30, 9, 8, 29 and the movie with the channel at 0.
  struct Case {
    uint32_t channel;
    float expected[6];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},  {1, {0, 0, 0, 0, 0, 0}},  {2, {0, 1, 1, 1, 1, 1}},  {3, {0, 1, 1, 1, 1, 1}},
      {4, {1, 1, 0, 1, 1, 1}},  {5, {1, 1, 0, 1, 1, 1}},  {6, {1, 0, 1, 0, 0, 1}},  {7, {1, 0, 1, 0, 0, 1}},
      {8, {1, 1, 1, 1, 1, 0}},  {9, {0, 0, 0, 0, 0, 1}},  {10, {0, 0, 0, 0, 1, 1}}, {11, {1, 1, 0, 0, 1, 1}},
  };
  const uint32_t categories[5] = {7, 30, 9, 8, 29};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    controller_->SetVolume(c.channel, 0.0f, 0.0f);
    Updates(1);
    for (uint32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(kit::testing::GetCategoryVolume(categories[k]), c.expected[k]) << categories[k];
    }
    EXPECT_EQ(controller_->output(GameSoundController::kMovie), c.expected[5]);
    controller_->SetVolume(c.channel, 1.0f, 0.0f);
    Updates(1);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(kit::testing::GetCategoryVolume(categories[k]), 1.0f);
  }
}

TEST_F(ControllerTest, ResetVolumesKeepsTheOptionChannels) {
  for (uint32_t n = 0; n < GameSoundController::kChannelCount; ++n) controller_->SetVolume(n, 0.25f, 0.0f);
  Updates(1);
  controller_->ResetVolumes();
  Updates(1);
  for (uint32_t n = 0; n < GameSoundController::kChannelCount; ++n) {
    const bool option = n == 0 || n == 2 || n == 4 || n == 6;
    EXPECT_EQ(controller_->volumes().channel(n).current, option ? 0.25f : 1.0f) << n;
  }
}

TEST_F(ControllerTest, MuteSilencesTheCategoriesAndTheMovieWhileTheOutputsKeepTheirProducts) {
  GameSoundController::set_movie_volume_hook(RecordMovie);
  g_movie_calls.clear();
  controller_->SetVolume(8, 0.5f, 0.0f);
  controller_->SetVolume(3, 0.5f, 0.0f);
  Updates(1);
  service_->SetEventListenerFlag(1);
  service_->SetEventListenerFlag(1);
  EXPECT_EQ(controller_->mute(), 1);
  for (uint32_t c : {7u, 30u, 9u, 8u, 29u}) EXPECT_EQ(kit::testing::GetCategoryVolume(c), 0.0f) << c;
  controller_->SetVolume(3, 0.25f, 0.0f);
  Updates(1);
  EXPECT_EQ(kit::testing::GetCategoryVolume(7), 0.0f);
  EXPECT_EQ(controller_->output(GameSoundController::kCategory7), 0.25f);
  service_->SetEventListenerFlag(0);
  EXPECT_EQ(kit::testing::GetCategoryVolume(7), 0.25f);
  EXPECT_EQ(kit::testing::GetCategoryVolume(30), 1.0f);
  ASSERT_EQ(g_movie_calls.size(), 2u);
  EXPECT_EQ(g_movie_calls[0].slot, GameSoundController::kMovieSlot);
  EXPECT_EQ(g_movie_calls[0].volume, 0.0f);
  EXPECT_EQ(g_movie_calls[1].volume, 0.5f);
}

TEST_F(ControllerTest, VolumeRequestsFromManyThreadsAgainstTheUpdate) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; !stop.load(); ++i) controller_->SetVolume((t * 3 + i) % 14, (i % 5) * 0.25f, (i % 3) * 0.1f);
    });
  }
  Updates(200);
  stop = true;
  for (std::thread& t : threads) t.join();
  for (uint32_t n = 0; n < GameSoundController::kChannelCount; ++n) controller_->SetVolume(n, 0.5f, 0.0f);
  Updates(1);
  EXPECT_FLOAT_EQ(controller_->output(GameSoundController::kCategory29), 0.5f * 0.5f * 0.5f * 0.5f * 0.5f);
}

TEST_F(ControllerTest, AChangeOfSoundCrossFadesOnTheOtherTrack) {
  StartMusic(0, kMusicA);
  const EffectHandle a = Current(0).handle;
  ASSERT_TRUE(Live(a));
  controller_->PlayMusicSlot(0, kMusicB, 1.0f, 0);
  Frame();
  const EffectHandle b = Current(0).handle;
  ASSERT_TRUE(Live(b));
  EXPECT_NE(a, b);
  EXPECT_EQ(Current(0).sound_id, kMusicB);
  EXPECT_EQ(InfoOf(b).fade_in_ms, 1000);
  EXPECT_TRUE(Live(a));  // fading out
  EXPECT_TRUE(FramesUntil([&] { return !Live(a); }, 200));
  EXPECT_TRUE(Live(b));

  // The same sound again writes nothing.
  controller_->PlayMusicSlot(0, kMusicB, 3.0f, 0);
  EXPECT_EQ(Slot(0).request.fade_out, 0.0f);
  Frame();
  EXPECT_EQ(Current(0).handle, b);
}

TEST_F(ControllerTest, StoppingTheAudibleSlotFreesItOnceItsSoundHasGone) {
  StartMusic(0, kMusicA);
  const EffectHandle a = Current(0).handle;
  controller_->RequestMusicSlotRelease(0);
  controller_->StopMusicSlot(0, 0.2f);
  Frame();
  EXPECT_EQ(controller_->requested_mask(), 1u);  // still in use: the track keeps its id until the sound is gone
  EXPECT_TRUE(FramesUntil([&] { return !Live(a) && Slot(0).in_use == 0; }, 200));
  Frame();
  EXPECT_EQ(controller_->requested_mask(), 0u);
  EXPECT_EQ(controller_->release_mask(), 0u);
  EXPECT_EQ(controller_->music().requested(), GameSoundController::kMusicSlotCount);
}

TEST_F(ControllerTest, AHigherSlotTakesTheFocusAndTheLowerResumesWhereItWasLeft) {
  StartMusic(2, kMusicLong);
  const EffectHandle first = Current(2).handle;
  for (int i = 0; i < 20; ++i) Frame();
  controller_->PlayMusicSlot(0, kMusicA, 0.0f, 0);
  controller_->ActivateMusicSlot(0);
  Frame();
  EXPECT_EQ(controller_->music().audible(), 0u);
  const float resume = Current(2).resume_time;
  EXPECT_GT(resume, 0.2f);
  EXPECT_EQ(Current(2).sound_id, kMusicLong);
  EXPECT_EQ(Slot(2).request.block, Current(2).block);
  EXPECT_EQ(InfoOf(first).fade_out_ms, 500);
  Frame();
  ASSERT_TRUE(Live(Current(0).handle));
  EXPECT_EQ(Current(0).sound_id, kMusicA);

  controller_->DeactivateMusicSlot(0);
  Frame();
  Frame();
  const EffectHandle back = Current(2).handle;
  ASSERT_TRUE(Live(back));
  EXPECT_NE(back, first);
  const kit::testing::PlayerInfo info = InfoOf(back);
  EXPECT_EQ(info.fade_in_ms, 500);
  EXPECT_EQ(info.start_time_ms, static_cast<uint32_t>(resume * 1000.0f));
}

TEST_F(ControllerTest, ASilentSlotOnlyRemembersItsRequests) {
  StartMusic(0, kMusicA);
  const uint32_t active = service_->active_count();
  controller_->PlayMusicSlot(3, kMusicB, 0.0f, 0);
  controller_->ActivateMusicSlot(3);
  controller_->SetMusicSlotVolume(3, 0.5f, 0.0f);
  Frame();
  EXPECT_EQ(service_->active_count(), active);
  EXPECT_EQ(Current(3).sound_id, kMusicB);
  EXPECT_EQ(Current(3).volume, 0.5f);
  EXPECT_FALSE(Current(3).has_sound());
  EXPECT_EQ(controller_->music().audible(), 0u);
}

TEST_F(ControllerTest, AVolumeRequestReachesThePlayerWithoutARestart) {
  StartMusic(0, kMusicLong);
  const EffectHandle h = Current(0).handle;
  controller_->SetMusicSlotVolume(0, 0.5f, 0.1f);
  ASSERT_TRUE(FramesUntil([&] { return std::fabs(InfoOf(h).volume - 0.5f) < 1e-3f; }, 60));
  EXPECT_EQ(Current(0).handle, h);
  EXPECT_EQ(Slot(0).request.volume_fade, 0.0f);
}

TEST_F(ControllerTest, ReleaseAllStopsTheMusicAndForgetsTheSlots) {
  StartMusic(1, kMusicA);
  controller_->SetVolume(9, 0.0f, 0.0f);
  service_->ReleaseAll();
  EXPECT_EQ(controller_->requested_mask(), 0u);
  EXPECT_EQ(controller_->music().audible(), GameSoundController::kMusicSlotCount);
  EXPECT_EQ(Slot(1).request.sound_id, 0u);
  Frame();
  EXPECT_EQ(controller_->volumes().channel(9).current, 1.0f);
  EXPECT_EQ(service_->active_count(), 0u);
}

}  // namespace
}  // namespace app::system::test
