#include "effects_sound/effects/effect_2d_scene_graph.h"

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "effects_sound/effects/effect_vertex_writers.h"
#include "effects_sound/effects/screen_effect_services.h"
#include "engine/core/engine_platform.h"
#include "engine/fake_engine.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/mesh_test_support.h"
#include "scene/display/shader_set.h"

namespace app::system::test {
namespace {

namespace gpu = host::gpu;
using qor::gfxt::DynamicMeshComponent;
using qor::gfxt::DynamicMeshSceneNode;

// Counts what it hands out and takes back.
class CountingAllocator final : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    ++live;
    return qor::memory::GlobalAllocator()->Allocate(size, alignment);
  }
  void* Reallocate(void* p, uint64_t size, uint32_t alignment) override {
    return qor::memory::GlobalAllocator()->Reallocate(p, size, alignment);
  }
  void Free(void* p) override {
    --live;
    qor::memory::GlobalAllocator()->Free(p);
  }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "counting"; }
  void SetName(const char*) override {}
  int live = 0;
};

class Effect2DSceneGraphTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    mesh_test::LoadMeshShaderSets();
    view_.Create(0x1234, 256, qor::gfx::kBufferDefault);
    context_.Reset();
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    for (DynamicMeshComponent* m : meshes_) delete m;
    view_.Release();
    qor::gfxt::ReleaseShaderSets();
    qor::gfx::ReleaseInputLayouts();
    EffectTest::TearDown();
  }
  // A quad-list mesh of the mesh set holding `quads` written quads.
  DynamicMeshComponent* Mesh(uint32_t quads) {
    auto* m = new DynamicMeshComponent();
    meshes_.push_back(m);
    m->Setup(mesh_test::kMeshSet, DynamicGeometryBuffer::kQuads, 4, mesh_test::kPositionColour,
             DynamicGeometryBuffer::kDynamic | DynamicGeometryBuffer::kDoubleBuffered, nullptr, 1, nullptr, 0, false);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float colour[4] = {1, 1, 1, 1}, uv[4][2] = {};
    DynamicGeometryBuffer& g = m->geometry();
    for (uint32_t q = 0; q < quads; ++q) {
      WriteEffectQuad(g, 4 * q, corners, colour, uv);
      g.AppendVertices(4);
    }
    return m;
  }
  // A node of the mesh in the graph after the hand-over; the graph holds the only count.
  void AddNode(qor::node::Effect2DSceneGraph& graph, DynamicMeshComponent* mesh, uint8_t mask = 255,
               qor::memory::AllocatorBase* allocator = nullptr) {
    DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(allocator);
    node->Attach(mesh);
    node->mask = mask;
    qor::gfxt::PostAddNode(&graph, node);
    node->ReleaseReference();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    graph.Update();
  }
  std::vector<gpu::CapturedCall> Draws() {
    gpu::testing::SetCapture(true);
    qor::gfx::ReplayCommandList(context_.DetachList());
    gpu::testing::SetCapture(false);
    context_.Reset();
    std::vector<gpu::CapturedCall> draws;
    for (gpu::CapturedCall& c : immediate_->TakeCapture()) {
      if (c.kind == gpu::CallKind::kDrawIndexed) draws.push_back(c);
    }
    return draws;
  }
  void Draw(qor::node::Effect2DSceneGraph& graph) {
    qor::gfx::CommandContext* c = &context_;
    qor::node::DrawScreenEffects(&c, graph, view_);
  }

  qor::gfx::CommandContext context_;
  qor::gfx::ConstantBuffer view_;
  std::vector<DynamicMeshComponent*> meshes_;
};

TEST_F(Effect2DSceneGraphTest, EmptyGraphRecordsOnlyTheFixedStates) {
  qor::node::Effect2DSceneGraph graph;
  Draw(graph);
  EXPECT_EQ(graph.packets().count(), 0u);
  // Depth-stencil, rasterizer and the view constants of both stages.
  EXPECT_EQ(context_.list()->record_count, 4u);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Effect2DSceneGraphTest, NodesDrawWithScreenStatesInListOrder) {
  qor::node::Effect2DSceneGraph graph;
  graph.node_mask = 1;
  DynamicMeshComponent* shown = Mesh(2);
  DynamicMeshComponent* other = Mesh(1);
  DynamicMeshComponent* masked = Mesh(1);
  AddNode(graph, shown, 1);
  AddNode(graph, other, 3);
  AddNode(graph, masked, 2);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph.Update();  // the hand-over: geometry published, draw ranges set
  EXPECT_EQ(shown->item().index_count, 12u);
  masked->flags |= 0x20;  // changed, but outside the graph's mask
  Draw(graph);
  EXPECT_EQ(graph.packets().count(), 2u);
  // The masked node's mesh was neither collected nor flushed.
  EXPECT_NE(masked->flags & 0x20, 0);
  EXPECT_EQ(shown->flags & 0x20, 0);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args[0], 12u);  // two quads
  EXPECT_EQ(draws[1].args[0], 6u);
  const qor::gfxt::ShaderSet* set = qor::gfxt::FindShaderSet(mesh_test::kMeshSet);
  for (const gpu::CapturedCall& d : draws) {
    EXPECT_EQ(d.state->depth_stencil_state, qor::node::ScreenEffectDepthState()->object.load()->serial());
    EXPECT_EQ(d.state->rasterizer, qor::node::ScreenEffectRasterizerState()->object.load()->serial());
    EXPECT_EQ(d.state->constant_buffers[0][0], view_.buffer->serial());
    EXPECT_EQ(d.state->constant_buffers[1][0], view_.buffer->serial());
    if (const qor::gfx::BlendStateSlot* blend = qor::node::ScreenEffectBlendState(set->mode[1])) {
      EXPECT_EQ(d.state->blend, blend->object.load()->serial());
    }
  }
}

