#include "renderer/culling/mesh_culling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "graphics_device/pixel_format.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/support/renderer_fixture.h"
#include "scene/nodes/scene_graph.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
namespace gpu = host::gpu;

// A clustered-instance component as the culling reads it: visible counts per view, draw
// items and argument buffers per level.
class FakeComponent : public gfxt::RenderingObjectGroup {
 public:
  FakeComponent() {
    max_lod = 1;
    for (uint8_t l = 0; l < kMaxLods; ++l) ready[l] = l;
    const uint32_t r32 = gfx::DxgiToEngineFormat(gpu::Format::kR32Uint);
    instance.Create(64, 4, gfx::kBufferDefault, 1, 0, nullptr);
    for (gfx::TypedBuffer* b : {&work, &cluster, &visible}) b->Create(r32, 16, gfx::kBufferDefault, 1, nullptr);
    for (gfx::TypedBuffer& b : offsets) b.Create(r32, 16, gfx::kBufferDefault, 1, nullptr);
    args.Create(20, nullptr);
  }
  ~FakeComponent() override {
    for (gfx::GPUResource* b : {static_cast<gfx::GPUResource*>(&instance), static_cast<gfx::GPUResource*>(&work),
                                static_cast<gfx::GPUResource*>(&cluster), static_cast<gfx::GPUResource*>(&visible),
                                static_cast<gfx::GPUResource*>(&args)}) {
      b->Release();
    }
    for (gfx::TypedBuffer& b : offsets) b.Release();
  }
  FakeComponent(const FakeComponent&) = delete;
  FakeComponent& operator=(const FakeComponent&) = delete;
  gfx::StructuredBuffer* GetInstanceBuffer() override { return &instance; }
  gfx::TypedBuffer* GetVisibleInstanceBuffer() override { return &visible; }
  gfx::TypedBuffer* GetInstanceWorkBuffer() override { return &work; }
  gfx::TypedBuffer* GetClusterDataBuffer() override { return &cluster; }
  gfx::TypedBuffer* GetLodCountBuffer(uint8_t lod, bool second_set) override {
    return lod < kMaxLods ? &offsets[2 * lod + (second_set ? 1 : 0)] : nullptr;
  }
  uint32_t GetVisibleInstanceCount(uint32_t pass) override { return pass < 5 ? instances[pass] : 0; }
  uint32_t GetVisibleClusterCount(uint32_t pass) override { return pass < 5 ? clusters[pass] : 0; }
  gfxt::ItemSpan GetLodItems(uint8_t lod) override {
    if (lod >= kMaxLods || items[lod].empty()) return {};
    return {items[lod].data(), static_cast<uint32_t>(items[lod].size())};
  }
  gfx::IndirectArgsBuffer* GetIndirectArgs(uint8_t lod, uint32_t item) override {
    return lod < kMaxLods && item < items[lod].size() ? &args : nullptr;
  }
  uint32_t GetClusterCount() override { return 17; }

  uint32_t instances[5] = {};
  uint32_t clusters[5] = {};
  std::vector<gfxt::CallableRenderingObject> items[kMaxLods];
  gfxt::MeshRenderingInfo infos[kMaxLods];
  gfx::StructuredBuffer instance;
  gfx::TypedBuffer work, cluster, visible, offsets[2 * kMaxLods];
  gfx::IndirectArgsBuffer args;
};

