#include "host/kit/audio/audio_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "formats/audio_kit_writer.h"
#include "host/kit/audio/kit_formats.h"
#include "host/kit/audio/testing.h"

namespace host::kit::audio {
namespace {

constexpr uint32_t kTone = 1, kLoop = 2, kBlocks = 3;
constexpr float kAmplitude = 0.5f;

// A project with categories 7 and 8 and a sheet of a 500 ms 1 kHz tone (category 0), a
// looping tone and a three-block cue, written to a wave bank file.
class AudioKitTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(0, true); }
  void TearDown() override {
    Finalize();
    testing::SetManualClock(false);
    testing::UseMemorySink(false);
    std::remove(bank_path_.c_str());
  }

  void Start(uint32_t thread_model, bool manual) {
    testing::SetManualClock(manual);
    testing::UseMemorySink(true);
    Config config;
    config.thread_model = thread_model;
    config.max_virtual_voices = 8;
    ASSERT_TRUE(Initialize(config));
    project_ = formats::BuildKitProject({{7, 8}, {1}, {"KUV_DSPDefault"}, 0, 4});
    ASSERT_TRUE(RegisterProject(project_.data(), project_.size()));
    // One file per test and process: CTest runs the cases of this program in parallel.
    bank_path_ = ::testing::TempDir() + "audio_kit_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                 "_" + std::to_string(::getpid()) + ".awb";
    std::vector<formats::KitWaveDesc> waves = {{48000, 1, formats::ToneSamples(1000, 500, kAmplitude)},
                                               {48000, 1, formats::ToneSamples(500, 100, kAmplitude)},
                                               {48000, 1, formats::ToneSamples(250, 300, kAmplitude)}};
    const std::vector<uint8_t> bank = formats::BuildKitWaveBank(waves);
    FILE* f = std::fopen(bank_path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bank.data(), 1, bank.size(), f);
    std::fclose(f);
    sheet_data_ = formats::BuildKitCueSheet({{kTone, 10, 0, false, 1, 50, {0}, {}},
                                            {kLoop, 5, 1, true, 0, 100, {1}, {}},
                                            {kBlocks, 5, 2, false, 0, 100, {}, {0, 4800, 9600}}});
    sheet_ = LoadCueSheet(sheet_data_.data(), sheet_data_.size(), nullptr, bank_path_.c_str());
    ASSERT_NE(sheet_, nullptr);
    player_ = CreatePlayer({});
    ASSERT_NE(player_, nullptr);
  }

  uint32_t Play(uint32_t cue) {
    SetCue(player_, sheet_, cue);
    return audio::Start(player_);
  }

  std::vector<uint8_t> project_, sheet_data_;
  std::string bank_path_;
  CueSheetHandle sheet_ = nullptr;
  PlayerHandle player_ = nullptr;
};

TEST_F(AudioKitTest, StatusesFollowThePlaybackUnderTheManualClock) {
  EXPECT_EQ(GetStatus(player_), kStatusStopped);
  const uint32_t id = Play(kTone);
  ASSERT_NE(id, kInvalidPlayback);
  EXPECT_EQ(GetStatus(player_), kStatusPreparing);
  testing::Advance(17);
  EXPECT_EQ(GetStatus(player_), kStatusPlaying);
  EXPECT_EQ(GetCueLength(sheet_, kTone), 500);
  EXPECT_EQ(GetCueLength(sheet_, kLoop), -1);
  testing::Advance(600);
  EXPECT_EQ(GetStatus(player_), kStatusPlayEnd);
  EXPECT_FALSE(IsCueSheetReleasable(sheet_));
  Stop(player_);
  EXPECT_EQ(GetStatus(player_), kStatusStopped);
  EXPECT_EQ(GetPlaybackStatus(id), kStatusStopped);
  EXPECT_TRUE(IsCueSheetReleasable(sheet_));

  // A prepared playback waits paused once ready; resume mode 1 leaves it, mode 2 starts it.
  SetCue(player_, sheet_, kLoop);
  const uint32_t prepared = Prepare(player_);
  EXPECT_EQ(GetPlaybackStatus(prepared), kStatusPreparing);
  testing::Advance(17);
  EXPECT_TRUE(IsPaused(player_));
  Resume(player_, kResumePaused);
  EXPECT_TRUE(IsPaused(player_));
  Resume(player_, kResumePrepared);
  EXPECT_FALSE(IsPaused(player_));
  testing::Advance(1000);
  EXPECT_EQ(GetStatus(player_), kStatusPlaying);  // the loop never ends
  EXPECT_GE(GetPlayingTime(player_), 990);

  // A cue whose wave the bank does not hold ends in the error status.
  const std::vector<uint8_t> bad = formats::BuildKitCueSheet({{9, 0, 7}});
  CueSheetHandle other = LoadCueSheet(bad.data(), bad.size(), nullptr, bank_path_.c_str());
  SetCue(player_, other, 9);
  audio::Start(player_);
  EXPECT_EQ(GetStatus(player_), kStatusError);
  EXPECT_EQ(GetCuePriority(other, 10), -1);
}

