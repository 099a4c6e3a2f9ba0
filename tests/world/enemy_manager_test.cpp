#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <atomic>
#include <thread>

#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller_group.h"
#include "entity/camera/camera_manager.h"
#include "formats/enemy_placement_writer.h"
#include "formats/placement_writers.h"
#include "game_data/database.h"
#include "support/fake_collision_mesh_world.h"
#include "world/game_world/world_notifications.h"
#include "runtime/util/thread_random.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/move_route.h"
#include "world/enemy_placement_builder.h"

namespace app::game::action {
namespace {

using testing::BuildEnlc;
using testing::BuildRecord;
using testing::GroupSpec;
using testing::MemberSpec;
using testing::Put;

// Characters made at once, loaded when the test says so, counted as they go.
class FakeFactory : public EnemyCharacterFactory {
 public:
  actor::Character* Create(std::string_view name, uint32_t hash, uint32_t character_id, int32_t index,
                           uint32_t group_id, uint8_t byte, uint32_t flag) override {
    auto* c = new actor::EnemyCharacter(name, hash, character_id, static_cast<uint32_t>(index), group_id, byte, flag);
    if (c->character_status() != nullptr) c->character_status()->hit_points.current = 100;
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
  int created = 0, discarded = 0;
  std::vector<std::string> names;
};

class EnemyManagerTest : public ::testing::Test {
 protected:
  EnemyManagerTest() {
    services.factory = &factory;
    services.on_group_annihilated = [](void* self, uint32_t id) { static_cast<EnemyManagerTest*>(self)->reported.push_back(id); };
    services.context = this;
    manager = std::make_unique<EnemyManager>(services);
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) manager->Update(1.0f / 60);
  }
  void MovePlayer(float x, float y, float z) {
    const float p[3] = {x, y, z};
    manager->SetPlayerPosition(p);
  }
  bool Add(const std::vector<uint8_t>& image, float dx = 0, float dy = 0, float dz = 0) {
    const float offset[3] = {dx, dy, dz};
    return manager->AddLocatedGroups(image.data(), image.size(), offset);
  }

  FakeFactory factory;
  EnemyManagerServices services;
  std::unique_ptr<EnemyManager> manager;
  std::vector<uint32_t> reported;
};

TEST_F(EnemyManagerTest, PlacementsAreTranslatedAndReferenceCounted) {
  GroupSpec g;
  g.id = 5;
  g.centre[0] = 1;
  g.areas = {{{2, 0, 0, 5, 1}}};
  g.spawn_points = {{{3, 0, 0}}};
  g.embedded_archive = true;
  g.members = {MemberSpec{{4, 0, 0}}, MemberSpec{{5, 0, 0}}};
  const std::vector<uint8_t> image = BuildEnlc({g});
  ASSERT_TRUE(Add(image, 100, 10, -50));
  ASSERT_TRUE(Add(image, 999, 0, 0)) << "the same id only counts again";
  EnemyGroup* group = manager->FindGroup(5);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->references, 2);
  EXPECT_EQ(group->located, group) << "a located group is its own";
  const uint8_t* r = group->record_data();
  const auto expect_at = [&](uint32_t at, float x, const char* what) {
    EXPECT_FLOAT_EQ(RecordF32(r, at), x + 100) << what;
    EXPECT_FLOAT_EQ(RecordF32(r, at + 4), 10) << what;
    EXPECT_FLOAT_EQ(RecordF32(r, at + 8), -50) << what;
  };
  expect_at(enemy_record::kCentre, 1, "centre");
  expect_at(group->layout.areas, 2, "area");
  expect_at(group->layout.spawn_points, 3, "spawn point");
  expect_at(group->layout.members, 4, "member 0");
  expect_at(group->layout.members + kEnemyMemberSize, 5, "member 1");
  EXPECT_FLOAT_EQ(RecordF32(r, group->layout.areas + 12), 5) << "radii stay";

  manager->RemoveLocatedGroups(image.data(), image.size());
  EXPECT_EQ(manager->FindGroup(5), group) << "one chunk still holds it";
  manager->RemoveLocatedGroups(image.data(), image.size());
  EXPECT_EQ(manager->FindGroup(5), nullptr);
  EXPECT_EQ(manager->list_size(EnemyListKind::kReleased), 1u);
  Tick();
  EXPECT_EQ(manager->list_size(EnemyListKind::kReleased), 0u);