class MeshCullingTest : public renderer_testing::RendererFixture {
 public:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    InitMeshPasses();
    ResetMeshPassState();
    Renderer().scene_graph = &graph;
    camera.reversed_depth = 0;
    Renderer().view.camera = &camera;
    const uint32_t r32 = gfx::DxgiToEngineFormat(gpu::Format::kR32Float);
    pyramid.Create(r32, 16, 16, 1, 1, 5, 1);
    Submit();
  }
  void ReleaseResources() override {
    pyramid.Release();
    Renderer().view.constants.Release();
    Renderer().scene_graph = nullptr;
    Renderer().view.camera = nullptr;
    graph.instanced_objects.set_count(0);
    ReleaseMeshPasses();
  }

  void SetComponents(std::deque<FakeComponent>& components) {
    ASSERT_TRUE(graph.instanced_objects.Reserve(static_cast<uint32_t>(components.size())));
    graph.instanced_objects.set_count(0);
    for (FakeComponent& c : components) graph.instanced_objects.PushBack(&c);
  }

  // A node per packet, its item's box from `lo` to `lo + 2`.
  RenderBatchClusterNode* Node(float lo, uint32_t start_index) {
    gfxt::CallableRenderingObject& item = items.emplace_back();
    item.world_bounds = {{lo, lo, lo}, {lo + 2, lo + 4, lo + 6}};
    item.start_index = start_index;
    item.index_count = 3 * start_index + 1;
    gfxt::DrawPacket& p = packets.emplace_back();
    p = {};
    p.item = &item;
    RenderBatchClusterNode& n = nodes.emplace_back();
    n.packet = &p;
    return &n;
  }
  // Head `h` with children `c` at the front of list `l`.
  void Add(uint32_t l, RenderBatchClusterNode* h, std::vector<RenderBatchClusterNode*> c = {}) {
    RenderBatchList& list = GetMeshPassState().lists[l];
    RenderBatchClusterNode** tail = &list.root.first_child;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = h;
    for (size_t i = 0; i < c.size(); ++i) {
      (i == 0 ? h->first_child : c[i - 1]->next) = c[i];
    }
    h->child_count = static_cast<uint32_t>(c.size());
    list.total_count += 1 + h->child_count;
    ++list.root.child_count;
  }

  static std::vector<gpu::CapturedCall> Dispatches(const std::vector<gpu::CapturedCall>& calls) {
    std::vector<gpu::CapturedCall> out;
    for (const gpu::CapturedCall& c : calls) {
      if (c.kind == gpu::CallKind::kDispatch) out.push_back(c);
    }
    return out;
  }
  static size_t Count(const std::vector<gpu::CapturedCall>& calls, gpu::CallKind kind) {
    size_t n = 0;
    for (const gpu::CapturedCall& c : calls) n += c.kind == kind ? 1 : 0;
    return n;
  }

  gfxt::SceneGraph graph;
  gfxt::CameraView camera;
  gfx::ColorBuffer pyramid;
  std::deque<gfxt::CallableRenderingObject> items;
  std::deque<gfxt::DrawPacket> packets;
  std::deque<RenderBatchClusterNode> nodes;
};

TEST_F(MeshCullingTest, EmptyListsUploadAndDispatchNothingAndLeaveDirectDraws) {
  RunMeshOcclusionCulling(Context(), pyramid, true);
  RunMeshOcclusionCulling(Context(), pyramid, false);
  const std::vector<gpu::CapturedCall> calls = Submit();
  EXPECT_EQ(Count(calls, gpu::CallKind::kMap), 0u);
  EXPECT_EQ(Count(calls, gpu::CallKind::kDispatch), 0u);
  EXPECT_EQ(GetMeshPassState().occlusion.occlusion_valid, 0);
}

TEST_F(MeshCullingTest, BoundsFollowListOrderAndTheTestWritesEachNodesRecord) {
  // Lists 5, 7, 6, 8, 9 in that order, each depth first.
  RenderBatchClusterNode* a = Node(0, 1);
  RenderBatchClusterNode* a1 = Node(10, 2);
  RenderBatchClusterNode* b = Node(20, 3);
  RenderBatchClusterNode* c = Node(30, 4);
  RenderBatchClusterNode* d = Node(40, 5);
  RenderBatchClusterNode* e = Node(50, 6);
  Add(kBlendedGBufferList, e);
  Add(kLateOpaqueList, c);
  Add(kOpaqueMode2List, b);
  Add(kOpaqueList, a, {a1});
  Add(kLateOpaqueMode2List, d);
  const std::vector<RenderBatchClusterNode*> order = {a, a1, b, c, d, e};

  // Even records visible, odd ones hidden; every record takes its bounds' counts.
  gpu::testing::SetComputeKernel(kNodeOcclusionProgram, [](const gpu::KernelViews& v) {
    const auto* bounds = reinterpret_cast<const OcclusionBoundsRecord*>(v.resources[0].data);
    uint32_t count;
    std::memcpy(&count, v.constants[0].data, 4);
    auto* out = reinterpret_cast<uint32_t*>(v.unordered[0].data);
    for (uint32_t i = 0; i < count; ++i) {
      out[5 * i] = bounds[i].index_count;
      out[5 * i + 1] = i % 2 == 0 ? 1 : 0;
      out[5 * i + 2] = bounds[i].start_index;
      out[5 * i + 3] = out[5 * i + 4] = 0;
    }
  });
  RunMeshOcclusionCulling(Context(), pyramid, true);
  RunMeshOcclusionCulling(Context(), pyramid, false);
  const std::vector<gpu::CapturedCall> calls = Submit();
  EXPECT_EQ(Count(calls, gpu::CallKind::kMap), 1u) << "one upload serves both tests";
  const std::vector<gpu::CapturedCall> work = Dispatches(calls);
  ASSERT_EQ(work.size(), 2u);
  for (const gpu::CapturedCall& w : work) {
    EXPECT_EQ(w.state->shader_container[2], kNodeOcclusionProgram);
    EXPECT_EQ(w.args[0], 1u);
  }

  const MeshCullingState& s = GetMeshCulling();
  EXPECT_EQ(s.occlusion_bounds.element_count, 1024u);
  const std::vector<uint8_t> bounds = gpu::testing::ReadSubresource(s.occlusion_bounds.resource, 0);
  const std::vector<uint8_t> args = gpu::testing::ReadSubresource(s.draw_args.resource, 0);
  for (uint32_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order[i]->draw_slot, i);
    OcclusionBoundsRecord r;
    std::memcpy(&r, bounds.data() + 32 * i, 32);
    const gfxt::AABB& box = order[i]->packet->item->world_bounds;
    EXPECT_EQ(r.centre[1], (box.min[1] + box.max[1]) / 2);
    EXPECT_EQ(r.half_extent[2], 3.0f);
    EXPECT_EQ(r.start_index, order[i]->packet->item->start_index);
    EXPECT_EQ(r.index_count, order[i]->packet->item->index_count);
    uint32_t record[5];
    std::memcpy(record, args.data() + 20 * i, 20);
    EXPECT_EQ(record[0], r.index_count);
    EXPECT_EQ(record[1], i % 2 == 0 ? 1u : 0u);
  }
  const MeshOcclusionState& o = GetMeshPassState().occlusion;
  EXPECT_EQ(o.occlusion_valid, 1);
  EXPECT_EQ(o.draw_args, &s.draw_args);
  ResetMeshPassState();
  EXPECT_EQ(GetMeshPassState().occlusion.occlusion_valid, 0);
}

