#include <gtest/gtest.h>

#include "engine/core/engine_proxy.h"
#include "runtime/math/matrix_ops.h"
#include "scene/display/shader_set.h"
#include "scene_graph_fixture.h"

namespace qor::gfxt {
namespace {

using testing::LookAt;
using testing::TestNode;
using testing::TestObject;

struct Casters {
  TestObject& Add(float x, float y, float z, uint32_t items = 1) {
    const float pos[3] = {x, y, z};
    objects.push_back(std::make_unique<TestObject>(pos, 1.0f, items, 0.5f));
    // Item spheres as the main traversal leaves them.
    for (uint32_t k = 0; k < items; ++k) {
      CallableRenderingObject& it = objects.back()->item[0][k];
      for (int a = 0; a < 3; ++a) it.sphere_centre[a] = pos[a] + (a == 0 ? 0.5f * k : 0.0f);
      it.sphere_radius = 1.7320508f;
    }
    graph.AddNode(ResourceRef(new TestNode(objects.back().get())));
    return *objects.back();
  }
  void Collect(std::vector<std::array<float, 4>> lights) {
    graph.CollectShadowCasters({reinterpret_cast<const float(*)[4]>(lights.data()), static_cast<uint32_t>(lights.size())});
  }
  uint32_t Packets(uint64_t* sig = nullptr, uint8_t* dirty = nullptr) {
    uint64_t s = 123;
    uint8_t d = 7;
    graph.CollectLocalShadowPackets(view, packets, &s, &d);
    if (sig) *sig = s;
    if (dirty) *dirty = d;
    return packets.count();
  }
  SceneGraph graph;
  std::vector<std::unique_ptr<TestObject>> objects;
  CameraView camera = [] {
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
    return LookAt(eye, target, false, 50.0f);
  }();
  TraversalView view{1, 0, &camera, 512, 512};
  DrawPacketArray packets;
};

TEST(ShadowCasters, CandidatesAreObjectsNearTheLightsPaddedToFour) {
  Casters c;
  TestObject& near = c.Add(0, 0, -10);
  c.Add(0, 0, -500);  // far from every light
  TestObject& coarse = c.Add(1, 0, -10);
  coarse.current_lod = 1;  // above its distanceCount of 0
  c.Collect({});
  EXPECT_EQ(c.graph.shadow_casters.count(), 0u);  // no lights, no candidates
  c.Collect({{0, 0, -20, 5}, {0, 0, 0, 5}});      // enclosing sphere: centre -10, radius 15
  ASSERT_EQ(c.graph.shadow_casters.count(), 4u);
  EXPECT_EQ(c.graph.shadow_casters[0].object, &near);
  EXPECT_EQ(c.graph.shadow_casters[0].current_items.items, &near.item[0][0]);
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(c.graph.shadow_casters[i].object, &GlobalDummyObjectGroup());
  // An empty graph leaves no entries behind.
  c.graph.Clear();
  c.Collect({{0, 0, -20, 5}});
  EXPECT_EQ(c.graph.shadow_casters.count(), 0u);
  EXPECT_EQ(c.Packets(), 0u);
}

TEST(ShadowCasters, PacketsSkipInstancedAndNonCastingItemsAndCullPartlyVisibleOnes) {
  Casters c;
  TestObject& plain = c.Add(0, 0, -10);
  TestObject& instanced = c.Add(0, 1, -10);
  instanced.flags |= RenderingObjectGroup::kClusterInstances;
  TestObject& muted = c.Add(0, -1, -10);
  ShaderSet no_shadow;
  no_shadow.flags = kShaderSetNoShadow;
  muted.material.shader_set = &no_shadow;
  // Straddles the left plane at depth 10 (half width 5.8): its first item is outside.
  TestObject& edge = c.Add(-9.0f, 0, -10, 3);
  edge.sphere_radius = 6.0f;
  const float xs[3] = {-13.0f, -6.5f, -3.0f};
  for (uint32_t k = 0; k < 3; ++k) edge.item[0][k].sphere_centre[0] = xs[k];
  c.Add(0, 0, -80);  // beyond the far plane
  c.Collect({{0, 0, -10, 100}});
  uint64_t sig = 0;
  uint8_t dirty = 9;
  ASSERT_EQ(c.Packets(&sig, &dirty), 3u);
  EXPECT_EQ(c.packets[0].item, &plain.item[0][0]);
  EXPECT_EQ(c.packets[1].item, &edge.item[0][1]);
  EXPECT_EQ(c.packets[2].item, &edge.item[0][2]);
  EXPECT_NE(sig, 0u);
  EXPECT_EQ(dirty, 0);
  // A block moved in this frame makes the set dirty.
  plain.prim[0][0].frame_stamp = static_cast<uint32_t>(zk::CurrentFrameCounter());
  c.Packets(&sig, &dirty);
  EXPECT_EQ(dirty, 1);
  // A light view with no caster: no packets, signature 0, not dirty.
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1};
  c.camera = LookAt(eye, target, false, 50.0f);
  EXPECT_EQ(c.Packets(&sig, &dirty), 0u);
  EXPECT_EQ(sig, 0u);
  EXPECT_EQ(dirty, 0);
}

// Counts frames only: its update has no platform, layers or tickers.
struct FrameCountingEngine : zk::EngineProxy {
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  void StopSystems() override {}
  void OnAfterTickPhase(uint32_t) override {}
};

// The caster set is dirty in the frame whose hand-over moved a block, even when the game
// side has finished its update, and so counted the next frame, before the lights draw.
TEST(ShadowCasters, ABlockMovedAtTheHandOverIsDirtyWhileTheGameSideCountsOn) {
  zk::EngineScheme scheme(nullptr);
  FrameCountingEngine engine(&scheme);
  Casters c;
  TestObject& plain = c.Add(0, 0, -10);
  c.Collect({{0, 0, -10, 100}});
  math::Matrix34 moved = math::IdentityMatrix34();
  moved.m[2][3] = -10.0f;
  plain.prim[0][0].SetWorld(moved);  // replayed at the hand-over
  c.graph.Update();
  engine.UpdateFrame(1.0f / 60.0f);  // the update ends before the rendering reaches the lights
  uint8_t dirty = 0;
  ASSERT_EQ(c.Packets(nullptr, &dirty), 1u);
  EXPECT_EQ(dirty, 1);
  c.graph.Update();  // the next hand-over moves nothing
  EXPECT_EQ(c.Packets(nullptr, &dirty), 1u);
  EXPECT_EQ(dirty, 0);
}

TEST(ShadowCasters, SignatureIgnoresOrderAndTellsSetsApart) {
  // The same objects in two orders, then a set that differs by one item.
  Casters a, b;
  std::vector<std::unique_ptr<TestObject>> shared;
  for (int i = 0; i < 6; ++i) {
    const float pos[3] = {static_cast<float>(i) - 3.0f, 0, -10};
    shared.push_back(std::make_unique<TestObject>(pos, 0.5f));
    shared.back()->item[0][0].sphere_centre[0] = pos[0];
    shared.back()->item[0][0].sphere_centre[2] = -10;
    shared.back()->item[0][0].sphere_radius = 0.9f;
  }
  for (int i = 0; i < 6; ++i) a.graph.AddNode(ResourceRef(new TestNode(shared[i].get())));
  for (int i = 5; i >= 0; --i) b.graph.AddNode(ResourceRef(new TestNode(shared[i].get())));
  a.Collect({{0, 0, -10, 30}});
  b.Collect({{0, 0, -10, 30}});
  uint64_t sa = 0, sb = 0;
  ASSERT_EQ(a.Packets(&sa), 6u);
  ASSERT_EQ(b.Packets(&sb), 6u);
  EXPECT_EQ(sa, sb);
  shared[2]->prim[0][0].visibility = 0;
  uint64_t fewer = 0;
  a.Packets(&fewer);
  EXPECT_NE(fewer, sa);
}

}  // namespace
}  // namespace qor::gfxt
