#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_list_fixture.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/task_scheduler.h"

namespace mirra {
namespace {

using mesh_testing::Describe;
using mesh_testing::Descriptor;
using mesh_testing::PacketBuilder;

class MeshBatchListTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMeshPassState(); }
  void TearDown() override { ReleaseMeshPasses(); }

  void BuildMain() {
    packets.Place(graph, 0);
    ResetMeshPassState();
    BuildMainViewLists(graph);
  }
  std::string Main(uint32_t list) { return Describe(graph, 0, GetMeshPassState().lists[list]); }

  qor::gfxt::SceneGraph graph;
  PacketBuilder packets;
  Descriptor opaque{kKindStandard};
  Descriptor other_opaque{kKindStandard};
  Descriptor blended{kKindStandard, 2};
};

TEST_F(MeshBatchListTest, ShadowListGroupsByDescriptorNewestFirst) {
  packets.Add(opaque, 5);       // 0: heads its group
  packets.Add(opaque, 6);       // 1: its child
  packets.Add(other_opaque, 7);  // 2: a new head in front
  packets.Add(opaque, 8);       // 3: front of the first group's children
  packets.Place(graph, 2);
  BuildShadowList(1, graph, GetMeshPassState().shadow_allocators[1]);
  const MeshPassState& s = GetMeshPassState();
  EXPECT_EQ(Describe(graph, 2, s.lists[kShadowLists + 1]), "2 0(3 1)");
  EXPECT_EQ(Describe(graph, 2, s.shadow_arrays[1]), "2 0 3 1");
  EXPECT_EQ(s.lists[kShadowLists + 0].total_count, 0u);
  EXPECT_EQ(s.lists[kShadowLists + 0].root.draw_slot, kNoDrawSlot);
}

TEST_F(MeshBatchListTest, DepthPrepassBandsHeadedByTheirNearestNode) {
  struct Case {
    std::vector<float> distances;
    const char* expected;
  };
  const Case cases[] = {
      {{12, 15, 11}, "2(0 1)"},
      {{12, 15, 11, 9.99f}, "3 2(0 1)"},
      {{12, 9.99f, 10.0f}, "1 2(0)"},
      {{10.0f, 9.999f}, "1 0"},
      {{25, 12, 12, 3}, "3 1(2) 0"},  // equal distances keep arrival order
  };
  for (const Case& c : cases) {
    packets.Clear();
    for (float d : c.distances) packets.Add(opaque, d);
    BuildMain();
    EXPECT_EQ(Main(kDepthPrepassList), c.expected) << c.distances.size() << " packets";
    // Each pre-pass node points at the same packet's node in the opaque list.
    for (uint32_t i = 0; i < GetMeshPassState().depth_prepass_array.count; ++i) {
      const RenderBatchClusterNode* w = GetMeshPassState().depth_prepass_array.nodes[i];
      ASSERT_NE(w->primary, nullptr);
      EXPECT_EQ(w->primary->packet, w->packet);
      EXPECT_EQ(w->draw_slot, kNoDrawSlot);
    }
  }
}

TEST_F(MeshBatchListTest, PriorityListsDrawSmallerPriorityThenFartherFirst) {
  struct Case {
    std::vector<std::pair<float, int32_t>> packets;  // distance, priority
    const char* expected;
  };
  const Case cases[] = {
      {{{12, 0}, {15, 0}}, "1(0)"},
      {{{12, 0}, {15, 0}, {11, -1}}, "2(1 0)"},
      {{{12, 0}, {15, 3}, {14, 3}}, "0(1 2)"},
      {{{5, 0}, {25, 0}}, "1 0"},
      {{{5, 1}, {25, 0}, {35, 2}}, "1 0 2"},
  };
  Descriptor blended_gbuffer{kKindStandard, 0, kModeBlendedGBuffer};
  for (Descriptor* d : {&blended, &blended_gbuffer}) {
    const uint32_t list = d == &blended ? kTranslucentList : kBlendedGBufferList;
    for (const Case& c : cases) {
      packets.Clear();
      for (auto [distance, priority] : c.packets) packets.Add(*d, distance, priority);
      BuildMain();
      EXPECT_EQ(Main(list), c.expected) << "list " << list;
      EXPECT_EQ(Main(kDepthPrepassList), "");
    }
  }
}

