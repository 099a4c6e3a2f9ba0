#pragma once
// Effect service tests: the reference device, the audio kit under its manual clock with a
// memory sink, a data folder read through the asset manager, the sound layer over the
// sound fixture's cue sheet and wave bank, and the service itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../engine/asset_test_disc.h"
#include "effect_fixture.h"
#include "effects_sound/service/effect_service.h"
#include "formats/sound_bank_writer.h"
#include "runtime/name_hash.h"
#include "sound_fixture.h"

namespace app::system::test {

inline constexpr uint32_t kCommon = 0xE5EC7051u;  // NameHash("common")
inline constexpr qor::math::Quaternion kNoTurn{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// Records the listener calls.
class FakeListener : public ISoundEffectEventListener {
 public:
  bool OnPlaySound(EffectHandle, uint32_t, uint32_t, const qor::math::Matrix34*) override {
    ++plays;
    return refuse;
  }
  void OnStopSound(EffectHandle handle) override { stopped.push_back(handle); }
  void Update(float) override { ++updates; }
  void SetMute(uint8_t flag) override { mutes.push_back(flag); }
  bool refuse = false;
  int plays = 0;
  int updates = 0;
  std::vector<EffectHandle> stopped;
  std::vector<uint8_t> mutes;
};

class EffectServiceTest : public EffectTest {
 protected:
  explicit EffectServiceTest(uint32_t capacity = 64) : capacity_(capacity) {}

  void SetUp() override {
    EffectTest::SetUp();
    qor::memory::Initialize();
    host::kit::audio::testing::SetManualClock(true);
    host::kit::audio::testing::UseMemorySink(true);
    ASSERT_TRUE(disc_.Write("test.awb", TestWaveBank()));
    fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
    project_ = formats::BuildKitProject({kCategoryIds, {1, 4, 10, 12}, {"KUV_DSPDefault"}, 0, 4});
    pools_[0] = {kSoundCodecHca, 3, 2, 48000, 0, 0, 0, {}};
    pools_[1] = {kSoundCodecAdx, 2, 2, 48000, 1, 1, 0, {}};
    pools_[2] = pools_[0];  // used only when a test raises pool_count_
    SoundLayerSettings settings{};
    settings.server_frequency = 60.0f;
    settings.max_virtual_voices = 16;
    settings.project_file_id = 0xFFFFFFFFu;
    settings.project_data = project_.data();
    settings.project_data_size = project_.size();
    settings.pools = pools_;
    settings.pool_count = pool_count_;
    settings.bank_capacity = 4;
    if (with_sound_layer_) {
      layer_ = SoundLayer::Create(settings, qor::memory::GlobalAllocator());
      ASSERT_NE(layer_, nullptr);
    }
    service_ = std::make_unique<EffectService>(capacity_, 4, nullptr);
  }

  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    service_.reset();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    SoundLayer::Destroy();
    for (zk::AssetHandle h : requested_) assets_->ReleaseAsset(h);
    assets_->manager()->StopArchives();
    assets_.reset();
    fs_.reset();
    host::kit::audio::testing::SetManualClock(false);
    host::kit::audio::testing::UseMemorySink(false);
    EffectTest::TearDown();
  }

  // Writes the file, reads it through the asset manager and answers its handle.
  zk::AssetHandle Load(const std::string& path, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(disc_.Write(path, bytes));
    zk::AssetHandle handle = 0;
    assets_->RequestAsset(&handle, path.c_str(), nullptr);
    EXPECT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return !assets_->IsAssetLoading(handle); }));
    requested_.push_back(handle);
    return handle;
  }
  const void* Data(zk::AssetHandle handle) { return assets_->GetAssetData(handle, false); }

  zk::AssetHandle EffectFileAsset(const std::string& path, const std::vector<EffectRecordBytes>& records) {
    formats::EffectFileDesc d;
    d.records = records;
    return Load(path, formats::BuildEffectFile(d));
  }
  zk::AssetHandle SoundBankAsset(const std::string& path, std::vector<formats::SoundBankSound> sounds) {
    return Load(path, formats::BuildSoundBank({std::move(sounds), "test.awb", TestCueSheet()}));
  }
  void RegisterEffects(uint32_t group, uint32_t name, zk::AssetHandle asset) {
    service_->RegisterEffectArchive(group, name, &asset, nullptr);
  }
  void RegisterSounds(uint32_t group, uint32_t name, zk::AssetHandle asset) {
    service_->RegisterEffectData(group, name, &asset, nullptr);
  }

  // One frame of `ms`: the kit and the sound layer advance, then the service's two steps.
  void Frame(uint32_t ms = 17) {
    host::kit::audio::testing::Advance(ms);
    if (layer_ != nullptr) layer_->Update(static_cast<float>(ms) / 1000.0f);
    service_->Update(static_cast<float>(ms) / 1000.0f);
    service_->PrepareRender(static_cast<float>(ms) / 1000.0f);
  }
  // Frames until `done` answers true, at most `limit`; false when it never did.
  template <typename Done>
  bool FramesUntil(Done done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  bool Live(EffectHandle h) { return static_cast<bool>(service_->GetInstance(h)); }
  SoundPlayer* PlayerOf(EffectHandle h) { return service_->GetInstance(h).player; }
  EffectInstance* EffectOf(EffectHandle h) { return service_->GetInstance(h).effect; }

  bool with_sound_layer_ = true;
  uint32_t capacity_;
  asset_test::TestDisc disc_;
  asset_test::FakeAddonSource addons_;
  std::unique_ptr<asset_test::FileSystemScope> fs_;
  std::unique_ptr<zk::AssetManager> assets_;
  std::vector<zk::AssetHandle> requested_;
  std::vector<uint8_t> project_;
  SoundVoicePoolDesc pools_[3] = {};
  uint32_t pool_count_ = 2;  // the sound layer's pools (at most 3)
  SoundLayer* layer_ = nullptr;
  std::unique_ptr<EffectService> service_;
};

}  // namespace app::system::test