TEST_F(MeshCullingTest, BuffersGrowByTheirRules) {
  struct Case {
    uint32_t needed, capacity, grown;
  };
  for (const Case& k : {Case{1000, 600, 1500}, Case{10, 0, 1024}, Case{700, 600, 1200}, Case{599, 600, 600},
                        Case{600, 600, 1200}}) {
    EXPECT_EQ(GrownOcclusionCapacity(k.needed, k.capacity), k.grown) << k.needed << " " << k.capacity;
  }
  EXPECT_EQ(GrownComponentCapacity(0), 10u);
  EXPECT_EQ(GrownComponentCapacity(7), 10u);
  EXPECT_EQ(GrownComponentCapacity(11), 16u);
}

TEST_F(MeshCullingTest, LevelBytesChooseTheLevelOrSkip) {
  struct Case {
    uint8_t max_lod;
    std::vector<uint8_t> ready;
    int32_t level;
  };
  const Case cases[] = {
      {3, {0, 1, 2, 3}, 0},         {3, {2, 2, 2, 3}, 2},     {3, {1, 1, 1, 1}, 1},
      {3, {1, 3, 3, 3}, 3},         {3, {0xFF, 1, 2, 3}, -1}, {0xFF, {0, 1, 2, 3}, -1},
      {8, {0, 1, 2, 3, 4, 5, 6, 7}, -1},  // nine levels do not fit the eight state bytes
  };
  for (const Case& k : cases) {
    FakeComponent c;
    c.max_lod = k.max_lod;
    for (size_t i = 0; i < k.ready.size(); ++i) c.ready[i] = k.ready[i];
    EXPECT_EQ(ClusterLevelOf(c), k.level) << int{k.max_lod} << " " << int{k.ready[0]};
  }
}

