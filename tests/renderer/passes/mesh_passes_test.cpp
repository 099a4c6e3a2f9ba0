#include "renderer/passes/mesh_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_draw_bodies.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "renderer/support/renderer_fixture.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/shader_input_vertex.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
namespace gpu = host::gpu;

constexpr uint32_t kSampleMaterialSet = 0x6C1D2A4F;

// Drawable nodes over the sample material's pairs: one rigid geometry, a material per
// descriptor with its own constants and albedo texture, an object block per node.
class MeshPassTest : public renderer_testing::RendererFixture {
 public:
  struct Material {
    gfxt::ShaderSet set;
    gfxt::Material material;
  };
  struct Object {
    gfxt::MeshRenderingInfo info;
    gfxt::CallableRenderingObject item;
    gfxt::DrawPacket packet;
    RenderBatchClusterNode node;
  };

  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    sample = gfxt::FindShaderSet(kSampleMaterialSet);
    ASSERT_NE(sample, nullptr);
    InitMeshPasses();
    ResetMeshPassState();
    const float vertices[4 * 8] = {};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    geometry.vertex_format = 0x0B;
    geometry.vertex_buffers.Reset(1, qor::memory::GlobalAllocator());
    geometry.vertex_buffers[0].Create(vertices, sizeof vertices, 0x0B, gfx::kBufferDefault, 0);
    geometry.index_buffer.Create(indices, 12, 0, gfx::kBufferDefault, 0);
    geometry.input_layouts[0] = gfx::GetInputLayout(sample->rigid[0], geometry.vertex_buffers.data(), 1);
    geometry.input_layouts[1] = gfx::GetInputLayout(sample->rigid[2], geometry.vertex_buffers.data(), 1);
    const uint8_t texel[4] = {255, 255, 255, 255};
    albedo.Create(texel, gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm), 1, 1, 1, 1, 0);
    depth.Create(gfx::DxgiToEngineFormat(gpu::Format::kR32Float), 4, 4, 0, 1, 1, 1);
    for (gfx::ColorBuffer& b : gbuffer) b.Create(gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm), 4, 4, 0, 1, 1, 1);
    lighting.Create(0x1234, 512, gfx::kBufferDefault);
    Renderer().view.camera = &camera;
    Renderer().view.constants.Upload(Context());
    Submit();
  }

  void ReleaseResources() override {
    for (Material& m : materials) m.material.constants.buffer.Release();
    for (Object& o : objects) o.info.buffer.Release();
    geometry.vertex_buffers.Release();
    geometry.index_buffer.Release();
    albedo.Release();
    depth.Release();
    for (gfx::ColorBuffer& b : gbuffer) b.Release();
    lighting.Release();
    Renderer().view.constants.Release();
    Renderer().view.camera = nullptr;
    ReleaseMeshPasses();
    gfx::ReleaseInputLayouts();
  }

  Material& AddMaterial(uint32_t blend, uint32_t layer = 0, std::vector<uint32_t> features = {}) {
    Material& m = materials.emplace_back();
    for (auto [t, f] : {std::pair{&m.set.rigid, &sample->rigid}, std::pair{&m.set.skinned, &sample->skinned},
                        std::pair{&m.set.instanced, &sample->instanced}}) {
      t->Reset(f->size(), qor::memory::GlobalAllocator());
      for (uint32_t i = 0; i < f->size(); ++i) (*t)[i] = (*f)[i];
    }
    m.set.mode[0] = layer != 0 ? kKindLayered : kKindStandard;
    m.set.mode[1] = blend;
    m.set.mode[2] = m.set.mode[4] = 0;
    m.set.mode[3] = layer;
    m.set.flags = 0;
    m.set.values.Reset(static_cast<uint32_t>(features.size()), qor::memory::GlobalAllocator());
    for (size_t i = 0; i < features.size(); ++i) m.set.values[static_cast<uint32_t>(i)] = features[i];
    m.material.shader_set = &m.set;
    m.material.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 1;
    m.material.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 2;
    m.material.pixel.textures[0] = &albedo;
    m.material.pixel.samplers[0] = gfx::LookupRenderState(0, 1, 1, 1);
    m.material.pixel.texture_mask = m.material.pixel.sampler_mask = 1;
    m.material.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);
    return m;
  }

  // A node of material `m` appended at the top level of list `list`.
  Object& AddNode(uint32_t list, Material& m, uint8_t render_flags = 0) {
    Object& o = objects.emplace_back();
    o.info.data.extra = 1.0f;
    o.info.render_flags = render_flags;
    o.info.buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
    o.item.geometry = &geometry;
    o.item.index_count = 6;
    o.item.primitive = &o.info;
    o.item.material = &m.material;
    o.packet = {};
    o.packet.item = &o.item;
    o.node = RenderBatchClusterNode{};
    o.node.packet = &o.packet;
    RenderBatchList& l = GetMeshPassState().lists[list];
    RenderBatchClusterNode** tail = &l.root.first_child;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &o.node;
    ++l.total_count;
    ++l.root.child_count;
    return o;
  }

  std::vector<gpu::CapturedCall> Draws() {
    std::vector<gpu::CapturedCall> draws;
    for (gpu::CapturedCall& c : Submit()) {
      if (c.kind == gpu::CallKind::kDrawIndexed || c.kind == gpu::CallKind::kDrawIndexedInstanced ||
          c.kind == gpu::CallKind::kDrawIndexedInstancedIndirect) {
        draws.push_back(c);
      }
    }
    for (const gpu::Diagnostic& d : gpu::testing::Diagnostics()) ADD_FAILURE() << d.message;
    gpu::testing::ClearDiagnostics();
    return draws;
  }

  static uint64_t Cb(const gfx::ConstantBuffer& b) { return b.buffer->serial(); }
  static uint64_t Srv(const gfx::GPUResource& r) { return r.shader_view->serial(); }
  template <class Slot>
  static uint64_t State(Slot* s) {
    return s->get()->serial();
  }

  const gfxt::ShaderSet* sample = nullptr;
  gfx::ShaderInputVertex geometry;
  gfx::Texture albedo;
  gfx::ColorBuffer depth;
  gfx::ColorBuffer gbuffer[3];
  gfx::ConstantBuffer lighting;
  gfxt::CameraView camera;
  std::deque<Material> materials;
  std::deque<Object> objects;
};

