#pragma once
// Sound manager tests: the effect service fixture with a bank of placed and obstructed
// sounds, a manager answering the game's ids, a listener face forwarding the service's
// plays and stops to it, an obstruction pool over baked walls, and a frame that runs the
// manager's update under the service lock as the service's per-frame work does.
#include <cmath>
#include <memory>

#include "effect_service_fixture.h"
#include "effects_sound/sound_manager/sound_manager_foundation.h"
#include "obstruction_walls.h"

namespace app::system::test {

// Sound ids: a loop without the obstruction category, one with it (cue category 19).
enum : uint32_t { kPlacedLoop = 0x500, kObstructedLoop = 0x600 };
inline constexpr uint32_t kObstructedCue = 7;

class GameLikeSoundManager : public core::SoundManagerFoundation {
 public:
  using SoundManagerFoundation::SoundManagerFoundation;
  int32_t GetObstructionCategoryId() const override { return 19; }
  int32_t GetObstructionAisacId() const override { return 10; }
  int32_t GetLevelAisacId() const override { return 1; }
  int32_t GetDirectionalLevelAisacId() const override { return 12; }
  int32_t GetAngleAisacId() const override { return 4; }
};

class ManagerListener : public ISoundEffectEventListener {
 public:
  explicit ManagerListener(core::SoundManagerFoundation* manager) : manager_(manager) {}
  bool OnPlaySound(EffectHandle handle, uint32_t bank, uint32_t cue, const qor::math::Matrix34* world) override {
    return world != nullptr && manager_->RequestObstruction(handle, bank, cue, world);
  }
  void OnStopSound(EffectHandle handle) override { manager_->CancelObstruction(handle); }
  void Update(float) override {}
  void SetMute(uint8_t) override {}

 private:
  core::SoundManagerFoundation* manager_;
};

inline qor::math::Matrix34 Placed(float x, float y, float z) {
  qor::math::Matrix34 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

// The last value the kit holds for AISAC control `id` of the player, NaN when never set.
inline float AisacOf(const SoundPlayer& player, uint32_t id) {
  const auto info = host::kit::audio::testing::GetPlayerInfo(player.KitPlayer());
  for (uint32_t i = 0; i < info.aisac_count && i < 8; ++i) {
    if (info.aisac_id[i] == id) return info.aisac_value[i];
  }
  return std::nanf("");
}

class SoundManagerTest : public EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    std::vector<formats::KitCueDesc> cues = {{kLoopCue, 10, 1, true, 0, 100, {1, 2}, {}},
                                             {kObstructedCue, 10, 1, true, 0, 100, {19}, {}}};
    sounds_ = Load("sounds/placed.zksnd",
                   formats::BuildSoundBank({{{kPlacedLoop, kLoopCue, 0}, {kObstructedLoop, kObstructedCue, 0}},
                                            "test.awb",
                                            formats::BuildKitCueSheet(cues)}));
    RegisterSounds(core::SoundManagerFoundation::kPlacedSoundGroup, kCommon, sounds_);
    RegisterSounds(0, kCommon, sounds_);
    manager_ = std::make_unique<GameLikeSoundManager>(nullptr, service_.get());
    manager_->SetListenerFactors(0.6f, 0.8f);
    manager_->AttachDspBusSetting("KUV_DSPDefault");
    listener_ = std::make_unique<ManagerListener>(manager_.get());
    service_->set_sound_event_listener(listener_.get());
  }
  void TearDown() override {
    service_->set_sound_event_listener(nullptr);
    if (pool_ != nullptr) {
      manager_->DetachObstructionPool();
      pool_.reset();
    }
    manager_.reset();
    EffectServiceTest::TearDown();
  }

  void AttachPool(uint32_t jobs = 32) {
    pool_ = std::make_unique<core::SoundObstructionPool>(jobs, 6, nullptr, &world_, service_.get());
    manager_->AttachObstructionPool(pool_.get(), 10.0f);
  }
  void Listen(float x, float y, float z) { Listen({x, y, z}, {x, y, z}); }
  void Listen(qor::math::Vector3 camera, qor::math::Vector3 focus) {
    manager_->SetListenerTransform(Placed(camera.x, camera.y, camera.z));
    manager_->SetListenerVector(focus);
  }
  // One 60 Hz frame: the manager's update under the service lock, then the service's steps.
  void Step() {
    host::kit::audio::testing::Advance(17);
    {
      qor::async::ScopedCriticalSection hold(service_->lock());
      manager_->UpdateSoundManager(1.0f);
    }
    service_->Update(1.0f / 60.0f);
    service_->PrepareRender(1.0f / 60.0f);
  }

  zk::AssetHandle sounds_ = 0;
  test_support::FakeCollisionMeshWorld world_;
  std::unique_ptr<GameLikeSoundManager> manager_;
  std::unique_ptr<ManagerListener> listener_;
  std::unique_ptr<core::SoundObstructionPool> pool_;
};

}  // namespace app::system::test
