#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "characters/character_component.h"
#include "characters/character_status.h"
#include "characters/mob_character.h"
#include "entity/camera/camera_manager.h"
#include "formats/enemy_placement_writer.h"
#include "runtime/util/thread_random.h"
#include "support/fake_collision_mesh_world.h"
#include "world/enemies/mob_manager.h"
#include "world/enemy_placement_builder.h"

namespace app::game::action {
namespace {

using testing::BuildMblc;
using testing::BuildMobRecord;
using testing::MobGroupSpec;
using testing::MobSpec;

class FakeMobs : public MobCharacterFactory {
 public:
  actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, uint8_t byte, uint32_t index) override {
    auto* c = new actor::MobCharacter(name, hash, id, byte, index);
    if (c->character_status() != nullptr) c->character_status()->hit_points.current = 10;
    if (talk_components) c->AddCharacterComponent(new actor::CharacterComponentForTalkEvent());
    names.emplace_back(name);
    ++created;
    return c;
  }
  bool IsLoaded(const actor::Character*) const override { return loaded; }
  void Discard(actor::Character* c) override {
    ++discarded;
    delete c;
  }
  bool loaded = true;
  bool talk_components = false;
  int created = 0, discarded = 0;
  std::vector<std::string> names;
};

class MobManagerTest : public ::testing::Test {
 protected:
  MobManagerTest() {
    services.factory = &factory;
    manager = std::make_unique<MobManager>(services);
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) manager->Update(1.0f / 60);
  }
  bool Add(const std::vector<uint8_t>& image, float dx = 0) {
    const float offset[3] = {dx, 0, 0};
    return manager->AddLocatedMobs(image.data(), image.size(), offset);
  }
  FakeMobs factory;
  MobManagerServices services;
  std::unique_ptr<MobManager> manager;
};

TEST_F(MobManagerTest, TenMobsTakeTwentyFramesAndShowTogether) {
  MobGroupSpec g;
  g.mobs.assign(10, MobSpec{});
  ASSERT_TRUE(Add(BuildMblc({g})));
  MobGroup* group = manager->FindGroup(1);
  ASSERT_NE(group, nullptr);
  int frames = 0;
  while (group->list != MobGroup::List::kActive && frames < 100) {
    Tick();
    ++frames;
    if (group->list != MobGroup::List::kActive) {
      EXPECT_TRUE(group->active.empty()) << "none shows before all loaded";
    }
  }
  EXPECT_GE(frames, 20);
  EXPECT_EQ(factory.created, 10);
  EXPECT_EQ(group->active.size(), 10u);
  EXPECT_EQ(factory.names[0], "MobCharacter00000000");
  EXPECT_EQ(factory.names[9], "MobCharacter00000009");
}

TEST_F(MobManagerTest, StrayedMobsGoFallenOnesStayAsBodiesAndLeavingEmptiesTheGroup) {
  MobGroupSpec g;
  g.mobs.assign(2, MobSpec{});
  ASSERT_TRUE(Add(BuildMblc({g})));
  Tick(6);
  MobGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 2u);
  actor::Character* strayer = group->active[0]->character;
  actor::Character* faller = group->active[1]->character;
  strayer->SetActorPositionXYZ(50.5f, 0, 0);  // 30.5 beyond the deactivation radius
  faller->character_status()->hit_points.current = 0;
  Tick(4);
  EXPECT_EQ(factory.discarded, 1) << "the strayed mob was deleted";
  ASSERT_EQ(group->leaving.size(), 1u);
  EXPECT_EQ(group->leaving[0]->character, faller) << "the fallen one stays as a body";
  // The player walks away: the body goes too and the group returns to registered.
  const float away[3] = {100, 0, 0};
  manager->SetPlayerPosition(away);
  Tick(4);
  EXPECT_EQ(group->list, MobGroup::List::kRegistered);
}