  const std::vector<uint8_t> wrong = {'x', 'x', 'x', 'x', 0, 0, 0, 0};
  EXPECT_FALSE(Add(wrong));
  EXPECT_FALSE(manager->AddLocatedGroups(nullptr, 0, nullptr));
}

TEST_F(EnemyManagerTest, MalformedRecordsAreSkippedAndTheChunkKept) {
  GroupSpec good;
  good.id = 1;
  GroupSpec base;
  base.spawn_points = {{{0, 0, 0}}};
  base.embedded_archive = true;
  const std::vector<uint8_t> valid = BuildRecord(base);
  EnemyRecordLayout layout;
  ASSERT_TRUE(CheckEnemyGroupRecord(valid.data(), valid.size(), &layout));
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&, const EnemyRecordLayout&);
  } cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& r, const EnemyRecordLayout&) { r.resize(0x50); }},
      {"area count past the end", [](std::vector<uint8_t>& r, const EnemyRecordLayout&) { r[enemy_record::kAreaCount] = 200; }},
      {"spawn points past the end", [](std::vector<uint8_t>& r, const EnemyRecordLayout&) { r[enemy_record::kSpawnPointCount] = 255; }},
      {"archive length wraps", [](std::vector<uint8_t>& r, const EnemyRecordLayout&) { Put(r, enemy_record::kArchiveLength, 0xFFFFFFF0u); }},
      {"archive length disagrees with the archive's own",
       [](std::vector<uint8_t>& r, const EnemyRecordLayout& l) { Put(r, l.archive + 4, l.archive_size + 16); }},
      {"archive length shorter than the archive's own",
       [](std::vector<uint8_t>& r, const EnemyRecordLayout&) { Put(r, enemy_record::kArchiveLength, RecordU32(r.data(), enemy_record::kArchiveLength) - 4); }},
      {"member count past the end", [](std::vector<uint8_t>& r, const EnemyRecordLayout& l) { Put(r, l.member_table, uint16_t{0xFFFF}); }},
      {"addition entries past the end", [](std::vector<uint8_t>& r, const EnemyRecordLayout& l) { r[l.member_table + 5] = 3; }},
      {"member table cut", [](std::vector<uint8_t>& r, const EnemyRecordLayout& l) { r.resize(l.members + 40); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = valid;
    c.spoil(bad, layout);
    EXPECT_FALSE(CheckEnemyGroupRecord(bad.data(), bad.size(), nullptr)) << c.what;
    EnemyManager fresh(services);
    const std::vector<uint8_t> image = BuildEnlc({BuildRecord(good), bad}, {1, 2});
    const float zero[3] = {0, 0, 0};
    EXPECT_TRUE(fresh.AddLocatedGroups(image.data(), image.size(), zero)) << c.what;
    EXPECT_NE(fresh.FindGroup(1), nullptr) << c.what;
    EXPECT_EQ(fresh.FindGroup(2), nullptr) << c.what;
  }
}

TEST_F(EnemyManagerTest, MutatedPlacementsNeverReadOutsideTheirImage) {
  GroupSpec g;
  g.areas = {{{0, 0, 0, 5, 1}}};
  g.spawn_points = {{{1, 0, 0}}, {{2, 0, 0}}};
  g.embedded_archive = true;
  g.members = {MemberSpec{}, MemberSpec{}};
  g.additions = {{2, 60}};
  const std::vector<uint8_t> image = BuildEnlc({g});
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  random.Seed(86);
  int accepted = 0, spawned = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> mutated = image;
    const int flips = 1 + static_cast<int>(random.NextU32() % 8);
    for (int f = 0; f < flips; ++f) mutated[random.NextU32() % mutated.size()] = static_cast<uint8_t>(random.NextU32());
    if (random.NextU32() % 4 == 0) mutated.resize(random.NextU32() % mutated.size());
    EnemyManager fresh(services);
    const float zero[3] = {0, 0, 0};
    if (fresh.AddLocatedGroups(mutated.data(), mutated.size(), zero) && fresh.list_size(EnemyListKind::kRegistered) != 0)
      ++accepted;
    const float p[3] = {0, 0, 0};
    fresh.SetPlayerPosition(p);
    const int created = factory.created;
    for (int t = 0; t < 4; ++t) fresh.Update(1.0f / 60);
    if (factory.created != created) ++spawned;
    fresh.RemoveLocatedGroups(mutated.data(), mutated.size());
    fresh.Update(1.0f / 60);
  }
  // Most mutations hit bytes the reader does not check: those images still make groups.
  EXPECT_GT(accepted, 120) << accepted;
  EXPECT_GT(spawned, 100) << spawned;
}

TEST_F(EnemyManagerTest, ChanceAndFlagsDecideEligibility) {
  GroupSpec never;
  never.id = 1;
  never.chance = 0;
  GroupSpec always;
  always.id = 2;
  always.chance = 100;
  GroupSpec never_child;  // linked by a reinforce order, still never chosen
  never_child.id = 3;
  never_child.parent = 2;
  never_child.child = true;
  never_child.chance = 0;
  GroupSpec child = never_child;
  child.id = 4;
  child.chance = 1;
  ASSERT_TRUE(Add(BuildEnlc({never, always, never_child, child})));
  manager->LinkReinforcementGroup(3);
  manager->LinkReinforcementGroup(4);
  Tick(4);
  EXPECT_EQ(manager->FindGroup(1)->list, EnemyListKind::kRegistered) << "chance 0 is never chosen";
  EXPECT_NE(manager->FindGroup(2)->list, EnemyListKind::kRegistered);
  EXPECT_EQ(manager->FindGroup(3)->list, EnemyListKind::kRegistered) << "chance 0, even when linked";
  EXPECT_EQ(manager->FindGroup(3)->chosen, 0);
  EXPECT_EQ(manager->FindGroup(4)->list, EnemyListKind::kActive) << "a linked child is chosen";
}