TEST_F(MeshPassTest, DecalLayersBindTheirTargetsAndBlendByIndex) {
  // Only layer 2: one binding of all three targets; the blend state follows the index,
  // and an index past the table draws nothing.
  const uint32_t blends[] = {0, 1, 3, 5, 4};
  for (uint32_t b : blends) AddNode(kLayerLists + 2, AddMaterial(b, 2));
  GetMeshPassState().layers_present = 1;
  gfx::ColorBuffer* targets[3] = {&gbuffer[0], &gbuffer[1], &gbuffer[2]};
  DrawDecalLayers(**Context(), targets, depth);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  const uint64_t expected_blend[] = {State(DecalBlendState(0)), State(DecalBlendState(0)), State(DecalBlendState(3)),
                                     State(DecalBlendState(4))};
  EXPECT_NE(State(DecalBlendState(3)), State(DecalBlendState(0)));
  for (size_t i = 0; i < draws.size(); ++i) {
    const gpu::BoundState& s = *draws[i].state;
    EXPECT_EQ(s.blend, expected_blend[i]) << i;
    uint32_t bound = 0;
    for (uint64_t rt : s.render_targets) bound += rt != 0 ? 1 : 0;
    EXPECT_EQ(bound, 3u);
    EXPECT_EQ(s.stencil_ref, 16u);
    EXPECT_EQ(s.depth_stencil_state, State(DecalDepthState(false)));
    EXPECT_EQ(s.rasterizer, State(gfx::RasterCullFront()));
    EXPECT_EQ(s.shader_resources[1][15], Srv(depth));
    EXPECT_EQ(s.constant_buffers[1][1], Cb(objects[i < 3 ? i : i + 1].info.buffer));
  }
}