TEST_F(MeshBatchListTest, PacketsGoToTheListsOfTheirDescriptor) {
  Descriptor late{kKindStandard, 1, 0, 0, kDescriptorLateOpaque};
  Descriptor mode2{kKindStandard, 0, kModeAfterOpaque};
  Descriptor late_mode2{kKindStandard, 0, kModeAfterOpaque, 0, kDescriptorLateOpaque};
  Descriptor layered{kKindLayered, 0, 0, 2};
  Descriptor bad_layer{kKindLayered, 0, 0, 7};
  Descriptor unlisted{kKindUnlisted};
  Descriptor unknown{2};
  Descriptor copies_scene{kKindStandard, 3, 0, 0, 0, {0x12345678, kFeatureSceneColourCopy}};
  packets.Add(opaque, 1);                                  // 0
  packets.Add(late, 2);                                    // 1
  packets.Add(mode2, 3);                                   // 2
  packets.Add(late_mode2, 4);                              // 3
  packets.Add(layered, 5);                                 // 4
  packets.Add(bad_layer, 6);                               // 5: layer past the four lists
  packets.Add(unlisted, 7);                                // 6
  packets.Add(unknown, 8);                                 // 7
  packets.Add(blended, 9);                                 // 8
  packets.Add(opaque, 10, 0, kRenderFlagSeparateDepth);    // 9
  BuildMain();
  const MeshPassState& s = GetMeshPassState();
  EXPECT_EQ(Main(kDepthPrepassList), "0(1 2 3) 9");
  EXPECT_EQ(Main(kOpaqueList), "0(9)");
  EXPECT_EQ(Main(kLateOpaqueList), "1");
  EXPECT_EQ(Main(kOpaqueMode2List), "2");
  EXPECT_EQ(Main(kLateOpaqueMode2List), "3");
  EXPECT_EQ(Main(kLayerLists + 2), "4");
  for (uint32_t layer : {0u, 1u, 3u}) EXPECT_EQ(Main(kLayerLists + layer), "");
  EXPECT_EQ(Main(kUnlistedKindList), "6");
  EXPECT_EQ(Main(kTranslucentList), "8");
  EXPECT_EQ(Main(kSeparateDepthList), "9");
  EXPECT_EQ(Main(kBlendedGBufferList), "");
  EXPECT_EQ(s.layers_present, 1);
  EXPECT_EQ(s.translucent_feature_seen, 0);
  EXPECT_EQ(Describe(graph, 0, s.opaque_array), "0 9");

  packets.Add(copies_scene, 11);
  BuildMain();
  EXPECT_EQ(Main(kTranslucentList), "10 8");
  EXPECT_EQ(GetMeshPassState().translucent_feature_seen, 1);

  ResetMeshPassState();
  EXPECT_EQ(s.layers_present, 0);
  EXPECT_EQ(s.translucent_feature_seen, 0);
  for (const RenderBatchList& list : s.lists) EXPECT_EQ(list.root.first_child, nullptr);
}

TEST_F(MeshBatchListTest, ArraysFlattenDepthFirstAndSplitSixWays) {
  Descriptor third{kKindStandard};
  packets.Add(opaque, 1);
  packets.Add(opaque, 2);
  packets.Add(other_opaque, 3);
  packets.Add(third, 4);
  packets.Add(other_opaque, 5);
  BuildMain();
  EXPECT_EQ(Main(kOpaqueList), "3 2(4) 0(1)");
  EXPECT_EQ(Describe(graph, 0, GetMeshPassState().opaque_array), "3 2 4 0 1");

  std::vector<RenderBatchClusterNode*> nodes(101);
  const FlatNodeArray array{nodes.data(), 101};
  std::vector<uint32_t> sizes;
  for (uint32_t k = 0; k < kDrawParts; ++k) {
    const FlatNodeArray part = DrawPartOf(array, k);
    EXPECT_EQ(part.nodes, nodes.data() + 17 * k);
    sizes.push_back(part.count);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{17, 17, 17, 17, 17, 16}));
  EXPECT_EQ(DrawPartOf({nodes.data(), 4}, 5).count, 0u);  // parts past the end are empty
  EXPECT_EQ(DrawPartOf(array, 6).count, 0u);

  packets.Clear();
  BuildMain();
  const MeshPassState& s = GetMeshPassState();
  EXPECT_EQ(s.depth_prepass_array.count, 0u);
  EXPECT_EQ(s.opaque_array.count, 0u);
  EXPECT_EQ(DrawPartOf(s.opaque_array, 0).count, 0u);
}

TEST_F(MeshBatchListTest, IndexedInsertsBuildTheListsOfThePlainWalks) {
  std::deque<Descriptor> descriptors;
  for (int i = 0; i < 40; ++i) descriptors.emplace_back(kKindStandard);
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < 3000; ++i) {
    // Coarse distances: many ties, heads replaced often, sub-bands of every size.
    const float distance = i % 500 == 7 ? -0.0f : static_cast<float>(rng() % 700) * 0.25f;
    packets.Add(descriptors[rng() % descriptors.size()], distance);
  }
  packets.Place(graph, 0);
  const qor::gfxt::DrawPacketArray& p = graph.collector(0)->packets;
  std::vector<RenderBatchClusterNode> nodes(5 * p.count());
  std::vector<RenderBatchClusterNode*> arrivals(p.count()), flat(p.count()), sorted_flat(p.count());
  RenderBatchList lists[5];
  qor::memory::LinearAllocator allocator;
  BatchListIndex band_index(allocator), group_index(allocator);
  for (uint32_t i = 0; i < p.count(); ++i) {
    for (uint32_t k = 0; k < 5; ++k) nodes[5 * i + k].packet = &p[i];
    InsertByBand(lists[0], &nodes[5 * i], nullptr);
    InsertByBand(lists[1], &nodes[5 * i + 1], &band_index);
    InsertGroupedByMaterial(lists[2], &nodes[5 * i + 2], nullptr);
    InsertGroupedByMaterial(lists[3], &nodes[5 * i + 3], &group_index);
    arrivals[i] = &nodes[5 * i + 4];
  }
  const FlatNodeArray sorted = BuildBandList(lists[4], arrivals.data(), p.count(), allocator, sorted_flat.data());
  const FlatNodeArray walked = FlattenBatchList(lists[0], flat.data());
  EXPECT_TRUE(band_index.usable() && group_index.usable());
  const std::string bands = Describe(graph, 0, lists[0]);
  EXPECT_EQ(bands.find('!'), std::string::npos);
  EXPECT_EQ(Describe(graph, 0, lists[1]), bands);
  EXPECT_EQ(Describe(graph, 0, lists[4]), bands);
  EXPECT_EQ(Describe(graph, 0, sorted), Describe(graph, 0, walked));
  EXPECT_EQ(Describe(graph, 0, lists[3]), Describe(graph, 0, lists[2]));
  // The sorted inserts keep every back link.
  for (const RenderBatchList* list : {&lists[1], &lists[4]}) {
    WalkBatchTree(list->root.first_child, [](RenderBatchClusterNode* n) { EXPECT_EQ(*n->prev_link, n); });
  }
}

