#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "effects_sound/placement/sound_placements.h"
#include "formats/sound_placement_writer.h"
#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

using core::SoundCollisionDesc;
using core::SoundPlacements;

constexpr float kAt[3] = {100.0f, 0.0f, 0.0f};
constexpr uint32_t kChunkSound = 0x700;  // only in the chunk's bank
constexpr uint32_t kBank = 26;

// A box of half extents 5 with a fade margin of 5 around its centre (relative to the
// placement), sounding kChunkSound.
formats::SoundPlacementRecordDesc BoxArea(uint32_t id) {
  formats::SoundPlacementRecordDesc r;
  r.shape_type = 2;
  r.id = id;
  SoundCollisionDesc desc{};
  desc.kind = SoundCollisionDesc::kSound;
  desc.group = 5;
  desc.sound = {kChunkSound, 1.0f, 0, {}};
  std::memcpy(r.desc.data(), &desc, sizeof(desc));
  r.parameters = {0, 0, 0, -20, -20, -20, 20, 20, 20, 5, 5, 5, 0, 0, 0, 5};
  return r;
}

formats::SoundPlacementRecordDesc PointArea(uint32_t id) {
  formats::SoundPlacementRecordDesc r = BoxArea(id);
  r.shape_type = 0;
  r.parameters = {0, 0, 0, -20, -20, -20, 20, 20, 20, 5, 10};
  return r;
}

class SoundPlacementsTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    manager_->CreateCollisionManager(256, 1024);
    placements_ = std::make_unique<SoundPlacements>(manager_.get(), &manager_->lock(), service_.get(), assets_.get());
    char name[32];
    std::snprintf(name, sizeof(name), "sounds/%08x.zksnd", kBank);
    ASSERT_TRUE(disc_.Write(name, formats::BuildSoundBank({{{kChunkSound, kLoopCue, 0}}, "test.awb",
                                                           TestCueSheet()})));
  }
  void TearDown() override {
    placements_.reset();
    SoundManagerTest::TearDown();
  }
  void WritePlacement(const std::string& name, const formats::SoundPlacementDesc& desc) {
    ASSERT_TRUE(disc_.Write("stage/locate_sound/" + name, formats::BuildSoundPlacement(desc)));
  }
  void WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(disc_.Write("stage/locate_sound/" + name, bytes));
  }
  // One frame: the asset manager, the placement step and the sound manager under the
  // service lock, then the service.
  void Tick() {
    assets_->manager()->Update();
    {
      qor::async::ScopedCriticalSection hold(service_->lock());
      placements_->Update();
    }
    Step();
  }
  template <typename Done>
  bool TickUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Tick();
      qor::async::Sleep(0);
    }
    return true;
  }
  bool Done(int32_t id) {
    const SoundPlacements::Placement* p = placements_->Find(id);
    return p != nullptr && (p->flags & SoundPlacements::kDone) != 0;
  }
  bool Gone(int32_t id) { return placements_->Find(id) == nullptr; }
  bool ChunkBankRegistered() {
    SoundEventLookup out;
    return service_->FindSoundEvent(&out, core::SoundManagerFoundation::kPlacedSoundGroup, kChunkSound, 0) &&
           out.bank_key != 0;
  }
  const core::SoundCollisionEntry* Entry(uint32_t id) { return manager_->collision_manager()->FindEntry(id); }

  std::unique_ptr<SoundPlacements> placements_;
};

TEST_F(SoundPlacementsTest, SameNameSharesOnePlacementUntilTheLastRelease) {
  WritePlacement("a/sound.sndlc", {{kBank}, {PointArea(1)}});
  const int32_t id = placements_->LoadSoundPlacement("a/sound.sndlc", kAt);
  ASSERT_GT(id, 0);
  EXPECT_EQ(placements_->LoadSoundPlacement("a/sound.sndlc", kAt), id);
  ASSERT_TRUE(TickUntil([&] { return Done(id) && Entry(1) != nullptr; }));
  EXPECT_TRUE(ChunkBankRegistered());
  placements_->ReleaseSoundBank(id);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_NE(Entry(1), nullptr);
  EXPECT_TRUE(ChunkBankRegistered());
  placements_->ReleaseSoundBank(id);
  // Loading again while the collisions are being removed makes a new placement.
  const int32_t again = placements_->LoadSoundPlacement("a/sound.sndlc", kAt);
  EXPECT_NE(again, id);
  ASSERT_TRUE(TickUntil([&] { return Gone(id); }));
  placements_->ReleaseSoundBank(again);
  ASSERT_TRUE(TickUntil([&] { return Gone(again); }));
  EXPECT_EQ(Entry(1), nullptr);
  EXPECT_FALSE(ChunkBankRegistered());
}

