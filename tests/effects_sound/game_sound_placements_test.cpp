// The game sound controller keeps the stage chunks' sound placements: the effect
// service's per-frame work steps them through the controller (placements, then the
// foundation, then the sound layer), and loads and releases from other threads meet it
// without a lock-order inversion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "formats/sound_placement_writer.h"
#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

constexpr uint32_t kChunkSound = 0x710;
constexpr uint32_t kBank = 0x2b;
constexpr float kAt[3] = {50.0f, 0.0f, 0.0f};

formats::SoundPlacementRecordDesc Box(uint32_t id) {
  formats::SoundPlacementRecordDesc r;
  r.shape_type = 2;
  r.id = id;
  core::SoundCollisionDesc desc{};
  desc.kind = core::SoundCollisionDesc::kSound;
  desc.group = 3;
  desc.sound = {kChunkSound, 1.0f, 0, {}};
  std::memcpy(r.desc.data(), &desc, sizeof(desc));
  r.parameters = {0, 0, 0, -10, -10, -10, 10, 10, 10, 4, 4, 4, 0, 0, 0, 2};
  return r;
}

class GameSoundPlacements : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    service_->set_sound_event_listener(nullptr);
    controller_ = std::make_unique<GameSoundController>(nullptr, service_.get());
    controller_->CreateCollisionManager(64, 256);
    service_->set_sound_event_listener(controller_.get());
    char name[32];
    std::snprintf(name, sizeof(name), "sounds/%08x.zksnd", kBank);
    ASSERT_TRUE(disc_.Write(name, formats::BuildSoundBank({{{kChunkSound, kLoopCue, 0}}, "test.awb", TestCueSheet()})));
    ASSERT_TRUE(disc_.Write("stage/locate_sound/m/sound.sndlc", formats::BuildSoundPlacement({{kBank}, {Box(6)}})));
  }
  void TearDown() override {
    service_->set_sound_event_listener(nullptr);
    controller_.reset();
    SoundManagerTest::TearDown();
  }
  // One 60 Hz frame of the game: the asset step and the service's two steps; the
  // service's update steps the controller's manager, which steps the sound layer.
  void GameFrame() {
    host::kit::audio::testing::Advance(17);
    assets_->manager()->Update();
    service_->Update(1.0f / 60.0f);
    service_->PrepareRender(1.0f / 60.0f);
  }
  template <typename Done>
  bool FramesUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      GameFrame();
      qor::async::Sleep(0);
    }
    return true;
  }
  const core::SoundPlacements::Placement* Find(int32_t id) {
    qor::async::ScopedCriticalSection hold(controller_->manager_lock());
    return controller_->placements().Find(id);
  }
  bool Done(int32_t id) {
    qor::async::ScopedCriticalSection hold(controller_->manager_lock());
    const core::SoundPlacements::Placement* p = controller_->placements().Find(id);
    return p != nullptr && (p->flags & core::SoundPlacements::kDone) != 0;
  }
  const core::SoundCollisionEntry* Entry(uint32_t id) { return controller_->collision_manager()->FindEntry(id); }
  bool BankRegistered() {
    SoundEventLookup out;
    return service_->FindSoundEvent(&out, core::SoundManagerFoundation::kPlacedSoundGroup, kChunkSound, 0) &&
           out.bank_key != 0;
  }
  void ListenAt(float x) {
    controller_->SetListenerTransform(Placed(x, 0, 0));
    controller_->SetListenerVector({x, 0, 0});
  }

  std::unique_ptr<GameSoundController> controller_;
};

TEST_F(GameSoundPlacements, TheServicesFrameStepsThePlacementsOfTheController) {
  ListenAt(200);
  const int32_t id = controller_->LoadSoundPlacement("m/sound.sndlc", kAt);
  ASSERT_GT(id, 0);
  EXPECT_EQ(controller_->LoadSoundPlacement("m/sound.sndlc", kAt), id);
  ASSERT_TRUE(FramesUntil([&] { return Done(id) && Entry(6) != nullptr; }));
  EXPECT_TRUE(BankRegistered());
  ListenAt(50);  // inside the box at the chunk's offset
  ASSERT_TRUE(FramesUntil([&] { return Entry(6)->has_sound(); }));
  EXPECT_TRUE(Live(Entry(6)->sound_handle));

  controller_->ReleaseSoundBank(id);
  EXPECT_NE(Find(id), nullptr) << "one reference is left";
  controller_->ReleaseSoundBank(id);
  controller_->ReleaseSoundBank(id + 7);  // unknown: ignored
  ListenAt(200);
  ASSERT_TRUE(FramesUntil([&] { return Find(id) == nullptr; }));
  EXPECT_EQ(Entry(6), nullptr);
  EXPECT_FALSE(BankRegistered());
  // The next placement takes the manager's next id.
  const int32_t next = controller_->LoadSoundPlacement("m/sound.sndlc", kAt);
  EXPECT_EQ(next, id + 1);
  controller_->ReleaseSoundBank(next);
}

// Game threads load and release placements while the service's frames run: the
// releases unregister banks with the service and the frames register them, each path
// taking the service's lock before the manager's.
TEST_F(GameSoundPlacements, LoadsAndReleasesOnAnotherThreadMeetTheFrames) {
  ListenAt(50);
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::atomic<int> registered{0};
  std::thread game([&] {
    while (!stop.load()) {
      // Every other round waits until the banks registered, so releases also unregister.
      const bool wait = rounds.load() % 2 == 0;
      const int32_t id = controller_->LoadSoundPlacement("m/sound.sndlc", kAt);
      for (int i = 0; i < (wait ? 100000 : 50) && !stop.load() && !(wait && Done(id)); ++i) std::this_thread::yield();
      if (Done(id)) registered.fetch_add(1);
      controller_->ReleaseSoundBank(id);
      rounds.fetch_add(1);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rounds.load() < 20 && std::chrono::steady_clock::now() < deadline) GameFrame();
  stop.store(true);
  game.join();
  EXPECT_GE(rounds.load(), 20);
  EXPECT_GT(registered.load(), 0) << "no round saw its banks registered";
  ASSERT_TRUE(FramesUntil([&] {
    qor::async::ScopedCriticalSection hold(controller_->manager_lock());
    return controller_->placements().size() == 0;
  }));
  EXPECT_FALSE(BankRegistered());
}

}  // namespace
}  // namespace app::system::test