TEST_F(MobManagerTest, PositionsOfUnspawnedAndSpawnedMobs) {
  MobGroupSpec g;
  g.centre[0] = 500;  // out of reach: never spawns
  g.mobs = {MobSpec{{501, 2, 3}, 0x77}};
  MobGroupSpec near;
  near.id = 2;
  near.mobs = {MobSpec{{1, 0, 1}, 0x78}};
  ASSERT_TRUE(Add(BuildMblc({g, near}), 10.0f));
  float p[3];
  ASSERT_TRUE(manager->GetMobPosition(p, 0x77));
  EXPECT_FLOAT_EQ(p[0], 511.0f);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  const float player[3] = {10, 0, 0};
  manager->SetPlayerPosition(player);
  Tick(4);
  ASSERT_TRUE(manager->GetMobPosition(p, 0x78));
  EXPECT_NEAR(p[0], 11.0f, 0.02f) << "a spawned mob answers with its character";
  EXPECT_FALSE(manager->GetMobPosition(p, 0x99));
}

TEST_F(MobManagerTest, MalformedPlacementsAreRefusedOrSkipped) {
  MobGroupSpec g;
  std::vector<uint8_t> overlong = BuildMobRecord(g);
  overlong[0x38] = 200;  // 200 x 40 entries in a record of one
  const std::vector<uint8_t> image = BuildMblc({BuildMobRecord(g), overlong}, {1, 2});
  ASSERT_TRUE(Add(image));
  EXPECT_NE(manager->FindGroup(1), nullptr);
  EXPECT_EQ(manager->FindGroup(2), nullptr) << "an entry table past its record is skipped";
  const std::vector<uint8_t> bad_magic(8, 0);
  EXPECT_FALSE(Add(bad_magic));
  EXPECT_FALSE(manager->AddLocatedMobs(nullptr, 0, nullptr));
  // Reference counts: a second hand-over keeps the group through one removal.
  ASSERT_TRUE(Add(image));
  manager->RemoveLocatedMobs(image.data(), image.size());
  EXPECT_NE(manager->FindGroup(1), nullptr);
  manager->RemoveLocatedMobs(image.data(), image.size());
  EXPECT_EQ(manager->FindGroup(1), nullptr);
}

// Damaged crowd placements: whatever bytes a chunk hands over, the manager reads only
// inside the image (run under the address checker).
TEST_F(MobManagerTest, MutatedPlacementsNeverReadOutsideTheirImage) {
  MobGroupSpec g;
  g.mobs.assign(3, MobSpec{});
  const std::vector<uint8_t> image = BuildMblc({BuildMobRecord(g), BuildMobRecord(g)}, {1, 2});
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  random.Seed(117);
  int accepted = 0, spawned = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> mutated = image;
    const int flips = 1 + static_cast<int>(random.NextU32() % 8);
    for (int f = 0; f < flips; ++f) mutated[random.NextU32() % mutated.size()] = static_cast<uint8_t>(random.NextU32());
    if (random.NextU32() % 4 == 0) mutated.resize(random.NextU32() % mutated.size());
    MobManager fresh(services);
    const float zero[3] = {0, 0, 0};
    if (fresh.AddLocatedMobs(mutated.data(), mutated.size(), zero) && (fresh.FindGroup(1) != nullptr || fresh.FindGroup(2) != nullptr))
      ++accepted;
    fresh.SetPlayerPosition(zero);
    const int created = factory.created;
    for (int t = 0; t < 6; ++t) fresh.Update(1.0f / 60);
    if (factory.created != created) ++spawned;
    fresh.RemoveLocatedMobs(mutated.data(), mutated.size());
    fresh.Update(1.0f / 60);
  }
  // Most mutations hit bytes the reader does not check: those images still make groups.
  EXPECT_GT(accepted, 100) << accepted;
  EXPECT_GT(spawned, 100) << spawned;
}

TEST_F(MobManagerTest, AnIndexBeyondTheBitsIsNeverCleared) {
  for (uint32_t i = 0; i < MobManager::kIndexCount; ++i) EXPECT_EQ(manager->TakeIndex(), i);
  EXPECT_EQ(manager->TakeIndex(), kNoMobIndex);
  manager->ReleaseIndex(kNoMobIndex);
  EXPECT_EQ(manager->TakeIndex(), kNoMobIndex) << "every index is still taken";
  manager->ReleaseIndex(5);
  EXPECT_EQ(manager->TakeIndex(), 5u);
}