TEST_F(EnemyManagerTest, CylinderBoundsActivateSpawnTwoATickAndRelease) {
  GroupSpec g;
  g.id = 3;
  g.members.assign(5, MemberSpec{});
  g.members[0].watch = 1;
  ASSERT_TRUE(Add(BuildEnlc({g})));
  MovePlayer(10.0f, 2.01f, 0.0f);
  Tick(2);
  EXPECT_EQ(manager->FindGroup(3)->list, EnemyListKind::kStandby) << "above the half-height";
  MovePlayer(10.0f, 2.0f, 0.0f);
  Tick();
  EnemyGroup* group = manager->FindGroup(3);
  EXPECT_EQ(group->list, EnemyListKind::kActivating) << "on the boundary counts as inside";
  EXPECT_EQ(manager->spawn_queue_size(), 5u);
  Tick();
  EXPECT_EQ(factory.created, 2) << "two characters a tick";
  Tick();
  EXPECT_EQ(factory.created, 4);
  Tick();
  EXPECT_EQ(factory.created, 5);
  EXPECT_EQ(factory.names[0], "EnemyCharacter0");
  EXPECT_EQ(manager->character_index_mask(), 0x1Fu);
  Tick(2);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  EXPECT_EQ(manager->CountPresentMembers(), 5u);
  ASSERT_NE(manager->watched(0), nullptr);
  EXPECT_EQ(manager->watched(0)->member_index, 0);

  // Walking out of the deactivation cylinder releases them all; the next tick discards.
  MovePlayer(20.5f, 0.0f, 0.0f);
  Tick();
  EXPECT_EQ(group->list, EnemyListKind::kStandby);
  EXPECT_EQ(manager->watched(0), nullptr);
  Tick();
  EXPECT_EQ(factory.discarded, 5);
  EXPECT_EQ(manager->character_index_mask(), 0u);

  // Coming back spawns them anew.
  MovePlayer(0.0f, 0.0f, 0.0f);
  Tick(6);
  EXPECT_EQ(group->list, EnemyListKind::kActive);
  EXPECT_EQ(factory.created, 10);
  EXPECT_EQ(manager->CountPresentMembers(), 5u);
}

TEST_F(EnemyManagerTest, HoldMaskAStopsActivationAndSpawnCompletion) {
  GroupSpec g;
  ASSERT_TRUE(Add(BuildEnlc({g})));
  manager->hold_mask_a = 4;
  Tick(4);
  EXPECT_EQ(manager->FindGroup(1)->list, EnemyListKind::kStandby);
  manager->hold_mask_a = 0;
  Tick(1);
  manager->hold_mask_a = 4;
  Tick(4);
  EXPECT_EQ(manager->FindGroup(1)->list, EnemyListKind::kActivating) << "its spawn waits";
  manager->hold_mask_a = 0;
  Tick(1);
  EXPECT_EQ(manager->FindGroup(1)->list, EnemyListKind::kActive);
}

TEST_F(EnemyManagerTest, FallenMembersRetireReviveAndTheGroupIsReportedOnce) {
  GroupSpec g;
  g.spawn_points = {{{3, 0, 3}}};
  g.reinforcements = 1;
  g.members.assign(2, MemberSpec{});
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(4);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  uint32_t remaining = 0;
  for (EnemyWorkData* w : group->active) w->character->SetNpcControlled(true);
  manager->CountRemainingEnemies(&remaining);
  EXPECT_EQ(remaining, 3u) << "two present and one reinforcement";

  auto kill_all = [&] {
    for (EnemyWorkData* w : group->active) w->character->character_status()->hit_points.current = 0;
  };
  kill_all();
  Tick();
  EXPECT_EQ(group->down.size(), 2u);
  EXPECT_EQ(group->reinforcements_spawned, 1) << "one revived";
  Tick(3);
  ASSERT_EQ(group->active.size(), 1u);
  const float* p = group->active.front()->character->position();
  EXPECT_NEAR(p[0], 3.0f, 0.02f) << "a revival stands at a spawn point";
  EXPECT_TRUE(reported.empty());
  kill_all();
  Tick(2);
  EXPECT_EQ(reported, std::vector<uint32_t>{1});
  EXPECT_EQ(group->reinforcements_spawned, 1) << "no more than the record allows";
  Tick(3);
  EXPECT_EQ(reported.size(), 1u) << "reported once";
  EXPECT_NE(manager->FindGroup(1)->located->annihilation_handled, 0);
}

TEST_F(EnemyManagerTest, ReinforceOrdersLinkChildGroupsThatFollowTheirParent) {
  GroupSpec parent;
  parent.id = 10;
  GroupSpec child;
  child.id = 11;
  child.parent = 10;
  child.child = true;
  child.spawn_points = {{{5, 0, 5}}};
  ASSERT_TRUE(Add(BuildEnlc({parent, child})));
  Tick(4);
  EXPECT_EQ(manager->FindGroup(11)->list, EnemyListKind::kRegistered) << "unlinked children wait";
  manager->LinkReinforcementGroup(11);
  Tick(4);
  EnemyGroup* c = manager->FindGroup(11);
  EXPECT_EQ(c->list, EnemyListKind::kActive);
  ASSERT_EQ(c->active.size(), 1u);
  EXPECT_NEAR(c->active.front()->character->position()[2], 5.0f, 0.02f) << "children take spawn points";
  // Leaving releases both; the child needs a new order to come back.
  MovePlayer(100, 0, 0);
  Tick(2);
  EXPECT_EQ(c->located, nullptr);
  EXPECT_EQ(c->linked, 0);
}

TEST_F(EnemyManagerTest, FiveReleasedGroupsGoATickChildrenFirst) {
  std::vector<GroupSpec> groups;
  for (uint32_t i = 1; i <= 6; ++i) {
    GroupSpec g;
    g.id = i;
    g.child = i >= 5;
    g.parent = 1;
    groups.push_back(g);
  }
  const std::vector<uint8_t> image = BuildEnlc(groups);
  ASSERT_TRUE(Add(image));
  manager->LinkReinforcementGroup(5);
  manager->RemoveLocatedGroups(image.data(), image.size());
  EXPECT_EQ(manager->list_size(EnemyListKind::kReleased), 6u);
  Tick();
  EXPECT_EQ(manager->list_size(EnemyListKind::kReleased), 1u);
  Tick();
  EXPECT_EQ(manager->list_size(EnemyListKind::kReleased), 0u);
}

