#include "effects_sound/sound/sound_layer.h"

#include <gtest/gtest.h>

#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/io/file_system.h"
#include "sound_fixture.h"

namespace app::system::test {
namespace {

TEST_F(SoundLayerTest, BuildsPoolsBankSlotsAndTheStreamingBudget) {
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(SoundLayer::Get(), layer_);
  EXPECT_EQ(bank_, 0);
  EXPECT_EQ(layer_->PoolCount(), 2u);
  EXPECT_EQ(layer_->Pool(0).count, 3);
  EXPECT_TRUE(layer_->Pool(1).fader);
  const kit::testing::KitInfo info = kit::testing::GetKitInfo();
  EXPECT_EQ(info.voice_pools, 2u);
  EXPECT_EQ(info.bandwidth_budgets, 1u);
  EXPECT_EQ(info.last_max_streams, 2u);
  EXPECT_EQ(info.config.thread_model, 0u);
  EXPECT_EQ(info.config.max_categories, 6u);
  EXPECT_EQ(info.config.hca_mx_mixers, 0u);
  EXPECT_NE(info.random_seed, 0u);
  EXPECT_EQ(layer_->WaveBankBindings(), 1);
  EXPECT_TRUE(layer_->Bank(0).holds_binding);
}

// A second layer is refused: the first keeps the kit, its pools and banks and still plays.
TEST_F(SoundLayerTest, SecondCreateIsRefusedWhileALayerExists) {
  ASSERT_NE(Make(), nullptr);
  const kit::testing::KitInfo before = kit::testing::GetKitInfo();
  EXPECT_EQ(SoundLayer::Create(settings_, qor::memory::GlobalAllocator()), nullptr);
  EXPECT_EQ(SoundLayer::Get(), layer_);
  EXPECT_EQ(kit::testing::GetKitInfo().voice_pools, before.voice_pools);
  const SoundPlayerId id = layer_->Play(bank_, kLoopCue, 0);
  Step(17);
  ASSERT_NE(layer_->FindPlayer(id), nullptr);
  EXPECT_TRUE(layer_->FindPlayer(id)->IsPlaying());
  SoundLayer::Destroy();
  EXPECT_EQ(SoundLayer::Get(), nullptr);
  layer_ = SoundLayer::Create(settings_, qor::memory::GlobalAllocator());
  EXPECT_NE(layer_, nullptr) << "a new layer once the first is gone";
}

TEST_F(SoundLayerTest, PlayerIdsCarrySerialSlotAndPoolAndGoStale) {
  ASSERT_NE(Make(), nullptr);
  const SoundPlayerId first = layer_->Play(bank_, kLoopCue, 0);
  ASSERT_NE(first, kNoSoundPlayer);
  EXPECT_EQ(first, 1u << 16);  // serial 1, slot 0, pool 0
  SoundPlayer* p = layer_->FindPlayer(first);
  ASSERT_NE(p, nullptr);
  p->Stop(0);
  Step(17);  // the update sees the kit player stopped and releases it
  EXPECT_EQ(layer_->FindPlayer(first), nullptr);
  const SoundPlayerId second = layer_->Play(bank_, kLoopCue, 0);
  EXPECT_EQ(second, 2u << 16);
  EXPECT_EQ(layer_->FindPlayer(first), nullptr);
  EXPECT_NE(layer_->FindPlayer(second), nullptr);
  // Ids whose pool or slot byte lies outside the tables find nothing.
  EXPECT_EQ(layer_->FindPlayer((2u << 16) | 5u), nullptr);
  EXPECT_EQ(layer_->FindPlayer((2u << 16) | (200u << 8)), nullptr);
  EXPECT_EQ(layer_->FindPlayer(kNoSoundPlayer), nullptr);
  // No bank, a free bank, and a cue the sheet does not hold give no player.
  EXPECT_EQ(layer_->Play(0xFFFFFFFFu, kLoopCue, 0), kNoSoundPlayer);
  EXPECT_EQ(layer_->Play(3, kLoopCue, 0), kNoSoundPlayer);
  EXPECT_EQ(layer_->Play(bank_, 99, 0), kNoSoundPlayer);
}

TEST_F(SoundLayerTest, StealsTheLowestPriorityAndLongestPlayingOnly) {
  ASSERT_NE(Make(), nullptr);
  SoundPlayerId ids[3];
  ids[0] = layer_->Play(bank_, kLoopCue, 0);
  Step(50);
  ids[1] = layer_->Play(bank_, kLoopCue, 0);
  ids[2] = layer_->Play(bank_, kHighCue, 0);
  Step(20);
  // A low-priority cue finds every player busy with higher priorities.
  EXPECT_EQ(layer_->Play(bank_, kLowCue, 0), kNoSoundPlayer);
  for (SoundPlayerId id : ids) EXPECT_TRUE(layer_->FindPlayer(id)->IsPlaying());
  // An equal priority steals the one of the two priority-10 players that has played longer.
  const SoundPlayerId stolen = layer_->Play(bank_, kShortCue, 0);
  ASSERT_NE(stolen, kNoSoundPlayer);
  EXPECT_EQ((stolen >> 8) & 0xFF, 0u);
  EXPECT_EQ(layer_->FindPlayer(ids[0]), nullptr);
  EXPECT_NE(layer_->FindPlayer(ids[1]), nullptr);
}

TEST_F(SoundLayerTest, PoolByCategoryList) {
  const uint16_t any[1] = {0xFFFF};
  settings_.categories = any;
  settings_.category_count = 1;
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(layer_->PoolForCue(bank_, kLoopCue), 0u);
  EXPECT_EQ((layer_->Play(bank_, kLoopCue, 7) & 0xFF), 0u);
  SoundLayer::Destroy();

  const uint16_t list[2] = {4, 2};
  settings_.categories = list;
  settings_.category_count = 2;
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(layer_->PoolForCue(bank_, kLoopCue), 1u);  // categories {1, 2}: list entry 1
  EXPECT_EQ(layer_->PoolForCue(bank_, kFarCue), 0u);   // category 4: entry 0
  EXPECT_EQ(layer_->PoolForCue(bank_, kLowCue), 0u);   // no match
  EXPECT_EQ(layer_->Play(bank_, kLoopCue, 2) & 0xFF, 1u);
  EXPECT_TRUE(layer_->CueHasCategory(bank_, kLoopCue, 2));
  EXPECT_FALSE(layer_->CueHasCategory(bank_, kLoopCue, 3));
  EXPECT_FALSE(layer_->CueHasCategory(bank_, 99, 2));
}

TEST_F(SoundLayerTest, ServerStepPacingAndManualServer) {
  ASSERT_NE(Make(), nullptr);
  const uint32_t before = kit::testing::GetKitInfo().main_steps;
  for (int i = 0; i < 3; ++i) {
    layer_->Update(0.4f);
    EXPECT_EQ(kit::testing::GetKitInfo().main_steps - before, i == 2 ? 1u : 0u);
  }
  EXPECT_NEAR(layer_->PacingMs(), 200.0f, 0.01f);
  SoundLayer::Destroy();

  settings_.manual_server = 1;
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(kit::testing::GetKitInfo().config.thread_model, 3u);
  const SoundPlayerId id = layer_->Play(bank_, kShortCue, 0);
  kit::testing::Advance(17);  // waits for the layer's step
  EXPECT_EQ(kit::GetStatus(layer_->FindPlayer(id)->KitPlayer()), kit::kStatusPreparing);
  layer_->Update(0.017f);
  EXPECT_EQ(kit::GetStatus(layer_->FindPlayer(id)->KitPlayer()), kit::kStatusPlaying);
}

TEST_F(SoundLayerTest, BankSlotsFillReleaseAndRefuseBadSheets) {
  ASSERT_NE(Make(), nullptr);
  EXPECT_TRUE(layer_->IsBankReleasable(0xFFFFFFFFu));
  EXPECT_TRUE(layer_->IsBankReleasable(2));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(layer_->LoadCueSheet(i, sheet_.data(), sheet_.size(), "", 0xFFFFFFFFu), i);
  EXPECT_EQ(layer_->LoadCueSheet(9, sheet_.data(), sheet_.size(), nullptr, 0xFFFFFFFFu), -1);
  const SoundPlayerId id = layer_->Play(bank_, kLoopCue, 0);
  Step(17);
  EXPECT_FALSE(layer_->IsBankReleasable(bank_));
  layer_->ReleaseBank(bank_);
  EXPECT_EQ(layer_->WaveBankBindings(), 0);
  EXPECT_FALSE(layer_->Bank(bank_).in_use);
  Step(17);
  EXPECT_EQ(layer_->FindPlayer(id), nullptr);

  // A sheet the kit refuses (bad data, or a wave bank that cannot be read) frees its
  // slot and gives back its binding.
  const std::vector<uint8_t> junk(64, 0xAB);
  EXPECT_EQ(layer_->LoadCueSheet(5, junk.data(), junk.size(), "test.awb", 0xFFFFFFFFu), -1);
  EXPECT_EQ(layer_->LoadCueSheet(5, sheet_.data(), sheet_.size(), "missing.awb", 0xFFFFFFFFu), -1);
  EXPECT_FALSE(layer_->Bank(bank_).in_use);
  EXPECT_EQ(layer_->WaveBankBindings(), 0);
  EXPECT_FALSE(qor::io::IsHandleLimitReached());
  // Names that would leave the data folder are refused.
  EXPECT_EQ(layer_->LoadCueSheet(5, sheet_.data(), sheet_.size(), "../test.awb", 0xFFFFFFFFu), -1);
  EXPECT_EQ(layer_->LoadCueSheet(5, sheet_.data(), sheet_.size(), "/etc/test.awb", 0xFFFFFFFFu), -1);
}

TEST_F(SoundLayerTest, WaitForAFreeBindingIsBounded) {
  ASSERT_NE(Make(), nullptr);
  layer_->ReleaseBank(bank_);
  host::os::testing::ScopedManualClock clock;
  uint32_t reserved = 0;
  while (!qor::io::IsHandleLimitReached()) {
    qor::io::ReserveHandle();
    ++reserved;
  }
  const int64_t start = host::os::PerfCounter();
  EXPECT_EQ(layer_->LoadCueSheet(1, sheet_.data(), sheet_.size(), "test.awb", 0xFFFFFFFFu), -1);
  const int64_t waited_ms = (host::os::PerfCounter() - start) * 1000 / host::os::PerfFrequency();
  EXPECT_EQ(waited_ms, 5000);
  EXPECT_FALSE(layer_->Bank(0).in_use);
  EXPECT_EQ(layer_->WaveBankBindings(), 0);
  // With one binding free again the load goes through at once and counts it.
  qor::io::ReleaseHandle();
  EXPECT_EQ(layer_->LoadCueSheet(1, sheet_.data(), sheet_.size(), "test.awb", 0xFFFFFFFFu), 0);
  EXPECT_TRUE(qor::io::IsHandleLimitReached());
  layer_->ReleaseBank(0);
  for (uint32_t i = 1; i < reserved; ++i) qor::io::ReleaseHandle();
  EXPECT_FALSE(qor::io::IsHandleLimitReached());
}

TEST_F(SoundLayerTest, PoolsPast256AreRefusedAndVoicesClamped) {
  std::vector<SoundVoicePoolDesc> many(300, SoundVoicePoolDesc{kSoundCodecHca, 1, 2, 48000, 0, 0, 0, {}});
  many[3].voice_count = 400;
  settings_.pools = many.data();
  settings_.pool_count = 300;
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(layer_->PoolCount(), 256u);
  EXPECT_EQ(layer_->Pool(3).count, 256);
  EXPECT_EQ(layer_->BandwidthId(), -1);
}

TEST_F(SoundLayerTest, ProjectLoadedByPathIsOwned) {
  ASSERT_TRUE(test_support::ScratchFolder::Write(folder_ / "project.acf", project_));
  settings_.project_data = nullptr;
  settings_.project_data_size = 0;
  settings_.project_file_path = "project.acf";  // a data path under the asset root
  ASSERT_NE(Make(), nullptr);
  EXPECT_TRUE(layer_->OwnsProjectData());
  EXPECT_EQ(kit::testing::GetCategoryVolume(29), 1.0f);
  layer_->SetCategoryVolume(29, 2.0f);
  EXPECT_EQ(kit::testing::GetCategoryVolume(29), 1.0f);
  layer_->SetCategoryVolume(29, -1.0f);
  EXPECT_EQ(kit::testing::GetCategoryVolume(29), 0.0f);
  layer_->SetGameVariable(12, 3.0f);
  EXPECT_EQ(kit::testing::GetKitInfo().game_variables[12], 1.0f);
  SoundLayer::Destroy();
  EXPECT_EQ(SoundLayer::Get(), nullptr);
  EXPECT_FALSE(kit::IsInitialized());

  // A missing project fails the creation; a kit already running is not torn down.
  settings_.project_file_path = "missing.acf";
  EXPECT_EQ(SoundLayer::Create(settings_, nullptr), nullptr);
  EXPECT_EQ(SoundLayer::Get(), nullptr);
  settings_.project_file_path = "project.acf";
  ASSERT_TRUE(kit::Initialize(kit::Config{}));
  EXPECT_EQ(SoundLayer::Create(settings_, nullptr), nullptr);
  EXPECT_TRUE(kit::IsInitialized());
  kit::Finalize();
}

}  // namespace
}  // namespace app::system::test