// The skinned program and the bone buffers go only to a part whose geometry carries blend
// weights and that has a palette: a rigid part of a node with a palette stays rigid.
TEST_F(Effect2DSceneGraphTest, SkinnedProgramNeedsBlendWeightsAndAPalette) {
  qor::gfxt::SkeletalBonePalette palette;
  ASSERT_TRUE(palette.Create(1, qor::memory::GlobalAllocator()));
  qor::node::Effect2DSceneGraph graph;
  DynamicMeshComponent* mesh = Mesh(1);
  ASSERT_EQ(mesh->item().geometry->vertex_format & qor::gfxt::kVertexBlendWeight, 0u);
  mesh->item().palette = &palette;
  AddNode(graph, mesh);
  Draw(graph);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const qor::gfxt::ShaderSet* set = qor::gfxt::FindShaderSet(mesh_test::kMeshSet);
  ASSERT_TRUE(set->has_skinned());
  EXPECT_EQ(draws[0].state->shader[0], set->rigid[0].vertex->shader->serial());
  EXPECT_EQ(draws[0].state->shader_resources[0][4], 0u);
  EXPECT_EQ(draws[0].state->shader_resources[0][5], 0u);
  mesh->item().palette = nullptr;
}

TEST_F(Effect2DSceneGraphTest, HiddenPartIsCountedButNotDrawn) {
  qor::node::Effect2DSceneGraph graph;
  DynamicMeshComponent* hidden = Mesh(1);
  hidden->primitives[0].visibility &= static_cast<uint8_t>(~1u);
  AddNode(graph, hidden);
  AddNode(graph, Mesh(1));
  graph.Collect();
  EXPECT_EQ(graph.packets().count(), 1u);
  EXPECT_EQ(graph.packets().data()[0].item, &meshes_[1]->item());
  EXPECT_EQ(graph.packets().data()[0].distance, 0.0f);
}

TEST_F(Effect2DSceneGraphTest, RemovedNodeIsDeletedWithItsLastReference) {
  CountingAllocator allocator;
  qor::node::Effect2DSceneGraph graph;
  DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(&allocator);
  node->Attach(Mesh(1));
  qor::gfxt::PostAddNode(&graph, node);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(allocator.live, 1);
  qor::gfxt::PostRemoveNode(&graph, node);
  node->ReleaseReference();  // the owner lets go; the command still holds the node
  EXPECT_EQ(allocator.live, 1);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(graph.node_count(), 0u);
  EXPECT_EQ(allocator.live, 0);
}

TEST_F(Effect2DSceneGraphTest, ViewServicesDrawAndUpdateTheViewsGraph) {
  ScreenEffectServices services;
  zk::EngineServices& engine_side = services;
  qor::node::Effect2DSceneGraph* graph = services.GraphForView(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(services.GraphForView(1), graph);
  EXPECT_EQ(services.GraphForView(ScreenEffectServices::kMaxViews), nullptr);
  DynamicMeshComponent* mesh = Mesh(1);
  DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(nullptr);
  node->Attach(mesh);
  qor::gfxt::PostAddNode(graph, node);
  node->ReleaseReference();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  engine_side.UpdateViewEffectScene(1);
  EXPECT_EQ(mesh->item().index_count, 6u);
  qor::gfx::CommandContext* c = &context_;
  engine_side.DrawViewEffects(1, &c);
  EXPECT_TRUE(Draws().empty());  // no view constants yet
  services.SetViewConstants(1, &view_);
  engine_side.DrawViewEffects(0, &c);  // a view without a graph
  engine_side.DrawViewEffects(1, &c);
  EXPECT_EQ(Draws().size(), 1u);
}

// The engine's render step reaches the 2-D view's effect graph through its services.
TEST_F(Effect2DSceneGraphTest, EngineRenderStepDrawsTheTwoDimensionalViewsEffects) {
  struct Platform : zk::EnginePlatform {
    void* MainCommandContext() override { return &context; }
    qor::gfx::CommandContext* context = nullptr;
  } platform;
  platform.context = &context_;
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  ScreenEffectServices services;
  engine.set_platform(&platform);
  engine.set_services(&services);
  engine.views().resize(2);
  engine.views()[1].mode = 2;
  DynamicMeshComponent* mesh = Mesh(1);
  DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(nullptr);
  node->Attach(mesh);
  qor::gfxt::PostAddNode(services.GraphForView(1), node);
  node->ReleaseReference();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  services.UpdateViewEffectScene(1);
  services.SetViewConstants(1, &view_);
  engine.Render();
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].state->constant_buffers[0][0], view_.buffer->serial());
  engine.set_platform(nullptr);
  engine.set_services(nullptr);
}

}  // namespace
}  // namespace app::system::test