TEST_F(EnemyManagerTest, AnnihilateForcesActiveGroupsAndRecordsNothing) {
  GroupSpec g;
  g.members.assign(2, MemberSpec{});
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(4);
  ASSERT_EQ(manager->FindGroup(1)->list, EnemyListKind::kActive);
  const float far[3] = {50, 0, 0};
  manager->Annihilate(far, 1.0f, 1.0f);
  EXPECT_EQ(manager->FindGroup(1)->forced_annihilation, 0) << "outside the grown cylinder";
  const float near[3] = {15, 0, 0};
  manager->Annihilate(near, 5.0f, 1.0f);
  EXPECT_TRUE(manager->busy());
  Tick(2);
  EnemyGroup* group = manager->FindGroup(1);
  EXPECT_TRUE(group->active.empty());
  EXPECT_NE(group->located->annihilation_handled, 0);
  Tick(2);
  EXPECT_FALSE(manager->busy());
}

TEST_F(EnemyManagerTest, PlacementsByRouteSpawnPointOrOwnPosition) {
  system::MoveRouteRegistry routes;
  const std::vector<uint8_t> route_image = formats::BuildMrlc({{4, false, {{6, 0, 6, 0.5f}, {6, 0, 6, 0.5f}}}});
  routes.AddLocatedRoutes(route_image.data(), route_image.size(), nullptr);
  services.routes = &routes;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec parent;
  parent.id = 1;
  parent.members = {MemberSpec{{1, 0, 0}}, MemberSpec{{2, 0, 0}}};
  parent.members[0].route_placement = 1;
  parent.members[1].route_placement = 1;
  GroupSpec child;  // no spawn points: its members keep their own positions
  child.id = 2;
  child.parent = 1;
  child.child = true;
  child.members = {MemberSpec{{3, 0, 0}}};
  GroupSpec routed_child;  // spawn points, but its member is placed by a missing route
  routed_child.id = 3;
  routed_child.parent = 1;
  routed_child.child = true;
  routed_child.spawn_points = {{{9, 0, 9}}};
  routed_child.members = {MemberSpec{{7, 0, 0}}};
  routed_child.members[0].route_placement = 1;  // route id 0: no such route
  std::vector<uint8_t> routed_record = BuildRecord(routed_child);
  EnemyRecordLayout routed_layout;
  ASSERT_TRUE(CheckEnemyGroupRecord(routed_record.data(), routed_record.size(), &routed_layout));
  Put(routed_record, routed_layout.members + enemy_member::kYaw, 1.25f);
  std::vector<uint8_t> record = BuildRecord(parent);
  // The second member names a route the registry does not hold.
  EnemyRecordLayout layout;
  ASSERT_TRUE(CheckEnemyGroupRecord(record.data(), record.size(), &layout));
  Put(record, layout.members + enemy_member::kRouteId, uint32_t{4});
  Put(record, layout.members + kEnemyMemberSize + enemy_member::kRouteId, uint32_t{5});
  ASSERT_TRUE(Add(BuildEnlc({record, BuildRecord(child), routed_record}, {1, 2, 3})));
  manager->LinkReinforcementGroup(2);
  manager->LinkReinforcementGroup(3);
  Tick(6);
  const EnemyGroup* p = manager->FindGroup(1);
  const EnemyGroup* c = manager->FindGroup(2);
  const EnemyGroup* rc = manager->FindGroup(3);
  ASSERT_EQ(p->active.size(), 2u);
  ASSERT_EQ(c->active.size(), 1u);
  ASSERT_EQ(rc->active.size(), 1u);
  EXPECT_FLOAT_EQ(p->active[0]->character->position()[0], 6.0f) << "a point of its route";
  EXPECT_FLOAT_EQ(p->active[0]->character->home_yaw, 0.5f);
  // The spawn transform is the place it was put at: the post its controller returns to.
  for (const EnemyWorkData* w : {p->active[0], p->active[1], c->active[0]}) {
    const actor::Character* ch = w->character;
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(ch->placement_position[a], ch->home_position[a]) << a;
    EXPECT_FLOAT_EQ(ch->placement_yaw, ch->home_yaw);
    EXPECT_FLOAT_EQ(ch->placement_blend, 0.5f);
  }
  EXPECT_FLOAT_EQ(p->active[0]->character->placement_position[2], 6.0f);
  EXPECT_FLOAT_EQ(p->active[1]->character->position()[0], 2.0f) << "an unknown route: its own position";
  EXPECT_FLOAT_EQ(c->active[0]->character->position()[0], 3.0f) << "no spawn points: its own position";
  const actor::Character* routed = rc->active[0]->character;
  EXPECT_FLOAT_EQ(routed->position()[0], 7.0f) << "a child's missing route: its own position, not a spawn point";
  EXPECT_FLOAT_EQ(routed->home_yaw, 1.25f);
}