TEST_F(SoundPlacementsTest, ReleaseBeforeLoadingEndsRegistersNothing) {
  WritePlacement("b/sound.sndlc", {{kBank}, {PointArea(1)}});
  const int32_t id = placements_->LoadSoundPlacement("b/sound.sndlc", kAt);
  placements_->ReleaseSoundBank(id);
  EXPECT_TRUE(Gone(id));
  EXPECT_EQ(placements_->size(), 0u);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Entry(1), nullptr);
  EXPECT_FALSE(ChunkBankRegistered());
}

TEST_F(SoundPlacementsTest, BanksAndCollisionsAreEachOptional) {
  WritePlacement("c/sound.sndlc", {{}, {PointArea(4)}});
  WritePlacement("d/sound.sndlc", {{kBank}, {}});
  const int32_t areas = placements_->LoadSoundPlacement("c/sound.sndlc", kAt);
  ASSERT_TRUE(TickUntil([&] { return Done(areas) && Entry(4) != nullptr; }));
  EXPECT_FALSE(ChunkBankRegistered());
  const int32_t banks = placements_->LoadSoundPlacement("d/sound.sndlc", kAt);
  // Bank id 26 is read from the file "0000001a.zksnd".
  ASSERT_TRUE(TickUntil([&] { return Done(banks); }));
  EXPECT_TRUE(ChunkBankRegistered());
  placements_->ReleaseSoundBank(banks);
  EXPECT_TRUE(Gone(banks)) << "no collisions to wait for";
  EXPECT_FALSE(ChunkBankRegistered());
}

TEST_F(SoundPlacementsTest, RejectedFilesRegisterNothingAndReleaseAtOnce) {
  std::vector<uint8_t> bad = formats::BuildSoundPlacement({{kBank}, {PointArea(1), PointArea(2)}});
  bad[12 + 4 + 88] = 7;  // the second record's shape type
  WriteRaw("e/sound.sndlc", bad);
  const int32_t id = placements_->LoadSoundPlacement("e/sound.sndlc", kAt);
  ASSERT_TRUE(TickUntil([&] { return Done(id); }));
  EXPECT_TRUE(placements_->Find(id)->banks.empty());
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Entry(1), nullptr);
  EXPECT_FALSE(ChunkBankRegistered());
  placements_->ReleaseSoundBank(id);
  EXPECT_TRUE(Gone(id));
  // A missing file, -1 and an unknown id.
  const int32_t missing = placements_->LoadSoundPlacement("none/sound.sndlc", kAt);
  ASSERT_TRUE(TickUntil([&] { return Done(missing); }));
  placements_->ReleaseSoundBank(-1);
  placements_->ReleaseSoundBank(missing + 100);
  EXPECT_EQ(placements_->size(), 1u);
}

TEST_F(SoundPlacementsTest, WithoutCollisionManagerTheFileIsRejected) {
  manager_->DestroyCollisionManager();
  WritePlacement("f/sound.sndlc", {{kBank}, {PointArea(1)}});
  const int32_t id = placements_->LoadSoundPlacement("f/sound.sndlc", kAt);
  ASSERT_TRUE(TickUntil([&] { return Done(id); }));
  EXPECT_FALSE(ChunkBankRegistered());
  placements_->ReleaseSoundBank(id);
  EXPECT_TRUE(Gone(id));
}

// A chunk with a box area: its bank registers in the placed-sound group, walking into the
// box starts the chunk's sound and fades it in, leaving fades it out and stops it, and
// releasing removes the area before the bank goes.
TEST_F(SoundPlacementsTest, WalkingThroughAPlacedBox) {
  WritePlacement("g/sound.sndlc", {{kBank}, {BoxArea(9)}});
  const int32_t id = placements_->LoadSoundPlacement("g/sound.sndlc", kAt);
  Listen(200, 0, 0);
  ASSERT_TRUE(TickUntil([&] { return Done(id) && Entry(9) != nullptr; }));
  EXPECT_TRUE(ChunkBankRegistered());
  EXPECT_FALSE(Entry(9)->has_sound());
  Listen(100, 0, 1);  // inside the box at the placement's offset
  ASSERT_TRUE(TickUntil([&] { return Entry(9)->has_sound(); }));
  const EffectHandle handle = Entry(9)->sound_handle;
  ASSERT_TRUE(Live(handle));
  const float first = Entry(9)->level;
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_LT(first, Entry(9)->level);
  EXPECT_NEAR(Entry(9)->level, 1.0f, 1e-3f);
  Listen(200, 0, 0);
  Tick();
  EXPECT_TRUE(Entry(9)->has_sound()) << "the sound fades out before it stops";
  EXPECT_LT(Entry(9)->level, 1.0f);
  ASSERT_TRUE(TickUntil([&] { return !Entry(9)->has_sound(); }));
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_FALSE(Live(handle));
  placements_->ReleaseSoundBank(id);
  EXPECT_TRUE(ChunkBankRegistered()) << "the bank stays until the area is removed";
  ASSERT_TRUE(TickUntil([&] { return Gone(id); }));
  EXPECT_EQ(Entry(9), nullptr);
  EXPECT_FALSE(ChunkBankRegistered());
}

}  // namespace
}  // namespace app::system::test
