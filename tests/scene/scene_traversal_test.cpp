#include <gtest/gtest.h>

#include "host/os/testing.h"
#include "runtime/async/task_scheduler.h"
#include "scene_graph_fixture.h"

namespace qor::gfxt {
namespace {

using testing::BruteForcePackets;
using testing::CollectedPackets;
using testing::LookAt;
using testing::TestNode;
using testing::TestObject;
using testing::RandomScene;
using testing::Scene;
using testing::UseLevels;

TEST(SceneTraversal, LevelSelectionAtTheSwitchDistancesFromBothSides) {
  struct Case {
    uint8_t from;
    float distance;
    uint8_t expect;
  } cases[] = {
      {0, 10.0f, 1},   // equal to t[c]: the upward search moves up
      {1, 10.0f, 0},   // from c + 1 the same distance moves down
      {0, 9.9f, 0},  {1, 10.1f, 1}, {0, 25.0f, 2}, {2, 5.0f, 0},
      {0, 500.0f, 2},  // beyond the last distance: the limit
      {2, 20.0f, 1},
  };
  for (const Case& c : cases) {
    Scene s;
    TestObject& o = s.Add(0, 0, -(c.distance + 1.0f));
    o.sphere_radius = 1.0f;  // d = |z| - 1 exactly
    UseLevels(o);
    o.current_lod = c.from;
    s.Traverse();
    EXPECT_EQ(o.current_lod, c.expect) << int(c.from) << " at " << c.distance;
    EXPECT_EQ(o.fading_lod, RenderingObjectGroup::kNoLod);
  }
}

TEST(SceneTraversal, LevelsWithoutDataDrawNothingAndReturnWhenReady) {
  Scene s;
  TestObject& beyond = s.Add(0, 0, -26, 0.5773503f);  // d = 25: level 2
  UseLevels(beyond, 1);                                // above maxLod: drawn by no level
  TestObject& unloaded = s.Add(1, 0, -16, 0.5773503f);  // d = 15: level 1
  UseLevels(unloaded);
  unloaded.ready[1] = RenderingObjectGroup::kNoLod;
  s.Traverse();
  EXPECT_EQ(beyond.current_lod, 2);
  EXPECT_EQ(unloaded.current_lod, RenderingObjectGroup::kNoLod);
  EXPECT_EQ(s.Main().packets.count(), 0u);
  // Once its level is loaded the object selects again from its highest level.
  unloaded.ready[1] = 1;
  s.Traverse();
  EXPECT_EQ(unloaded.current_lod, 1);
  ASSERT_EQ(s.Main().packets.count(), 1u);
  EXPECT_EQ(s.Main().packets[0].item, &unloaded.item[1][0]);
}

TEST(SceneTraversal, CrossFadeRunsSevenHundredMillisecondsAndRestartsOnANewSwitch) {
  host::os::testing::ScopedManualClock clock(1000);
  Scene s;
  TestObject& o = s.Add(0, 0, -6, 0.5773503f);  // d = 5: level 0
  UseLevels(o);
  o.flags = 0x01 | 0x04;  // cross-fades; the first traversal switches without a fade
  s.Traverse();
  EXPECT_EQ(o.flags & 0x04, 0);
  EXPECT_EQ(o.current_lod, 0);
  s.graph.FlushUpdates(nullptr);

  s.camera = Scene::MainCamera(10);   // d = 15: level 1
  s.Traverse();
  EXPECT_EQ(o.current_lod, 1);
  EXPECT_EQ(o.fading_lod, 0);
  EXPECT_EQ(o.lod_fade, 0.0f);
  EXPECT_NE(o.flags & 0x20, 0);
  ASSERT_EQ(s.graph.changed_objects.count(), 1u);
  // Both levels draw while the fade runs: current first, then fading.
  ASSERT_EQ(s.Main().packets.count(), 2u);
  EXPECT_EQ(s.Main().packets[0].item, &o.item[1][0]);
  EXPECT_EQ(s.Main().packets[1].item, &o.item[0][0]);
  s.graph.FlushUpdates(nullptr);

  host::os::testing::AdvanceClockMs(350);
  s.Traverse();
  EXPECT_FLOAT_EQ(o.lod_fade, 0.5f);
  EXPECT_NE(o.flags & 0x20, 0);  // a fade step is a change
  s.graph.FlushUpdates(nullptr);

  s.camera = Scene::MainCamera(20);  // d = 25: level 2, mid-fade
  s.Traverse();
  EXPECT_EQ(o.current_lod, 2);
  EXPECT_EQ(o.fading_lod, 1);
  EXPECT_EQ(o.lod_fade, 0.0f);
  s.graph.FlushUpdates(nullptr);

  host::os::testing::AdvanceClockMs(699);
  s.Traverse();
  EXPECT_LT(o.lod_fade, 1.0f);
  EXPECT_EQ(o.fading_lod, 1);
  host::os::testing::AdvanceClockMs(1);
  s.Traverse();
  EXPECT_EQ(o.lod_fade, 1.0f);
  EXPECT_EQ(o.fading_lod, RenderingObjectGroup::kNoLod);
  EXPECT_EQ(o.fade_start, 0u);
  s.graph.FlushUpdates(nullptr);
  s.Traverse();
  EXPECT_EQ(o.flags & 0x20, 0);  // settled: nothing to flush
  EXPECT_EQ(s.graph.changed_objects.count(), 0u);
}

TEST(SceneTraversal, CullingClassesInMainAndShadowViews) {
  Scene s;
  TestObject& inside = s.Add(0, 0, -20);
  TestObject& behind = s.Add(0, 0, 20);
  inside.flags = behind.flags = 0;  // no level selection: only the main view sets 0x04
  // Three items spread across the left frustum edge at depth 20 (half width 11.5).
  TestObject& edge = s.Add(-14, 0, -20, 1.0f, 3, 3.0f);
  CameraView shadow_camera = s.camera;
  s.views.push_back({1, 0, &shadow_camera, 1000, 1000});
  ShaderSet no_shadow;
  no_shadow.flags = kShaderSetNoShadow;
  inside.material.shader_set = &no_shadow;
  s.Traverse();

  EXPECT_NE(behind.flags & 0x04, 0);  // main view marks it not visible
  EXPECT_EQ(inside.flags & 0x04, 0);
  std::vector<const void*> main_items, shadow_items;
  for (const DrawPacket& p : s.Main().packets) main_items.push_back(p.item);
  for (const DrawPacket& p : s.graph.collector(1)->packets) shadow_items.push_back(p.item);
  // Partly visible objects' items come last, each tested on its own.
  EXPECT_EQ(main_items, (std::vector<const void*>{&inside.item[0][0], &edge.item[0][1], &edge.item[0][2]}));
  EXPECT_EQ(shadow_items, (std::vector<const void*>{&edge.item[0][1], &edge.item[0][2]}));  // casts no shadow
  EXPECT_EQ(s.graph.collector(1)->view_index, 1);

  // A shadow view's culling leaves no mark: from z 40 the main view sees `behind`, the
  // shadow view (the old main camera) does not.
  behind.flags = 0;
  CameraView back = Scene::MainCamera(40);
  s.views[0].camera = &back;
  s.views[1].camera = &shadow_camera;
  s.Traverse();
  EXPECT_EQ(behind.flags & 0x04, 0);
  for (const DrawPacket& p : s.graph.collector(1)->packets) EXPECT_NE(p.item, &behind.item[0][0]);
}

// An instanced object: records its cluster culls and reports one visible cluster.
struct InstancedObject : TestObject {
  explicit InstancedObject(const float pos[3]) : TestObject(pos, 1.0f, 2) {
    flags = kClusterInstances | 0x01;
    max_lod = 1;
    distances[0] = -5.0f;
    distances[1] = 40.0f;
  }
  ItemSpan GetLodItems(uint8_t lod) override { return ItemsOf(lod); }
  void CullClusters(const CameraView&, bool, const float*, uint32_t pass) override { culled.push_back(pass); }
  uint32_t GetVisibleClusterCount(uint32_t pass) override { return pass == 2 ? 0 : 1; }
  uint32_t GetVisibleInstanceCount(uint32_t pass) override { return 10 + pass; }
  uint32_t GetTotalItemCount() override { return 8; }
  gfx::TypedBuffer* GetLodCountBuffer(uint8_t lod, bool second) override { return &counts[lod][second ? 1 : 0]; }
  gfx::IndirectArgsBuffer* GetIndirectArgs(uint8_t lod, uint32_t item) override { return &args[lod][item]; }
  std::vector<uint32_t> culled;
  gfx::TypedBuffer counts[2][2];
  gfx::IndirectArgsBuffer args[2][2];
};

TEST(SceneTraversal, InstancedObjectsDrawEveryLevelThroughTheirOwnBuffers) {
  Scene s;
  const float pos[3] = {500, 0, 0};  // far outside every view: instanced objects cull themselves
  auto* inst = new InstancedObject(pos);
  s.objects.emplace_back(inst);
  s.graph.AddNode(ResourceRef(new TestNode(inst)));
  inst->prim[1][1].visibility = 0;
  CameraView shadow = s.camera;
  s.views.push_back({1, 0, &shadow, 512, 512});
  s.views.push_back({2, 0, &shadow, 512, 512});
  s.Traverse();
  // View 0 in phase 1, the shadow views in phase 2 (the last view's job starts second).
  EXPECT_EQ(inst->culled.size(), 3u);
  EXPECT_EQ(inst->culled[0], 0u);
  const auto instanced = s.graph.GetInstancedObjects();
  ASSERT_EQ(instanced.count, 1u);  // only the main view lists it
  EXPECT_EQ(instanced.objects[0], inst);
  const auto& packets = s.Main().packets;
  ASSERT_EQ(packets.count(), 6u);  // three visible items, two passes each
  const DrawPacket& first = packets[0];
  EXPECT_EQ(first.item, &inst->item[0][0]);
  EXPECT_EQ(first.instanced, 1);
  EXPECT_EQ(first.second_pass, 0);
  EXPECT_EQ(first.distance, 0.0f);  // max(0, -5)
  EXPECT_EQ(first.instance_count, 10u);
  EXPECT_EQ(first.lod_count_buffer, &inst->counts[0][0]);
  EXPECT_EQ(packets[1].second_pass, 1);
  EXPECT_EQ(packets[1].lod_count_buffer, &inst->counts[0][1]);
  EXPECT_EQ(packets[4].item, &inst->item[1][0]);
  EXPECT_EQ(packets[4].distance, 40.0f);
  EXPECT_EQ(packets[4].indirect_args, &inst->args[1][0]);
  EXPECT_EQ(s.graph.collector(1)->packets.count(), 6u);
  EXPECT_EQ(s.graph.collector(1)->packets[0].instance_count, 11u);
  EXPECT_EQ(s.graph.collector(2)->packets.count(), 0u);  // no visible cluster there
}

TEST(SceneTraversal, ScreenSizeTestForBothProjections) {
  struct Case {
    bool ortho;
    float half;
    bool drawn;
  } cases[] = {
      // Perspective at depth 100, 1000 px, 60 degrees: threshold 1 unit of radius x P11 1.732.
      {false, 0.30f, false},
      {false, 0.40f, true},
      // Orthographic 100 units over 1000 px: P11 = 0.02, threshold 0.01 -> radius 0.5.
      {true, 0.25f, false},
      {true, 0.35f, true},
  };
  for (const Case& c : cases) {
    Scene s;
    if (c.ortho) {
      const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
      s.camera = LookAt(eye, target, true);
    }
    TestObject& o = s.Add(0, 0, -100, c.half);
    o.flags = 0;
    s.Traverse();
    EXPECT_EQ(s.Main().packets.count(), c.drawn ? 1u : 0u) << c.ortho << " " << c.half;
    EXPECT_EQ((o.flags & 0x04) == 0, c.drawn);
  }
}

TEST(SceneTraversal, EmptyGraphGivesEveryViewItsIndexAndNoPackets) {
  Scene s;
  TestObject& o = s.Add(0, 0, -20);
  CameraView other = s.camera;
  s.views.push_back({1, 0, &other, 1000, 1000});
  s.views.push_back({2, 0, &other, 1000, 1000});
  s.Traverse();
  EXPECT_EQ(s.graph.collector(2)->packets.count(), 1u);
  s.graph.Clear();
  s.graph.Traverse({s.views.data(), 3});
  for (uint32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(s.graph.collector(v)->view_index, v);
    EXPECT_EQ(s.graph.collector(v)->packets.count(), 0u);
  }
  (void)o;
}

TEST(SceneTraversal, SuspendedGraphIsNotTraversed) {
  Scene s;
  s.Add(0, 0, -20);
  s.graph.suspended = 1;
  s.Traverse();
  EXPECT_EQ(s.graph.collector(0), nullptr);
}

TEST(SceneTraversal, ThousandObjectsGiveExactlyTheBruteForcePackets) {
  RandomScene s(1000);
  s.Traverse();
  const auto got = CollectedPackets(s.graph, 5);
  EXPECT_EQ(got, BruteForcePackets(s.graph, s.views.data(), 5));
  EXPECT_GT(got.size(), 100u);
  s.Traverse();  // a second frame from the same state
  EXPECT_EQ(CollectedPackets(s.graph, 5), got);
}

TEST(SceneTraversal, WorkersGiveTheSamePacketsAsOneThread) {
  RandomScene one(1000), many(1000);
  one.Traverse();
  {
    async::TaskScheduler scheduler(4);
    for (int frame = 0; frame < 3; ++frame) many.Traverse();
  }
  // Same objects at the same addresses' offsets: compare by object and item index.
  auto normalise = [](RandomScene& s) {
    std::vector<std::tuple<uint32_t, size_t, float>> out;
    for (uint32_t v = 0; v < 5; ++v) {
      for (const DrawPacket& p : s.graph.collector(v)->packets) {
        for (size_t i = 0; i < s.objects.size(); ++i) {
          const auto* base = &s.objects[i]->item[0][0];
          if (p.item >= base && p.item < base + TestObject::kLevels * TestObject::kItems) {
            out.emplace_back(v, i * 100 + static_cast<size_t>(p.item - base), p.distance);
          }
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(normalise(one), normalise(many));
  EXPECT_EQ(CollectedPackets(many.graph, 5), BruteForcePackets(many.graph, many.views.data(), 5));
}

}  // namespace
}  // namespace qor::gfxt