// The groups' orders go out as world notifications; the handler (here the test, in the
// game the action world) re-enters the manager on the ticking thread under its own lock
// while another thread asks its queries.
TEST_F(EnemyManagerTest, OrdersReEnterTheManagerOnItsOwnLock) {
  struct Orders {
    EnemyManager* manager = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> posted;
  } orders;
  services.context = &orders;
  services.on_group_annihilated = nullptr;
  services.post_notification = [](void* self, uint32_t kind, uint32_t id) {
    auto* o = static_cast<Orders*>(self);
    o->posted.emplace_back(kind, id);
    if (kind == kWorldNotifyEnemyManagementReinforceOrder) o->manager->LinkReinforcementGroup(id);
    if (kind == kWorldNotifyEnemyManagementAdditionOrder) o->manager->RequestBodyClear(id);
  };
  manager = std::make_unique<EnemyManager>(services);
  orders.manager = manager.get();
  formats::EnemyGroupSpec parent;
  parent.id = 10;
  parent.members.assign(3, formats::EnemyMemberSpec{});
  parent.members[0].reinforcement_group = 11;
  parent.addition_mode = 1;
  parent.additions = {{12, 0}};  // due at once: no reinforcement needed
  formats::EnemyGroupSpec child;
  child.id = 11;
  child.parent = 10;
  child.child = true;
  formats::EnemyGroupSpec addition = child;
  addition.id = 12;
  const std::vector<uint8_t> image = formats::BuildEnlc({parent, child, addition});
  const float zero[3] = {0, 0, 0};
  ASSERT_TRUE(manager->AddLocatedGroups(image.data(), image.size(), zero));

  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      float p[3];
      uint32_t remaining = 0;
      manager->GetGroupPosition(p, 10);
      manager->CountRemainingEnemies(&remaining);
      manager->CountPresentMembers();
    }
  });
  Tick(4);
  EnemyGroup* group = manager->FindGroup(10);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  EXPECT_NE(manager->FindGroup(12)->located, nullptr) << "the addition entry linked its group";
  EXPECT_EQ(manager->FindGroup(11)->located, nullptr);
  {
    // The reader counts under the group lock: the test's writes take it too.
    qor::async::ScopedCriticalSection hold(manager->group_lock());
    group->active[0]->character->control_flags |= actor::Character::kControlFlag11;
    group->active[1]->character->character_status()->hit_points.current = 0;
  }
  Tick();
  EXPECT_EQ(manager->FindGroup(11)->located, group) << "the reinforce order linked the child";
  ASSERT_EQ(group->down.size(), 1u) << "a body stays";
  {
    qor::async::ScopedCriticalSection hold(manager->group_lock());
    group->active[1]->character->SetFlag18(true);
  }
  Tick();
  EXPECT_TRUE(group->down.empty()) << "the addition order cleared the bodies";
  EXPECT_FALSE(group->active[1]->character->HasFlag18());
  Tick(4);
  EXPECT_EQ(manager->FindGroup(11)->list, EnemyListKind::kActive);
  stop.store(true);
  reader.join();
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kWorldNotifyEnemyManagementReinforceOrder, 12},
      {kWorldNotifyEnemyManagementReinforceOrder, 11},
      {kWorldNotifyEnemyManagementAdditionOrder, 10}};
  EXPECT_EQ(orders.posted, expected) << "each order once";
}

// Spawn points the camera sees are avoided for those hidden behind the terrain, and every
// member stands on the ground below its point.
TEST_F(EnemyManagerTest, HiddenSpawnPointsAndTheGround) {
  test_support::FakeCollisionMeshWorld terrain;
  // A floor at y = -1 and a wall at z = -10 (both windings).
  ASSERT_NE(terrain.AddTriangles({-100, -1, -100, 100, -1, -100, 0, -1, 100}, {0, 1, 2, 0, 2, 1}, 1), nullptr);
  ASSERT_NE(terrain.AddTriangles({-50, -50, -10, 50, -50, -10, 0, 50, -10}, {0, 1, 2, 0, 2, 1}, 1), nullptr);
  core::CameraManager cameras(1, 1, nullptr);
  const float eye[3] = {0, 1, 10}, target[3] = {0, 1, 0}, up[3] = {0, 1, 0};
  cameras.CreateFixedCamera(0);
  cameras.CallCameraSetup(0, eye, target, up);
  cameras.SetViewCamera(0, 0, 0.0f, 0);
  cameras.UpdateCameras(1.0f);
  cameras.Update(1.0f);
  const core::CameraViewRecord* view = cameras.GetViewCamera(0);
  ASSERT_NE(view, nullptr);
  const float seen[3] = {0, 0, 0}, behind_wall[3] = {0, 0, -15};
  ASSERT_TRUE(view->camera.IsSphereInFrustum(seen, 0.0f, view->camera.near_z, view->camera.far_z));
  ASSERT_TRUE(view->camera.IsSphereInFrustum(behind_wall, 0.0f, view->camera.near_z, view->camera.far_z));
  services.terrain = &terrain;
  services.cameras = &cameras;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec parent;
  parent.members = {MemberSpec{{3, 0.5f, 3}}};
  GroupSpec child;
  child.id = 2;
  child.parent = 1;
  child.child = true;
  child.spawn_points = {{{0, 0, 0}}, {{0, 0, -15}}};
  child.members.assign(4, MemberSpec{});
  ASSERT_TRUE(Add(BuildEnlc({parent, child})));
  manager->LinkReinforcementGroup(2);
  Tick(6);
  const EnemyGroup* c = manager->FindGroup(2);
  ASSERT_EQ(c->active.size(), 4u);
  for (const EnemyWorkData* w : c->active) {
    const float* p = w->character->position();
    EXPECT_NEAR(p[2], -15.0f, 0.02f) << "the point the wall hides";
    EXPECT_FLOAT_EQ(p[1], -1.0f) << "on the floor";
  }
  EXPECT_FLOAT_EQ(manager->FindGroup(1)->active[0]->character->position()[1], -1.0f)
      << "its own position, on the floor within 3 below";
}

