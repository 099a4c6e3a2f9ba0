// The attacks' target searches: the search volume's cone and distances, the aim point on
// a target, and the nearest opposing actor of the world's list.
#include <gtest/gtest.h>

#include <vector>

#include "actors/actor.h"
#include "actors/actor_component.h"
#include "actors/actor_world_hooks.h"
#include "actors/target_search.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"

namespace app::actor {
namespace {

TEST(TargetSearchTest, PointInConeTable) {
  const float origin[3] = {0, 1.5f, 0};
  const float forward[3] = {0, 0, 1};
  const TargetSearchVolume volume{10.0f, 2.0f, 3.0f, 0.5f};
  struct Row {
    const char* what;
    float point[3];
    bool inside;
  };
  const Row rows[] = {
      {"ahead, in reach", {0, 1.5f, 5}, true},
      {"beyond the reach", {0, 1.5f, 11}, false},
      {"too high above the eye", {0, 4.0f, 5}, false},
      {"low, within the depth below", {0, -1.0f, 5}, true},
      {"too far below", {0, -2.0f, 5}, false},
      {"outside the cone", {5, 1.5f, 5}, false},
      {"on the cone's edge side", {2, 1.5f, 5}, true},
  };
  for (const Row& r : rows) EXPECT_EQ(TestTargetPointInCone(origin, forward, r.point, volume), r.inside) << r.what;
  const TargetSearchVolume all{10.0f, 2.0f, 3.0f, 3.14159265f};
  const float behind[3] = {0, 1.5f, -5};
  EXPECT_TRUE(TestTargetPointInCone(origin, forward, behind, all)) << "a cone of pi takes every bearing";
  EXPECT_FALSE(TestTargetShapeInCone(origin, forward, 0, all)) << "no shape";
}

struct List : ActorWorldHooks {
  std::vector<uint32_t> ids;
  void PostWorldNotification(uint32_t, const void*) override {}
  ActorIdList LockWorldActorList() override { return {ids.data(), static_cast<uint32_t>(ids.size()), this}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
};

TEST(TargetSearchTest, NearestOrNearestTheDirectionAndTheAimPoint) {
  core::EntitySystem system(nullptr);
  system.ReserveEntities(16);
  core::EntitySystem::SetInstance(&system);
  Actor owner("owner", false), a("a", false), b("b", false), friendly("friend", false);
  owner.team_mask = friendly.team_mask = 1;
  a.team_mask = b.team_mask = 2;
  a.body_height = b.body_height = 2.0f;
  const float pa[3] = {3, 0, 6}, pb[3] = {0, 0, 8}, pf[3] = {0, 0, 1};
  core::SetActorPosition(&a, pa);
  core::SetActorPosition(&b, pb);
  core::SetActorPosition(&friendly, pf);
  List list;
  for (Actor* x : {&owner, &a, &b, &friendly}) list.ids.push_back(core::AcquireActorId(x));
  SetActorWorldHooks(&list);
  const float forward[3] = {0, 0, 1};
  const TargetSearchVolume volume{20.0f, 5.0f, 5.0f, 1.0f};
  TargetSearchResult found;
  ASSERT_TRUE(FindAttackTarget(&owner, 1, forward, 1.5f, 0, volume, 0, 0, &found));
  EXPECT_EQ(found.actor_id, core::AcquireActorId(&a)) << "the nearest opponent";
  EXPECT_FLOAT_EQ(found.point[1], 1.0f) << "raised by half its body height";
  ASSERT_TRUE(FindAttackTarget(&owner, (kTargetSearchOptionAlternative << 16) | 1, forward, 1.5f, 0, volume, 0, 0,
                               &found));
  EXPECT_EQ(found.actor_id, core::AcquireActorId(&b)) << "the alternative: nearest the direction";
  // Kind 6 aims at GetTargetCenter: raised and pulled toward the searcher.
  ASSERT_TRUE(FindAimPoint(&owner, 6, forward, &b, 1.5f, 0, volume, 0.5f, 2.0f, &found));
  EXPECT_FLOAT_EQ(found.point[1], 1.5f);
  EXPECT_FLOAT_EQ(found.point[2], 6.0f);
  const TargetSearchVolume short_reach{2.0f, 5.0f, 5.0f, 1.0f};
  EXPECT_FALSE(FindAimPoint(&owner, 1, forward, &b, 1.5f, 0, short_reach, 0, 0, &found));
  SetActorWorldHooks(nullptr);
  EXPECT_FALSE(FindAttackTarget(&owner, 1, forward, 1.5f, 0, volume, 0, 0, &found)) << "no world: no actors";

  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
}  // namespace app::actor