TEST_F(MeshPassTest, BlendedGBufferStencilAndOcclusionRecords) {
  Material& m = AddMaterial(0, 0, {0x11111111, kFeatureDepth});
  AddNode(kBlendedGBufferList, m, 0);
  Object& marked = AddNode(kBlendedGBufferList, m, kRenderFlagStencil);
  std::vector<uint32_t> args(10, 0);
  args[5] = 6;
  gfx::IndirectArgsBuffer draw_args;
  draw_args.Create(10, args.data());
  marked.node.draw_slot = 1;
  MeshOcclusionState& o = GetMeshPassState().occlusion;
  for (uint8_t valid : {0, 1}) {
    o.draw_args = &draw_args;
    o.occlusion_valid = valid;
    DrawBlendedGBufferList(**Context(), lighting, depth);
    const std::vector<gpu::CapturedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state->stencil_ref, 0u);
    EXPECT_EQ(draws[1].state->stencil_ref, 16u);
    EXPECT_EQ(draws[1].state->shader_resources[1][10], Srv(depth)) << "second feature at slot 10";
    EXPECT_NE(draws[1].state->samplers[1][10], 0u);
    EXPECT_EQ(draws[1].state->blend, State(BlendedGBufferBlendState()));
    EXPECT_EQ(draws[1].state->constant_buffers[1][4], Cb(lighting));
    // The node without a record draws directly even while the results are valid.
    EXPECT_EQ(draws[0].kind, gpu::CallKind::kDrawIndexed);
    EXPECT_EQ(draws[1].kind, valid ? gpu::CallKind::kDrawIndexedInstancedIndirect : gpu::CallKind::kDrawIndexed);
    if (valid) {
      EXPECT_EQ(draws[1].byte_offset, 20u);
    }
  }
  o = {};
  draw_args.Release();
}

TEST_F(MeshPassTest, SeparateDepthStencilIsByte140OfTheObjectConstants) {
  Material& m = AddMaterial(0);
  Object& a = AddNode(kSeparateDepthList, m);
  Object& b = AddNode(kSeparateDepthList, m);
  reinterpret_cast<uint8_t*>(&a.info.data)[140] = 0x5A;
  reinterpret_cast<uint8_t*>(&b.info.data)[140] = 0x03;
  DrawSeparateDepthList(**Context());
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].state->stencil_ref, 0x5Au);
  EXPECT_EQ(draws[1].state->stencil_ref, 0x03u);
  EXPECT_EQ(draws[0].state->depth_stencil_state, State(ObjectDepthState(false, false)));
}

TEST_F(MeshPassTest, TranslucentMaterialsBindOncePerMaterialAndTheirFeatures) {
  // The depth listed third binds at slot 11 and a fifth feature has no slot. A second
  // material of the same shader set is a material of its own: its constants and
  // textures are bound for it.
  Material& glass = AddMaterial(3, 0, {0x1, 0x2, kFeatureDepth, 0x3, kFeatureDepth});
  Material& twin = AddMaterial(3);
  twin.material.shader_set = &glass.set;
  gfx::Texture tint;
  const uint8_t texel[4] = {10, 20, 30, 255};
  tint.Create(texel, gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm), 1, 1, 1, 1, 0);
  twin.material.pixel.textures[0] = &tint;
  Material& opaque = AddMaterial(1);
  Material& past = AddMaterial(5);
  AddNode(kTranslucentList, glass);
  AddNode(kTranslucentList, glass);
  AddNode(kTranslucentList, twin);
  AddNode(kTranslucentList, past);
  AddNode(kTranslucentList, opaque);
  TranslucentInputs in;
  in.lighting = &lighting;
  in.depth = &depth;
  in.gbuffer = &gbuffer[1];
  DrawTranslucentList(**Context(), in);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 4u) << "blend index 5 is past the table";
  const gpu::BoundState& first = *draws[0].state;
  EXPECT_EQ(first.blend, State(gfx::BlendAdditive()));
  EXPECT_EQ(first.depth_stencil_state, State(gfx::DepthTestLess()));
  EXPECT_EQ(first.shader_resources[1][11], Srv(depth));
  EXPECT_NE(first.shader_resources[1][13], Srv(depth));
  EXPECT_EQ(first.constant_buffers[1][2], Cb(glass.material.constants.buffer));
  EXPECT_EQ(first.shader_resources[1][0], Srv(albedo));
  EXPECT_EQ(draws[1].state->constant_buffers[1][2], Cb(glass.material.constants.buffer));
  EXPECT_EQ(draws[1].state->constant_buffers[0][1], Cb(objects[1].info.buffer)) << "objects still bind per node";
  EXPECT_EQ(draws[2].state->constant_buffers[1][2], Cb(twin.material.constants.buffer));
  EXPECT_EQ(draws[2].state->shader_resources[1][0], Srv(tint));
  const gpu::BoundState& last = *draws[3].state;
  EXPECT_EQ(last.blend, State(gfx::BlendOpaque()));
  EXPECT_EQ(last.depth_stencil_state, State(gfx::DepthWriteLess()));
  EXPECT_EQ(last.constant_buffers[1][2], Cb(opaque.material.constants.buffer));
  tint.Release();
}