TEST_F(EnemyManagerTest, AGroupDefeatIsRecordedOnceAndAForcedOneNever) {
  system::Database database(qor::memory::GlobalAllocator());
  services.database = &database;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec fought;
  fought.id = 1;
  fought.members.assign(2, MemberSpec{});
  GroupSpec forced;
  forced.id = 3;
  forced.centre[0] = 200;
  forced.members = {MemberSpec{{200, 0, 0}}};
  ASSERT_TRUE(Add(BuildEnlc({fought, forced})));
  Tick(4);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  for (EnemyWorkData* w : group->active) w->character->character_status()->hit_points.current = 0;
  Tick(2);
  EXPECT_TRUE(database.IsGameRecordSet(system::DatabaseMissions::kRecordDefeatedGroup, 1));

  MovePlayer(200, 0, 0);
  Tick(4);
  ASSERT_EQ(manager->FindGroup(3)->list, EnemyListKind::kActive);
  EXPECT_FALSE(database.IsGameRecordSet(system::DatabaseMissions::kRecordDefeatedGroup, 3));
  const float here[3] = {200, 0, 0};
  manager->Annihilate(here, 1.0f, 1.0f);
  Tick(3);
  EXPECT_NE(manager->FindGroup(3)->located->annihilation_handled, 0);
  EXPECT_FALSE(database.IsGameRecordSet(system::DatabaseMissions::kRecordDefeatedGroup, 3)) << "forced: not recorded";
}

TEST_F(EnemyManagerTest, SixtyFourIndicesAndThirtyTwoWatchSlots) {
  GroupSpec g;
  g.members.assign(66, MemberSpec{});
  for (MemberSpec& m : g.members) m.watch = 1;
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(40);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  ASSERT_EQ(factory.names.size(), 66u);
  EXPECT_EQ(factory.names[63], "EnemyCharacter63");
  EXPECT_EQ(factory.names[64], "EnemyCharacter-1") << "beyond 64 the index is -1";
  EXPECT_EQ(factory.names[65], "EnemyCharacter-1");
  EXPECT_EQ(manager->character_index_mask(), ~uint64_t{0});
  uint32_t watched = 0, unwatched = 0;
  for (const EnemyWorkData* w : group->active) (w->watch_slot == EnemyWorkData::kNoWatchSlot ? unwatched : watched)++;
  EXPECT_EQ(watched, 32u);
  EXPECT_EQ(unwatched, 34u) << "a full table leaves members unwatched";
  EXPECT_NE(manager->watched(31), nullptr);
  MovePlayer(100, 0, 0);
  Tick(2);
  EXPECT_EQ(manager->character_index_mask(), 0u);
  EXPECT_EQ(manager->watched(0), nullptr);
}

// Five bodies while reinforcements are pending: the two farthest from the camera go.
TEST_F(EnemyManagerTest, BodiesAreThinnedToThreeFarthestFirst) {
  core::CameraManager cameras(1, 1, nullptr);
  const float eye[3] = {0, 1, 10}, target[3] = {0, 1, 0}, up[3] = {0, 1, 0};
  cameras.CreateFixedCamera(0);
  cameras.CallCameraSetup(0, eye, target, up);
  cameras.SetViewCamera(0, 0, 0.0f, 0);
  cameras.UpdateCameras(1.0f);
  cameras.Update(1.0f);
  services.cameras = &cameras;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec g;
  g.reinforcements = 20;
  g.spawn_points = {{{0, 0, 0}}};
  g.members.clear();
  for (float z : {5.0f, -8.0f, 0.0f, -9.0f, 3.0f, 1.0f}) g.members.push_back(MemberSpec{{0, 0, z}});
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(6);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 6u);
  manager->hold_mask_b = 1;  // no revivals: the bodies stay bodies
  for (size_t i = 0; i < 5; ++i) group->active[i]->character->character_status()->hit_points.current = 0;
  Tick();
  ASSERT_EQ(group->down.size(), 5u);
  Tick();
  ASSERT_EQ(group->down.size(), 3u) << "the marked bodies went";
  for (const EnemyWorkData* w : group->down) EXPECT_GT(w->character->position()[2], -1.0f) << "the two at z -8 and -9 went";
}

// A member removed from play (disable reason 32) outside a scenario that counts it as
// defeated comes back at its home point after a second.
TEST_F(EnemyManagerTest, AMemberRemovedFromPlayReturnsHomeAfterASecond) {
  GroupSpec g;
  g.members = {MemberSpec{{2, 0, 3}}};
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(4);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 1u);
  actor::Character* c = group->active[0]->character;
  c->SetActorPositionXYZ(8, 0, 8);
  c->AddDisableFlags(0x20);
  Tick(30);
  EXPECT_NE(c->ReadDisableWord() & 0x20u, 0u) << "half a second: still out";
  EXPECT_FLOAT_EQ(c->position()[0], 8.0f);
  Tick(32);
  EXPECT_EQ(c->ReadDisableWord() & 0x20u, 0u);
  EXPECT_FLOAT_EQ(c->position()[0], 2.0f);
  EXPECT_FLOAT_EQ(c->position()[2], 3.0f);
  EXPECT_EQ(group->active.size(), 1u) << "it never left the group";
}