TEST_F(MeshCullingTest, ClusterRecordsTakeTheChosenLevelsFirstItem) {
  std::deque<FakeComponent> comps(3);
  FakeComponent& resident2 = comps[0];
  resident2.max_lod = 3;
  for (uint8_t l = 0; l < 4; ++l) resident2.ready[l] = 2;
  resident2.distances[0] = 5.0f;
  resident2.instances[0] = 10;
  for (uint8_t l = 0; l < 4; ++l) {
    resident2.infos[l].data.world[3] = 100.0f + l;
    resident2.items[l].resize(1);
    resident2.items[l][0].primitive = &resident2.infos[l];
    resident2.items[l][0].index_count = 6;
  }
  comps[1].ready[0] = 0xFF;  // no record, no level entry
  comps[1].instances[0] = 5;
  comps[2].max_lod = 8;  // nine levels: skipped
  comps[2].instances[0] = 5;
  SetComponents(comps);
  UpdateClusterInstanceLod(Context(), 0, 0.5f);
  const std::vector<gpu::CapturedCall> calls = Submit();
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(GetMeshCulling().cluster_records.resource, 0);
  ASSERT_GE(bytes.size(), 3 * sizeof(ClusterRecord));
  ClusterRecord r[3];
  std::memcpy(r, bytes.data(), sizeof r);
  float world03;
  std::memcpy(&world03, r[0].constants + offsetof(gfxt::PrimitiveParameters, world) + 12, 4);
  EXPECT_EQ(world03, 102.0f);
  EXPECT_EQ(r[0].highest_level, 3u);
  EXPECT_EQ(r[0].level_state[0], 2);
  EXPECT_EQ(r[0].level_values[4], 0x7F7FFFFFu);
  float d0;
  std::memcpy(&d0, &r[0].level_values[0], 4);
  EXPECT_EQ(d0, 5.0f);
  EXPECT_FLOAT_EQ(r[0].cull_delay, 0.7f);
  for (const ClusterRecord& skipped : {r[1], r[2]}) EXPECT_EQ(skipped.highest_level, 0u);

  // Clear, one level dispatch with one entry (variant 0), finish.
  const std::vector<gpu::CapturedCall> work = Dispatches(calls);
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(work[0].state->shader_container[2], kClearCountersProgram);
  EXPECT_EQ(work[0].args[0], CullGroups(3 * 48));
  EXPECT_EQ(work[1].state->shader_container[2], kCalcLodPrograms[0]);
  EXPECT_EQ(work[1].args[1], 1u);
  const std::vector<uint8_t>& lod = work[1].state->constant_bytes[2][0];
  ASSERT_EQ(lod.size(), sizeof(InstanceCalcLODParam));
  InstanceCalcLODParam p;
  std::memcpy(&p, lod.data(), sizeof p);
  EXPECT_EQ(p.lod_factor, 0.5f);
  EXPECT_EQ(p.view_count3, 3u);
  EXPECT_EQ(p.entries[0].ordinal, 0u);
  EXPECT_EQ(p.entries[0].instances, 10u);
  EXPECT_EQ(work[2].state->shader_container[2], kFinishCountsProgram);
  EXPECT_EQ(work[2].args[1], 1u);
}

TEST_F(MeshCullingTest, ClusterRecordsCarryTheLevelBytesAndTheClusterCount) {
  struct Case {
    uint8_t max_lod, lod_limit, current_lod;
    uint32_t differ;  // the highest level and the level limit differ
  };
  const Case cases[] = {{3, 3, 0, 0}, {3, 4, 4, 1}, {1, 2, 1, 1}, {0, 0, 0, 0}};
  std::deque<FakeComponent> comps(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    comps[i].max_lod = cases[i].max_lod;
    comps[i].lod_limit = cases[i].lod_limit;
    comps[i].current_lod = cases[i].current_lod;
  }
  SetComponents(comps);
  UpdateClusterInstanceLod(Context(), 0, 1.0f);
  Submit();
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(GetMeshCulling().cluster_records.resource, 0);
  ASSERT_GE(bytes.size(), std::size(cases) * sizeof(ClusterRecord));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ClusterRecord r;
    std::memcpy(&r, bytes.data() + i * sizeof(ClusterRecord), sizeof r);
    EXPECT_EQ(r.highest_level, cases[i].max_lod) << i;
    EXPECT_EQ(r.level_limit, cases[i].lod_limit) << i;
    EXPECT_EQ(r.levels_differ, cases[i].differ) << i;
    EXPECT_EQ(r.current_level, cases[i].current_lod) << i;
    EXPECT_EQ(r.cluster_count, 17u) << "the component's cluster count, as the cascade counts take it";
  }
}

TEST_F(MeshCullingTest, NoMainViewInstancesStopsAfterTheRecords) {
  std::deque<FakeComponent> comps(2);
  comps[0].instances[1] = 40;  // cascade only
  SetComponents(comps);
  UpdateClusterInstanceLod(Context(), 1, 1.0f);
  const std::vector<gpu::CapturedCall> work = Dispatches(Submit());
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].state->shader_container[2], kClearCountersProgram);
}