TEST_F(AudioKitTest, APlaybackStartedAtATimeCountsThatTimeAsPlayed) {
  SetStartTime(player_, 2000);
  const uint32_t id = Play(kLoop);
  testing::Advance(117);
  const int64_t time = GetPlayingTime(player_);
  EXPECT_GE(time, 2090);
  EXPECT_LE(time, 2120);
  int64_t samples = 0;
  int32_t rate = 0;
  ASSERT_TRUE(GetPlaybackSamples(id, &samples, &rate));
  EXPECT_EQ(samples * 1000 / rate, time);
  // Restarting at the time reached continues from there, not from the first start time.
  Stop(player_);
  SetStartTime(player_, static_cast<uint32_t>(time));
  Play(kLoop);
  testing::Advance(117);
  EXPECT_GE(GetPlayingTime(player_), time + 90);
}

TEST_F(AudioKitTest, ToneMixesAtItsLevelAndCategoryVolumeAndStopSilenceIt) {
  Play(kTone);
  testing::Advance(17);
  testing::TakeMemorySamples();
  testing::Advance(200);
  std::vector<float> tone = testing::TakeMemorySamples();
  ASSERT_GE(tone.size(), 2u * 9600);
  EXPECT_NEAR(testing::Rms(tone.data(), tone.size()), kAmplitude / std::sqrt(2.0), 0.005);

  SetCategoryVolumeById(7, 0.0f);
  EXPECT_EQ(testing::GetCategoryVolume(7), 0.0f);
  testing::Advance(50);
  tone = testing::TakeMemorySamples();
  EXPECT_LT(testing::Rms(tone.data(), tone.size()), 1e-6);
  SetCategoryVolumeById(7, 1.0f);

  testing::Advance(50);
  Stop(player_);
  testing::TakeMemorySamples();
  testing::Advance(100);
  tone = testing::TakeMemorySamples();
  ASSERT_FALSE(tone.empty());
  EXPECT_LT(testing::Rms(tone.data(), tone.size()), 1e-6);
}

TEST_F(AudioKitTest, PitchAndPanShapeTheMix) {
  // One octave up plays the 500 ms tone in 250 ms.
  SetPitch(player_, 1200.0f);
  Play(kTone);
  testing::Advance(300);
  EXPECT_EQ(GetStatus(player_), kStatusPlayEnd);
  Stop(player_);

  // A source 10 units to the listener's right (facing +z with +y up, right is +x),
  // distances 1..50: right channel only, at the linear attenuation (50 - 10) / 49.
  ListenerHandle listener = CreateListener();
  SourceHandle source = CreateSource();
  SetListenerOrientation(listener, {0, 0, 1}, {0, 1, 0});
  UpdateListener(listener);
  SetSourcePosition(source, {10, 0, 0});
  SetSourceDistance(source, 1, 50);
  UpdateSource(source);
  SetListener(player_, listener);
  SetSource(player_, source);
  SetPitch(player_, 0.0f);
  Play(kTone);
  testing::Advance(17);
  testing::TakeMemorySamples();
  testing::Advance(100);
  const std::vector<float> mix = testing::TakeMemorySamples();
  std::vector<float> left, right;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    left.push_back(mix[i]);
    right.push_back(mix[i + 1]);
  }
  EXPECT_LT(testing::Rms(left.data(), left.size()), 1e-6);
  EXPECT_NEAR(testing::Rms(right.data(), right.size()), kAmplitude / std::sqrt(2.0) * 40.0 / 49.0, 0.005);

  // The source refuses destruction while the player has it set.
  EXPECT_FALSE(DestroySource(source));
  SetSource(player_, nullptr);
  EXPECT_TRUE(DestroySource(source));
}

struct BlockLog {
  std::atomic<uint32_t> last{kNoBlock};
  std::atomic<uint32_t> count{0};
};