// The alerted watched enemy is the first watched member whose controller pursues, with its
// battle cue; a released member is no longer watched.
TEST_F(EnemyManagerTest, TheAlertedWatchedEnemyIsTheFirstPursuingWatchedMember) {
  CharacterControlManager control(nullptr, nullptr, nullptr);
  services.control = &control;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec g;
  g.members.assign(3, MemberSpec{});
  g.members[1].watch = g.members[2].watch = 1;
  ASSERT_TRUE(Add(BuildEnlc({g})));
  Tick(6);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 3u);
  EnemyWorkData* first = manager->watched(0);
  EnemyWorkData* second = manager->watched(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->controller, nullptr);
  ASSERT_NE(second->controller, nullptr);
  static_cast<actor::EnemyCharacter*>(second->character)->battle_cue = 0x51u;
  uint32_t cue = 7;
  EXPECT_EQ(manager->FindAlertedWatchedEnemy(&cue), nullptr) << "nobody pursues";
  EXPECT_EQ(cue, 0u);
  for (EnemyWorkData* w : group->active)
    if (w->watch_slot == EnemyWorkData::kNoWatchSlot) w->controller->mode = kModeCombat;
  EXPECT_EQ(manager->FindAlertedWatchedEnemy(), nullptr) << "an unwatched member does not count";
  const struct {
    uint32_t first_mode, second_mode;
    EnemyWorkData* found;
    uint32_t cue;
  } rows[] = {{kModeSearch, kModeCombatBeyondTerritory, second, 0x51u},
              {kModeCombat, kModeCombat, first, 0u},
              {kModeReturn, kModeCombat, second, 0x51u},
              {kModeNormal, kModeReturn, nullptr, 0u}};
  for (const auto& row : rows) {
    first->controller->mode = row.first_mode;
    second->controller->mode = row.second_mode;
    EXPECT_EQ(manager->FindAlertedWatchedEnemy(&cue), row.found != nullptr ? row.found->character : nullptr)
        << row.first_mode << " " << row.second_mode;
    EXPECT_EQ(cue, row.cue) << row.first_mode << " " << row.second_mode;
  }
  second->controller->mode = kModeCombat;
  MovePlayer(30.0f, 0.0f, 0.0f);  // out of the deactivation cylinder: released
  Tick();
  EXPECT_EQ(manager->FindAlertedWatchedEnemy(), nullptr);
  manager.reset();
}

// Activation hands the group record's controller word to each controller as its share id
// (an alarm of that id finds the group's pursuers) and writes the watch slot plus one into
// the watched members' statuses; the leading aware enemy is the watched member in a
// pursuit mode with the largest of its two counters.
TEST_F(EnemyManagerTest, TheLeadingAwareEnemyHasTheLargestCounterAmongWatchedPursuers) {
  CharacterControlManager control(nullptr, nullptr, nullptr);
  services.control = &control;
  manager = std::make_unique<EnemyManager>(services);
  GroupSpec g;
  g.members.assign(3, MemberSpec{});
  g.members[1].watch = g.members[2].watch = 1;
  std::vector<uint8_t> record = BuildRecord(g);
  Put<uint32_t>(record, enemy_record::kControllerWord, 0xC0DEu);
  ASSERT_TRUE(Add(BuildEnlc({record}, {g.id})));
  Tick(6);
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 3u);
  EnemyWorkData* first = manager->watched(0);
  EnemyWorkData* second = manager->watched(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (EnemyWorkData* w : group->active) {
    ASSERT_NE(w->controller, nullptr);
    EXPECT_EQ(w->controller->share_id, 0xC0DEu);
    ASSERT_NE(w->character->character_status(), nullptr);
    const uint32_t expected = w == first ? 1u : w == second ? 2u : 0u;
    EXPECT_EQ(w->character->character_status()->watch_slot, expected) << "slot plus one, 0 unwatched";
  }
  EnemyWorkData* unwatched = nullptr;
  for (EnemyWorkData* w : group->active)
    if (w != first && w != second) unwatched = w;
  control.UpdateBehavior(0.0f);  // lists the queued controllers (play not started: none runs)
  EXPECT_FALSE(control.IsAnyControllerAlerted(0xC0DEu)) << "all calm";
  unwatched->controller->mode = kModeCombat;
  EXPECT_TRUE(control.IsAnyControllerAlerted(0xC0DEu));
  EXPECT_FALSE(control.IsAnyControllerAlerted(0xC0DFu));
  unwatched->character->counters[0] = 1000;

  const struct {
    uint32_t first_mode, second_mode;
    uint64_t first_counters[2], second_counters[2];
    EnemyWorkData* found;
  } rows[] = {
      {kModeSearch, kModeReturn, {5, 9}, {8, 2}, first},              // max of both counters
      {kModeCombat, kModeCombatBeyondTerritory, {4, 0}, {0, 4}, first},  // a tie: the first slot
      {kModeNormal, kModeReturn, {50, 0}, {0, 3}, second},            // calm modes do not count
      {kModeCombat, kModeCombat, {0, 0}, {0, 0}, nullptr},            // 0 never wins
      {kModeStandby, kModePartner, {7, 7}, {7, 7}, nullptr},
  };
  for (const auto& row : rows) {
    first->controller->mode = row.first_mode;
    second->controller->mode = row.second_mode;
    for (int i = 0; i < 2; ++i) {
      first->character->counters[i] = row.first_counters[i];
      second->character->counters[i] = row.second_counters[i];
    }
    EXPECT_EQ(manager->FindLeadingAwareEnemy(), row.found != nullptr ? row.found->character : nullptr)
        << row.first_mode << " " << row.second_mode;
  }
  MovePlayer(30.0f, 0.0f, 0.0f);  // out of the deactivation cylinder: released
  Tick();
  EXPECT_EQ(manager->FindLeadingAwareEnemy(), nullptr);
  manager.reset();
}

