#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects_sound/sound_manager/sound_manager_foundation.h"
#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

using core::SoundCollisionDesc;
using core::SoundCollisionRecord;

constexpr float kNoOffset[3] = {0, 0, 0};

// Point areas of radius 10 (full level within 5) with room around them.
struct Area {
  core::SoundCollisionPointParams params{};
  SoundCollisionDesc desc{};
  uint32_t id;

  Area(uint32_t area_id, float x, float z, uint16_t group) : id(area_id) {
    params.header = {{x, 0, z}, {x - 20, -20, z - 20}, {x + 20, 20, z + 20}};
    params.inner_radius = 5;
    params.outer_radius = 10;
    desc.group = group;
  }
  SoundCollisionRecord Record() const { return {core::kSoundCollisionPoint, &params, &desc, id}; }
  static Area Sound(uint32_t id, float x, float z, uint16_t group, uint32_t sound, float volume, int32_t pitch) {
    Area a(id, x, z, group);
    a.desc.kind = SoundCollisionDesc::kSound;
    a.desc.sound = {sound, volume, pitch, {}};
    return a;
  }
  static Area Environment(uint32_t id, float x, float z, uint16_t group, uint16_t send0, uint16_t send1,
                          uint32_t snapshot, const char (&name)[12]) {
    Area a(id, x, z, group);
    a.desc.kind = SoundCollisionDesc::kEnvironment;
    a.desc.environment = {{send0, send1}, {1.0f, 1.0f}, snapshot, 100, {}};
    std::memcpy(a.desc.environment.snapshot_name, name, 12);
    return a;
  }
  static Area Zone(uint32_t id, float x, float z, uint16_t group, uint32_t control, uint32_t mask) {
    Area a(id, x, z, group);
    a.desc.kind = SoundCollisionDesc::kAisacZone;
    a.desc.zone = {control, mask, {}};
    return a;
  }
};

class SoundManagerCollisions : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    manager_->CreateCollisionManager(256, 1024);
  }
  void Add(std::vector<Area>& areas) {
    records_.clear();
    for (const Area& a : areas) records_.push_back(a.Record());
    manager_->RequestAddCollisions(records_.data(), static_cast<uint32_t>(records_.size()), nullptr, nullptr,
                                   kNoOffset);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  std::string Snapshot() const { return host::kit::audio::testing::GetKitInfo().snapshot; }

  std::vector<SoundCollisionRecord> records_;
};

TEST_F(SoundManagerCollisions, AreaSoundPlaysWithItsLevelsAndStopsOnLeaving) {
  std::vector<Area> areas = {Area::Sound(1, 0, 0, 3, kPlacedLoop, 0.5f, 100),
                             Area::Zone(2, 0, 0, 4, 30, 1u << 3)};
  Add(areas);
  Listen(0, 0, 2);
  Steps(30);
  const core::SoundCollisionEntry* entry = manager_->collision_manager()->FindEntry(1);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->has_sound());
  const EffectHandle handle = entry->sound_handle;
  {
    EffectReference ref = service_->GetInstance(handle);
    ASSERT_TRUE(ref);
    ASSERT_NE(ref.player, nullptr);
    EXPECT_NEAR(ref.player->Factor(0), 0.5f, 1e-6f);
    EXPECT_EQ(ref.player->BasePitch(), entry->pitch_value);
    EXPECT_NEAR(AisacOf(*ref.player, 1), 1.0f - entry->level, 1e-6f);
    EXPECT_NEAR(AisacOf(*ref.player, 12), 1.0f - entry->directional_level, 1e-6f);
    EXPECT_NEAR(AisacOf(*ref.player, 4), (entry->angle + 3.14159265f) / (2 * 3.14159265f), 1e-5f);
    EXPECT_GT(entry->level, 0.0f);
    // The zone covers group 3: its value reaches the area's sound.
    EXPECT_NEAR(AisacOf(*ref.player, 30), manager_->collision_manager()->FindEntry(2)->zone_level, 1e-6f);
  }
  Listen(0, 0, 100);
  Steps(30);
  EXPECT_FALSE(manager_->collision_manager()->FindEntry(1)->has_sound());
  EXPECT_FALSE(service_->GetInstance(handle));
}

TEST_F(SoundManagerCollisions, SecondEnvironmentKeepsItsSnapshotWhenTheFirstIsLeft) {
  std::vector<Area> areas = {Area::Environment(1, 0, 0, 1, 0, 1, 1, {'S', 'n', 'a', 'p', 'A'}),
                             // A stored name of twelve characters without a terminator.
                             Area::Environment(2, 0, 15, 2, 0, SoundCollisionDesc::kNoSend, 2,
                                               {'S', 'n', 'a', 'p', 's', 'h', 'o', 't', 'L', 'o', 'n', 'g'})};
  Add(areas);
  Listen(0, 0, 0);
  Steps(30);
  EXPECT_EQ(Snapshot(), "SnapA");
  EXPECT_GT(layer_->EnvironmentSend(1), 0.0f);
  Listen(0, 0, 9);  // in both
  Steps(30);
  Listen(0, 0, 20);  // in the second only
  Steps(30);
  EXPECT_EQ(Snapshot(), "SnapshotLon");
  EXPECT_EQ(manager_->current_snapshot(), 2u);
  EXPECT_EQ(layer_->EnvironmentSend(1), 0.0f) << "the first entry's send was cleared";
  EXPECT_GT(layer_->EnvironmentSend(0), 0.0f);
}

TEST_F(SoundManagerCollisions, ZoneRecordsMatchByControlAndMaskAndDestroyResetsEverything) {
  std::vector<Area> areas = {Area::Zone(1, 0, 0, 1, 30, 0x8), Area::Zone(2, 0, 15, 2, 30, 0x10),
                             Area::Environment(3, 0, 7, 3, 0, 1, 5, {'E'})};
  Add(areas);
  Listen(0, 0, 7.5f);
  Steps(30);
  ASSERT_EQ(manager_->zone_record(0).zone_mask, 0x8u);
  ASSERT_EQ(manager_->zone_record(1).zone_mask, 0x10u);
  EXPECT_GT(manager_->zone_record(1).value, 0.0f);
  Listen(0, 0, 20);
  Steps(30);
  EXPECT_TRUE(manager_->zone_record(0).free()) << "the first entry's record was freed";
  EXPECT_EQ(manager_->zone_record(1).control_id, 30u);
  EXPECT_EQ(manager_->zone_record(1).zone_mask, 0x10u);
  Listen(0, 0, 7.5f);
  Steps(30);
  EXPECT_EQ(Snapshot(), "E");
  manager_->DestroyCollisionManager();
  EXPECT_EQ(manager_->collision_manager(), nullptr);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(manager_->zone_record(i).free());
  EXPECT_EQ(layer_->EnvironmentSend(0), 0.0f);
  EXPECT_EQ(layer_->EnvironmentSend(1), 0.0f);
  EXPECT_EQ(Snapshot(), "");
  EXPECT_EQ(manager_->current_snapshot(), 0u);
  // Without a manager requests are dropped.
  Add(areas);
  Steps(2);
  EXPECT_EQ(manager_->collision_manager(), nullptr);
}

}  // namespace
}  // namespace app::system::test