TEST_F(MobManagerTest, TalkEventsReachTheComponentAndMobsStandOnTheGround) {
  test_support::FakeCollisionMeshWorld terrain;
  ASSERT_NE(terrain.AddTriangles({-100, -1, -100, 100, -1, -100, 0, -1, 100}, {0, 1, 2, 0, 2, 1}, 1), nullptr);
  services.terrain = &terrain;
  factory.talk_components = true;
  manager = std::make_unique<MobManager>(services);
  formats::MobGroupSpec g;
  g.mobs.assign(2, formats::MobEntrySpec{});
  g.mobs[0].talk_event = 0x51, g.mobs[0].talk_second = 0x52;
  g.mobs[1].position[1] = 5.0f;  // more than 3 above the floor: stays where placed
  ASSERT_TRUE(Add(formats::BuildMblc({g})));
  Tick(6);
  MobGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 2u);
  auto* talk = group->active[0]->character->FindComponent<actor::CharacterComponentForTalkEvent>();
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->talk_event_id, 0x51u);
  EXPECT_EQ(talk->second_word, 0x52u);
  auto* quiet = group->active[1]->character->FindComponent<actor::CharacterComponentForTalkEvent>();
  EXPECT_EQ(quiet->talk_event_id, 0u) << "a zero id leaves the component as it was";
  EXPECT_FLOAT_EQ(group->active[0]->character->position()[1], -1.0f);
  EXPECT_FLOAT_EQ(group->active[1]->character->position()[1], 5.0f);
}

// A mob keeps where it was placed as its spawn transform: the crowd controller's walks
// back home and its patrol turns read it.
TEST_F(MobManagerTest, AMobsPlacementIsItsSpawnTransform) {
  formats::MobGroupSpec g;
  g.mobs.assign(1, formats::MobEntrySpec{});
  g.mobs[0].position[0] = 2.0f, g.mobs[0].position[2] = -3.0f;
  g.mobs[0].yaw = 1.25f;
  ASSERT_TRUE(Add(formats::BuildMblc({g}), 4.0f));
  const float player[3] = {4, 0, 0};
  manager->SetPlayerPosition(player);
  Tick(6);
  MobGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 1u);
  const actor::Character* mob = group->active[0]->character;
  EXPECT_NEAR(mob->placement_position[0], 6.0f, 0.02f);
  EXPECT_NEAR(mob->placement_position[2], -3.0f, 0.02f);
  EXPECT_FLOAT_EQ(mob->placement_position[0], mob->position()[0]);
  EXPECT_FLOAT_EQ(mob->placement_yaw, 1.25f);
  EXPECT_FLOAT_EQ(mob->placement_blend, 0.5f);
}

// Five bodies in view, the two nearest the camera behind a wall: those go, not the
// farthest visible ones.
TEST_F(MobManagerTest, BodiesBehindTheTerrainAreThinnedFirst) {
  test_support::FakeCollisionMeshWorld terrain;
  ASSERT_NE(terrain.AddTriangles({0.2f, -3, 17, 3, -3, 17, 0.2f, 3, 17}, {0, 1, 2, 0, 2, 1}, 1), nullptr);
  core::CameraManager cameras(1, 1, nullptr);
  const float eye[3] = {0, 1, 20}, target[3] = {0, 1, 0}, up[3] = {0, 1, 0};
  cameras.CreateFixedCamera(0);
  cameras.CallCameraSetup(0, eye, target, up);
  cameras.SetViewCamera(0, 0, 0.0f, 0);
  cameras.UpdateCameras(1.0f);
  cameras.Update(1.0f);
  services.terrain = &terrain;
  services.cameras = &cameras;
  manager = std::make_unique<MobManager>(services);
  MobGroupSpec g;
  g.mobs = {MobSpec{{3, 0, 5}}, MobSpec{{2, 0, 5}}, MobSpec{{0, 0, -5}}, MobSpec{{-3, 0, -5}}, MobSpec{{-1, 0, -6}}};
  ASSERT_TRUE(Add(BuildMblc({g})));
  Tick(12);
  MobGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 5u);
  const core::CameraViewRecord* view = cameras.GetViewCamera(0);
  for (const MobWork* w : group->active)
    ASSERT_TRUE(view->camera.IsSphereInFrustum(w->character->position(), 0.0f, view->camera.near_z, view->camera.far_z));
  for (const MobWork* w : group->active) w->character->character_status()->hit_points.current = 0;
  Tick(8);
  ASSERT_EQ(group->leaving.size(), 3u);
  for (const MobWork* w : group->leaving) EXPECT_LT(w->character->position()[2], 0.0f) << "the visible bodies stay";
}

}  // namespace
}  // namespace app::game::action