// A member whose status carries the finish mark: retired without a suspension, never
// revived, its body not kept for thinning; removed from play it comes home after a second
// with its controller's graph restarted. Without the mark the same fall is revived.
TEST_F(EnemyManagerTest, AFinishedMemberIsNotRevivedAndComesHomeWithItsControllerRestarted) {
  CharacterControlManager control(nullptr, nullptr, nullptr);
  services.control = &control;
  manager = std::make_unique<EnemyManager>(services);
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "finish mark" : "no mark");
    GroupSpec g;
    g.id = marked ? 2 : 1;
    g.reinforcements = 2;
    g.members = {MemberSpec{{2, 0, 3}}};
    ASSERT_TRUE(Add(BuildEnlc({g})));
    Tick(4);
    EnemyGroup* group = manager->FindGroup(g.id);
    ASSERT_EQ(group->active.size(), 1u);
    EnemyWorkData* work = group->active[0];
    actor::Character* c = work->character;
    ASSERT_NE(work->controller, nullptr);
    c->character_status()->finish_mark = marked ? 1 : 0;
    c->character_status()->hit_points.current = marked ? 100 : 0;
    Tick();
    ASSERT_EQ(group->down.size(), 1u);
    EXPECT_EQ(c->ReadSuspendWord() & 1u, marked ? 0u : 1u);
    EXPECT_EQ(group->reinforcements_spawned, marked ? 0u : 1u);
    EXPECT_EQ(group->waiting.size() + group->active.size(), marked ? 0u : 1u);
    if (!marked) {
      manager->Annihilate(g.centre, 100.0f, 100.0f);
      Tick(3);
      continue;
    }
    c->SetActorPositionXYZ(8, 0, 8);
    c->AddDisableFlags(0x20);
    work->controller->suspended = 0;
    Tick(62);
    EXPECT_EQ(c->ReadDisableWord() & 0x20u, 0u);
    EXPECT_FLOAT_EQ(c->position()[0], 2.0f);
    EXPECT_FLOAT_EQ(c->position()[2], 3.0f);
    EXPECT_EQ(work->controller->suspended, 1u) << "the next update restarts its graph";
    EXPECT_EQ(group->down.size(), 1u) << "its body stays with the group";
  }
  manager.reset();
}

// The addition timer counts 60 Hz frames while the group fights inside its areas, at any
// frame rate; time outside the areas does not count.
TEST_F(EnemyManagerTest, AnAdditionFollowsSixHundredFightingFramesInsideTheAreas) {
  CharacterControlManager control(nullptr, nullptr, nullptr);
  struct Orders {
    EnemyManager* manager = nullptr;
  } orders;
  services.control = &control;
  services.context = &orders;
  services.on_group_annihilated = nullptr;
  services.post_notification = [](void* self, uint32_t kind, uint32_t id) {
    if (kind == kWorldNotifyEnemyManagementReinforceOrder) static_cast<Orders*>(self)->manager->LinkReinforcementGroup(id);
  };
  manager = std::make_unique<EnemyManager>(services);
  orders.manager = manager.get();
  formats::EnemyGroupSpec fighting;
  fighting.areas = {{{0, 0, 0, 5, 1}}};
  fighting.additions = {{2, 600}};
  formats::EnemyGroupSpec addition;
  addition.id = 2;
  addition.parent = 1;
  addition.child = true;
  const std::vector<uint8_t> image = formats::BuildEnlc({fighting, addition});
  const float zero[3] = {0, 0, 0};
  ASSERT_TRUE(manager->AddLocatedGroups(image.data(), image.size(), zero));
  Tick(4);
  auto* group = static_cast<EnemyLocateGroup*>(manager->FindGroup(1));
  ASSERT_EQ(group->active.size(), 1u);
  ASSERT_NE(group->controller_group, nullptr);
  NonPlayableCharacterController* controller = group->active[0]->controller;
  ASSERT_NE(controller, nullptr);
  // The member fights: the control manager's group pass finds it in pursuit.
  controller->mode = kModeCombat;
  controller->alert = 1.0f;
  group->controller_group->AddMember(controller);
  group->controller_group->Update(false);
  ASSERT_EQ(group->controller_group->state(), NonPlayableCharacterControllerGroup::kStateFighting);

  MovePlayer(8, 0, 0);  // inside the cylinders, outside the area
  for (int i = 0; i < 400; ++i) manager->Update(1.0f / 30);
  EXPECT_FLOAT_EQ(group->addition_timer, 0.0f);
  MovePlayer(0, 0, 0);
  for (int i = 0; i < 295; ++i) manager->Update(1.0f / 30);
  EXPECT_EQ(manager->FindGroup(2)->located, nullptr) << "590 frames";
  for (int i = 0; i < 10; ++i) manager->Update(1.0f / 30);
  EXPECT_EQ(manager->FindGroup(2)->located, group) << "610 frames: the entry fired";
  manager.reset();
}

}  // namespace
}  // namespace app::game::action