TEST_F(AudioKitTest, PlaybacksPastThePoolsVoicesAreVirtual) {
  VoicePoolConfig pool;
  pool.identifier = 3;
  pool.voices = 1;
  ASSERT_NE(CreateVoicePool(kCodecHca, pool), nullptr);
  PlayerHandle second = CreatePlayer({});
  SetVoicePoolIdentifier(player_, 3);
  SetVoicePoolIdentifier(second, 3);
  Play(kLoop);
  SetCue(second, sheet_, kLoop);
  audio::Start(second);
  testing::Advance(17);
  testing::TakeMemorySamples();
  testing::Advance(100);
  std::vector<float> mix = testing::TakeMemorySamples();
  const double one = testing::Rms(mix.data(), mix.size());
  EXPECT_NEAR(one, kAmplitude / std::sqrt(2.0), 0.01);  // one voice heard, not two
  EXPECT_GT(GetPlayingTime(second), 90);                // the virtual one still advances
  Stop(player_);
  testing::Advance(17);
  testing::TakeMemorySamples();
  testing::Advance(100);
  mix = testing::TakeMemorySamples();
  EXPECT_NEAR(testing::Rms(mix.data(), mix.size()), one, 0.01);  // the second is heard now
}

TEST_F(AudioKitTest, BlocksAdvanceAndJumpToTheNextBlockWithTransitions) {
  BlockLog log;
  SetBlockTransitionCallback(
      player_,
      [](void* user, uint32_t, uint32_t block) {
        static_cast<BlockLog*>(user)->last = block;
        ++static_cast<BlockLog*>(user)->count;
      },
      &log);
  SetStartBlock(player_, 0);
  const uint32_t id = Play(kBlocks);
  testing::Advance(17);
  EXPECT_EQ(log.last.load(), 0u);
  SetPlaybackNextBlock(id, 2);
  testing::Advance(100);  // block 0 is 100 ms long
  EXPECT_EQ(GetPlaybackCurrentBlock(id), 2u);
  EXPECT_EQ(log.last.load(), 2u);
  testing::Advance(120);
  EXPECT_EQ(GetStatus(player_), kStatusPlayEnd);
  EXPECT_EQ(log.count.load(), 2u);
}

TEST_F(AudioKitTest, FaderCrossFadesAndFadesOut) {
  AttachFader(player_);
  SetFaderFadeInTime(player_, 0);
  SetFaderFadeOutTime(player_, 100);
  Play(kLoop);
  testing::Advance(34);
  Stop(player_);
  EXPECT_EQ(GetStatus(player_), kStatusPlaying);  // fading out
  testing::Advance(120);
  EXPECT_EQ(GetStatus(player_), kStatusStopped);
}