// A random frame of every kind of packet over five views.
struct RandomFrame {
  explicit RandomFrame(uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 24; ++i) {
      const uint32_t kinds[] = {kKindStandard, kKindStandard, kKindStandard, kKindLayered, kKindUnlisted};
      descriptors.emplace_back(kinds[i % 5], rng() % 4, (rng() % 3 == 0) ? 5 : rng() % 3, rng() % 5, rng() & 0x25);
    }
    for (uint32_t v = 0; v < 5; ++v) {
      for (uint32_t i = 0; i < (v == 0 ? 3000u : 800u); ++i) {
        views[v].Add(descriptors[rng() % descriptors.size()], static_cast<float>(rng() % 4000) / 10.0f,
                     static_cast<int32_t>(rng() % 3), static_cast<uint8_t>(rng() & 0x6));
      }
      views[v].Place(graph, v);
    }
  }
  std::string DescribeAll() {
    const MeshPassState& s = GetMeshPassState();
    std::string out;
    for (uint32_t l = 0; l < kMeshListCount; ++l) out += Describe(graph, l < 4 ? l + 1 : 0, s.lists[l]) + "\n";
    for (uint32_t c = 0; c < kMaxCascades; ++c) out += Describe(graph, c + 1, s.shadow_arrays[c]) + "\n";
    out += Describe(graph, 0, s.depth_prepass_array) + "\n" + Describe(graph, 0, s.opaque_array) + "\n";
    out += std::to_string(s.layers_present) + std::to_string(s.translucent_feature_seen);
    return out;
  }
  void BuildOnTasks() {
    ResetMeshPassState();
    qor::async::EventRecord* events[kMaxCascades];
    for (uint32_t c = 0; c < kMaxCascades; ++c) {
      events[c] = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kManualReset);
      LaunchShadowListTask(c, events[c], graph);
    }
    WaitForListTask(LaunchMainViewListTask(graph));
    for (qor::async::EventRecord* e : events) {
      WaitForListTask(e);
      qor::async::EventPool::Instance().Return(e);
    }
  }

  std::deque<Descriptor> descriptors;
  qor::gfxt::SceneGraph graph;
  PacketBuilder views[5];
};

TEST_F(MeshBatchListTest, TasksAndParallelSortsBuildTheListsOfOneThread) {
  RandomFrame frame(7);
  ResetMeshPassState();
  for (uint32_t c = 0; c < kMaxCascades; ++c) BuildShadowList(c, frame.graph, GetMeshPassState().shadow_allocators[c]);
  BuildMainViewLists(frame.graph);
  const std::string inline_lists = frame.DescribeAll();
  EXPECT_EQ(inline_lists.find('!'), std::string::npos);
  EXPECT_GT(GetMeshPassState().opaque_array.count, 100u);

  qor::async::TaskScheduler scheduler(4);  // two workers or more: the sort jobs run in parallel
  for (int run = 0; run < 3; ++run) {
    frame.BuildOnTasks();
    EXPECT_EQ(frame.DescribeAll(), inline_lists) << "run " << run;
  }
  // Warm: another frame takes no new block from the heap and no new event.
  const MeshPassState& s = GetMeshPassState();
  const auto* main_chunk = s.main_allocator.current_chunk();
  const uint32_t events = qor::async::EventPool::Instance().events_made();
  frame.BuildOnTasks();
  EXPECT_EQ(s.main_allocator.current_chunk(), main_chunk);
  EXPECT_EQ(main_chunk->previous, nullptr);
  for (const auto& a : s.shadow_allocators) EXPECT_EQ(a.current_chunk()->previous, nullptr);
  EXPECT_EQ(qor::async::EventPool::Instance().events_made(), events);
  EXPECT_EQ(frame.DescribeAll(), inline_lists);
}

}  // namespace
}  // namespace mirra