TEST_F(MeshCullingTest, CascadeCountsDispatchGroupsForTheLargestCount) {
  std::deque<FakeComponent> comps(1);
  comps[0].instances[0] = 1;
  comps[0].instances[1] = 100;
  comps[0].instances[3] = 70;
  SetComponents(comps);
  UpdateClusterInstanceLod(Context(), 3, 1.0f);
  const std::vector<gpu::CapturedCall> work = Dispatches(Submit());
  const gpu::CapturedCall* count = nullptr;
  for (const gpu::CapturedCall& w : work) {
    if (w.state->shader_container[2] == kCountCascadeProgram) count = &w;
  }
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->args[0], 2u);
  EXPECT_EQ(count->args[1], 3u);
  EXPECT_EQ(count->args[2], 1u);
  CountInstanceNumParameters p;
  std::memcpy(&p, count->state->constant_bytes[2][0].data(), sizeof p);
  EXPECT_EQ(p.view_count3, 12u);
  EXPECT_EQ(p.cluster_count, 17u);
  EXPECT_EQ(p.entries[0].instances, 100u);
  EXPECT_EQ(p.entries[1].instances, 0u);
  EXPECT_EQ(p.entries[2].instances, 70u);
}

TEST_F(MeshCullingTest, TenVisibleComponentsCullInBatchesOfSevenAndThree) {
  std::deque<FakeComponent> comps(10);
  for (uint32_t i = 0; i < 10; ++i) {
    comps[i].instances[2] = 64 * (i + 1);
    comps[i].items[0].resize(2);
    comps[i].items[1].resize(1);
  }
  comps[4].max_lod = 8;  // culled, but no level offsets or arguments
  SetComponents(comps);
  UpdateClusterInstanceLod(Context(), 2, 1.0f);  // makes the counters and records
  Submit();
  gfxt::SceneView view;
  view.camera = &camera;
  CullClusterInstances(Context(), view, 2, 3, nullptr, true);
  const std::vector<gpu::CapturedCall> work = Dispatches(Submit());
  view.constants.Release();
  std::vector<uint32_t> cull, offsets, args;
  for (const gpu::CapturedCall& w : work) {
    const uint32_t id = w.state->shader_container[2];
    for (uint32_t v = 0; v < kCullBatch; ++v) {
      if (id == kFrustumCullPrograms[v]) cull.push_back(v);
    }
    for (uint32_t v = 0; v < kLevelOffsetBatch; ++v) {
      if (id == kLevelOffsetPrograms[v]) offsets.push_back(v);
    }
    for (uint32_t v = 0; v < kIndirectBatch; ++v) {
      if (id == kIndirectArgPrograms[v]) args.push_back(v);
    }
  }
  EXPECT_EQ(cull, (std::vector<uint32_t>{6, 2}));
  EXPECT_EQ(work[0].args[0], 7u) << "groups for the largest of the first seven";
  EXPECT_EQ(work[0].args[1], 7u);
  // Two levels each: one offsets dispatch of two levels; item 0 has two level buffers,
  // item 1 one.
  EXPECT_EQ(offsets, std::vector<uint32_t>(9, 1));
  std::vector<uint32_t> expected_args;
  for (int i = 0; i < 9; ++i) expected_args.insert(expected_args.end(), {1, 0});
  EXPECT_EQ(args, expected_args);
  InstanceCullingParam p;
  std::memcpy(&p, work[0].state->constant_bytes[2][0].data(), sizeof p);
  EXPECT_EQ(p.view_index, 2u);
  EXPECT_EQ(p.view_count3, 9u);
  EXPECT_EQ(p.shadow_view, 1u);
  EXPECT_EQ(p.entries[6].ordinal, 6u);
  EXPECT_EQ(p.entries[6].instances, 448u);
}

TEST_F(MeshCullingTest, OcclusionParametersFollowTheViewAndPyramid) {
  gfxt::SceneView view;
  view.scaled_size[0] = 1280;
  view.scaled_size[1] = 720;
  view.previous_scaled_size[0] = 640;
  view.previous_scaled_size[1] = 360;
  view.constants.data().view_projection[1][2] = 3.0f;
  view.constants.data().previous_view_projection[1][2] = 4.0f;
  struct Case {
    bool previous;
    float size[2];
    float matrix;
  };
  for (const Case& k : {Case{false, {80, 45}, 3.0f}, Case{true, {40, 22}, 4.0f}}) {
    OcclusionCullingParam p;
    FillOcclusionCullingParam(p, 9, view, pyramid, k.previous);
    EXPECT_EQ(p.count, 9u);
    EXPECT_EQ(p.top_mip, 4u);
    EXPECT_EQ(p.view_size[0], k.size[0]);
    EXPECT_EQ(p.view_size[1], k.size[1]);
    EXPECT_EQ(p.uv_scale[0], k.size[0] / 16.0f);
    EXPECT_EQ(p.uv_scale[1], k.size[1] / 16.0f);
    EXPECT_EQ(p.view_projection[1][2], k.matrix);
    EXPECT_EQ(p.pad[0] | p.pad[1], 0u);
  }
}

}  // namespace
}  // namespace mirra