TEST(AudioKitThreads, ServerThreadRunsBesideTheCaller) {
  testing::UseMemorySink(true);
  Config config;
  config.server_frequency = 200.0f;
  ASSERT_TRUE(Initialize(config));
  const std::vector<uint8_t> project = formats::BuildKitProject({{7}, {}, {}, 0, 4});
  ASSERT_TRUE(RegisterProject(project.data(), project.size()));
  const std::string path = ::testing::TempDir() + "audio_kit_thread_" + std::to_string(::getpid()) + ".awb";
  const std::vector<uint8_t> bank = formats::BuildKitWaveBank({{48000, 1, formats::ToneSamples(400, 30, 0.5f)}});
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bank.data(), 1, bank.size(), f);
  std::fclose(f);
  const std::vector<uint8_t> sheet_data = formats::BuildKitCueSheet({{1, 0, 0, false, 0, 1, {}, {0, 480}}});
  CueSheetHandle sheet = LoadCueSheet(sheet_data.data(), sheet_data.size(), nullptr, path.c_str());
  ASSERT_NE(sheet, nullptr);
  PlayerHandle player = CreatePlayer({});
  BlockLog log;
  SetBlockTransitionCallback(
      player, [](void* user, uint32_t, uint32_t) { ++static_cast<BlockLog*>(user)->count; }, &log);
  SetCue(player, sheet, 1);
  for (int round = 0; round < 5; ++round) {
    audio::Start(player);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (GetStatus(player) != kStatusPlayEnd && std::chrono::steady_clock::now() < until) {
      SetVolume(player, 0.5f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(GetStatus(player), kStatusPlayEnd);
    Stop(player);
  }
  DestroyPlayer(player);
  EXPECT_GE(log.count.load(), 5u);
  testing::TakeMemorySamples();
  Finalize();
  testing::UseMemorySink(false);
  std::remove(path.c_str());
}

// Everything the kit took from the caller's allocator goes back by Finalize: the caller
// may tear its allocator down right after (the engine's heaps go before static objects).
TEST(AudioKitMemory, FinalizeReturnsEveryBlockToTheCallersAllocator) {
  struct Counter {
    std::atomic<int> live{0};
  } counter;
  SetAllocator(
      [](void* user, uint32_t size) {
        ++static_cast<Counter*>(user)->live;
        return std::malloc(size);
      },
      [](void* user, void* block) {
        --static_cast<Counter*>(user)->live;
        std::free(block);
      },
      &counter);
  testing::UseMemorySink(true);
  Config config;
  config.thread_model = 3;
  ASSERT_TRUE(Initialize(config));
  const std::vector<uint8_t> project = formats::BuildKitProject({{7, 8}, {}, {}, 0, 4});
  ASSERT_TRUE(RegisterProject(project.data(), project.size()));
  PlayerHandle player = CreatePlayer({});
  ASSERT_NE(player, nullptr);
  VoicePoolConfig pool;
  ASSERT_NE(CreateVoicePool(kCodecHca, pool), nullptr);
  ExecuteMain();
  EXPECT_GT(counter.live.load(), 0);
  Finalize();
  EXPECT_EQ(counter.live.load(), 0);
  SetAllocator(nullptr, nullptr, nullptr);
  testing::UseMemorySink(false);
}

// Readers of the three formats refuse truncated and inconsistent images and survive
// random corruption.
TEST(AudioKitFormats, ReadersRefuseMalformedImages) {
  namespace kf = format;
  const std::vector<uint8_t> project = formats::BuildKitProject({{7, 8}, {1}, {"KUV_DSPDefault"}, 2, 4});
  const std::vector<uint8_t> sheet = formats::BuildKitCueSheet({{1, 0, 0, false, 0, 1, {}, {0, 10}}});
  const std::vector<uint8_t> bank = formats::BuildKitWaveBank({{48000, 1, formats::ToneSamples(100, 10, 0.5f)}});
  kf::ProjectView view;
  uint32_t count = 0;
  kf::Wave wave;
  ASSERT_TRUE(kf::ReadProject(project.data(), project.size(), &view));
  EXPECT_EQ(view.voice_limit_groups, 2u);
  ASSERT_TRUE(kf::ReadCueSheetHeader(sheet.data(), sheet.size(), &count));
  ASSERT_TRUE(kf::ReadWave(bank.data(), bank.size(), 0, &wave));
  EXPECT_EQ(wave.frames, 480u);

  struct Case {
    const char* what;
    const std::vector<uint8_t>* image;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"project category count past the end", &project, 8, 0x40000000},
      {"project DSP name without terminator", &project, 0, 0},
      {"sheet cue count past the end", &sheet, 8, 2},
      {"sheet block count above 8", &sheet, 16 + 56, 9},
      {"bank wave count past the end", &bank, 8, 0xFFFFFFFF},
      {"bank wave data past the end", &bank, 16 + 4, 0x7FFFFFFF},
      {"bank wave with three channels", &bank, 16 + 12, 3},
      {"bank wave at an odd offset", &bank, 16, 33},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = *c.image;
    if (std::string(c.what).find("terminator") != std::string::npos) {
      std::fill(image.end() - 32, image.end(), 'x');
    } else {
      for (int k = 0; k < 4; ++k) image[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
    }
    const bool accepted = c.image == &project   ? kf::ReadProject(image.data(), image.size(), &view)
                          : c.image == &sheet ? kf::ReadCueSheetHeader(image.data(), image.size(), &count)
                                              : kf::ReadWave(image.data(), image.size(), 0, &wave);
    EXPECT_FALSE(accepted) << c.what;
  }
  // Every truncation of a valid image is refused.
  for (size_t n = 0; n < project.size(); ++n) EXPECT_FALSE(kf::ReadProject(project.data(), n, &view)) << n;
  for (size_t n = 0; n < sheet.size(); ++n) EXPECT_FALSE(kf::ReadCueSheetHeader(sheet.data(), n, &count)) << n;
  for (size_t n = 0; n < bank.size(); ++n) EXPECT_FALSE(kf::ReadWave(bank.data(), n, 0, &wave)) << n;

  std::mt19937 random(40);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t>& source = round % 3 == 0 ? project : round % 3 == 1 ? sheet : bank;
    std::vector<uint8_t> image = source;
    for (int k = 0; k < 4; ++k) image[random() % image.size()] = static_cast<uint8_t>(random());
    image.resize(random() % (image.size() + 1));
    if (kf::ReadProject(image.data(), image.size(), &view) && view.category_count > 0) {
      (void)kf::ProjectCategoryId(view, view.category_count - 1);
    }
    if (kf::ReadCueSheetHeader(image.data(), image.size(), &count) && count > 0) (void)kf::ReadCue(image.data(), count - 1);
    if (kf::ReadWave(image.data(), image.size(), 0, &wave) && wave.frames > 0) {
      volatile int16_t last;
      std::memcpy(const_cast<int16_t*>(&last), reinterpret_cast<const uint8_t*>(wave.data) +
                                                    2ull * (wave.frames * wave.channels - 1), 2);
    }
  }
}

}  // namespace
}  // namespace host::kit::audio
