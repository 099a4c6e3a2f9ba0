#pragma once
// A sound layer over the audio kit under its manual clock with a memory sink, the file
// system rooted at a scratch folder that holds "sounds/test.awb", and one cue sheet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects_sound/sound/sound_layer.h"
#include "formats/audio_kit_writer.h"
#include "host/kit/audio/testing.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"
#include "support/scratch_folder.h"

namespace app::system::test {

namespace kit = host::kit::audio;

// Cues of the fixture's sheet.
enum : uint32_t { kShortCue = 1, kLoopCue = 2, kBlockCue = 3, kHighCue = 4, kLowCue = 5, kFarCue = 6 };
// Category ids of the project, by index.
inline const std::vector<uint32_t> kCategoryIds = {7, 8, 9, 19, 29, 30};

inline std::vector<uint8_t> TestWaveBank() {
  return formats::BuildKitWaveBank({{48000, 1, formats::ToneSamples(1000, 100, 0.5f)},
                                    {48000, 1, formats::ToneSamples(500, 200, 0.5f)},
                                    {48000, 1, formats::ToneSamples(250, 300, 0.5f)}});
}

inline std::vector<uint8_t> TestCueSheet() {
  return formats::BuildKitCueSheet({{kShortCue, 10, 0, false, 1, 50, {0}, {}},
                                    {kLoopCue, 10, 1, true, 2, 60, {1, 2}, {}},
                                    {kBlockCue, 10, 2, false, 0, 100, {}, {0, 4800, 9600, 12000}},
                                    {kHighCue, 50, 1, true, 0, 100, {3}, {}},
                                    {kLowCue, 1, 1, true, 0, 100, {}, {}},
                                    {kFarCue, 10, 1, true, 5, 500, {4}, {}}});
}

class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::memory::Initialize();
    kit::testing::SetManualClock(true);
    kit::testing::UseMemorySink(true);
    ASSERT_TRUE(test_support::ScratchFolder::Write(folder_ / "test.awb", TestWaveBank()));
    ASSERT_TRUE(qor::io::InitializeFileSystem(folder_.path().c_str(), false, nullptr));
    project_ = formats::BuildKitProject({kCategoryIds, {1, 4, 10, 12}, {"KUV_DSPDefault"}, 0, 4});
    pools_[0] = {kSoundCodecHca, 3, 2, 48000, 0, 0, 0, {}};
    pools_[1] = {kSoundCodecAdx, 2, 2, 48000, 1, 1, 0, {}};
    settings_ = SoundLayerSettings{};
    settings_.server_frequency = 60.0f;
    settings_.max_virtual_voices = 16;
    settings_.project_file_id = 0xFFFFFFFFu;
    settings_.project_data = project_.data();
    settings_.project_data_size = project_.size();
    settings_.pools = pools_;
    settings_.pool_count = 2;
    settings_.bank_capacity = 4;
    sheet_ = TestCueSheet();
  }
  void TearDown() override {
    SoundLayer::Destroy();
    qor::io::FinalizeFileSystem();
    kit::testing::SetManualClock(false);
    kit::testing::UseMemorySink(false);
  }

  SoundLayer* Make() {
    layer_ = SoundLayer::Create(settings_, qor::memory::GlobalAllocator());
    if (layer_ != nullptr) bank_ = layer_->LoadCueSheet(1, sheet_.data(), sheet_.size(), "test.awb", 0xFFFFFFFFu);
    return layer_;
  }

  // Runs `ms` of kit time, then one layer update of the same length.
  void Step(uint32_t ms) {
    kit::testing::Advance(ms);
    layer_->Update(static_cast<float>(ms) / 1000.0f);
  }

  test_support::ScratchFolder folder_;
  std::vector<uint8_t> project_, sheet_;
  SoundVoicePoolDesc pools_[2] = {};
  SoundLayerSettings settings_{};
  SoundLayer* layer_ = nullptr;
  int32_t bank_ = -1;
};

}  // namespace app::system::test
