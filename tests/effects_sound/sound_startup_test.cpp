#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "effect_service_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/startup/sound_startup.h"
#include "formats/sound_configuration_writer.h"

namespace app::system::test {
namespace {

class SoundStartupService : public EffectServiceTest {
 protected:
  void SetUp() override {
    with_sound_layer_ = false;
    EffectServiceTest::SetUp();
  }
  void TearDown() override {
    ShutdownSound(service_.get(), controller_);
    EffectServiceTest::TearDown();
  }
  std::vector<uint8_t> Image(uint32_t codec_hash) {
    return formats::BuildSoundConfiguration({{1, 0x5B4768AAu, 8, 2, 48000, false}, {2, codec_hash, 4, 2, 48000, true}},
                                            project_);
  }
  GameSoundController* controller_ = nullptr;
};

TEST_F(SoundStartupService, AValidImageMakesTheLayerAndTheServicesController) {
  const std::vector<uint8_t> image = Image(0x7FBC6D22u);
  controller_ = InitSound(service_.get(), image.data(), image.size(), 60.0f, qor::memory::GlobalAllocator());
  ASSERT_NE(controller_, nullptr);
  ASSERT_NE(SoundLayer::Get(), nullptr);
  EXPECT_EQ(host::kit::audio::testing::GetKitInfo().voice_pools, 2u);
  // The service reaches the controller: its listener flag mutes it.
  service_->SetEventListenerFlag(1);
  EXPECT_EQ(controller_->mute(), 1);
}

// Keeps the blocks it handed out.
class RecordingAllocator : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    void* p = qor::memory::GlobalAllocator()->Allocate(size, alignment);
    std::lock_guard<std::mutex> hold(mutex);
    if (p != nullptr) blocks.insert(p);
    return p;
  }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    void* p = qor::memory::GlobalAllocator()->Reallocate(pointer, size, alignment);
    std::lock_guard<std::mutex> hold(mutex);
    if (p != nullptr) {
      blocks.erase(pointer);
      blocks.insert(p);
    }
    return p;
  }
  void Free(void* pointer) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      blocks.erase(pointer);
    }
    qor::memory::GlobalAllocator()->Free(pointer);
  }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "recording"; }
  void SetName(const char*) override {}
  bool Holds(const void* p) {
    std::lock_guard<std::mutex> hold(mutex);
    return blocks.count(const_cast<void*>(p)) != 0;
  }
  std::mutex mutex;
  std::set<void*> blocks;
};

TEST_F(SoundStartupService, TheControllerComesFromTheStartUpsAllocatorAndGoesBackToIt) {
  RecordingAllocator heap;
  const std::vector<uint8_t> image = Image(0x7FBC6D22u);
  GameSoundController* controller = InitSound(service_.get(), image.data(), image.size(), 60.0f, &heap);
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(heap.Holds(controller));
  ShutdownSound(service_.get(), controller);
  EXPECT_FALSE(heap.Holds(controller));
}

TEST_F(SoundStartupService, ABadImageLeavesTheGameSilent) {
  const std::vector<uint8_t> image = Image(0x12345678u);
  controller_ = InitSound(service_.get(), image.data(), image.size(), 60.0f, qor::memory::GlobalAllocator());
  EXPECT_EQ(controller_, nullptr);
  EXPECT_EQ(SoundLayer::Get(), nullptr);
  EffectHandle h;
  service_->PlaySound2D(h, 0, 1);
  EXPECT_TRUE(h.null());
  Frame();
}

}  // namespace
}  // namespace app::system::test