// The material cache also keys on whether the item is instanced: the instanced table's
// program follows a plain item of the same material, and the plain one returns after it.
TEST_F(MeshPassTest, TranslucentCacheSwitchesProgramsBetweenInstancedAndPlainItems) {
  Material& glass = AddMaterial(2);
  gfx::StructuredBuffer instances;
  instances.Create(16, 4, gfx::kBufferDefault, 0, 0, nullptr);
  AddNode(kTranslucentList, glass);
  Object& many = AddNode(kTranslucentList, glass);
  many.item.instance_buffer = &instances;
  many.item.instance_count = 2;
  AddNode(kTranslucentList, glass);
  TranslucentInputs in;
  in.lighting = &lighting;
  in.depth = &depth;
  in.gbuffer = &gbuffer[1];
  DrawTranslucentList(**Context(), in);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  const auto vs = [](const gfx::GraphicsShader& pair) { return pair.vertex->shader->serial(); };
  ASSERT_NE(vs(glass.set.instanced[0]), vs(glass.set.rigid[0]));
  EXPECT_EQ(draws[0].state->shader[0], vs(glass.set.rigid[0]));
  EXPECT_EQ(draws[1].kind, gpu::CallKind::kDrawIndexedInstanced);
  EXPECT_EQ(draws[1].state->shader[0], vs(glass.set.instanced[0]));
  EXPECT_EQ(draws[2].state->shader[0], vs(glass.set.rigid[0]));
  instances.Release();
}

TEST_F(MeshPassTest, QuarterDepthDrawsSubsetNodesFromTheirMaterialNodesRecords) {
  Material& subset = AddMaterial(0);
  subset.set.mode[4] = 1;
  Material& other = AddMaterial(0);
  Object& a = AddNode(kDepthPrepassList, subset);
  Object& b = AddNode(kDepthPrepassList, other);
  Object& c = AddNode(kDepthPrepassList, subset);
  RenderBatchClusterNode primary;
  primary.draw_slot = 1;
  a.node.primary = &primary;  // c has no material-list node: its own slot
  c.node.draw_slot = 0;
  RenderBatchClusterNode* array[3] = {&a.node, &b.node, &c.node};
  GetMeshPassState().depth_prepass_array = {array, 3};
  std::vector<uint32_t> args(10, 0);
  args[0] = args[5] = 6;
  gfx::IndirectArgsBuffer draw_args;
  draw_args.Create(10, args.data());
  GetMeshPassState().occlusion.draw_args = &draw_args;
  GetMeshPassState().occlusion.occlusion_valid = 1;
  DrawQuarterDepthSubset(**Context(), lighting);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].kind, gpu::CallKind::kDrawIndexedInstancedIndirect);
  EXPECT_EQ(draws[0].byte_offset, 20u);
  EXPECT_EQ(draws[1].byte_offset, 0u);
  EXPECT_EQ(draws[0].state->depth_stencil_state, State(gfx::DepthWriteLess()));
  GetMeshPassState().occlusion = {};
  GetMeshPassState().depth_prepass_array = {};
  draw_args.Release();
}

}  // namespace
}  // namespace mirra
