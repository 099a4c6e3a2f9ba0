#include "renderer/mesh/mesh_draw_bodies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "renderer/support/renderer_fixture.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/skeletal_mesh.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
namespace gpu = host::gpu;

constexpr uint32_t kSampleMaterialSet = 0x6C1D2A4F;

enum class Body { kShadowTree, kShadowRange, kPrepass, kGBufferTree, kGBufferRange };

// One drawable node over the sample material's shader pairs: a rigid and a skinned
// geometry, a textured material with its own sampler, object and fade constants, and
// instance and argument buffers for the instanced paths.
class MeshDrawTest : public renderer_testing::RendererFixture {
 public:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    MakeScene();
  }

  // Every object of the node made afresh, nothing bound on either context.
  void MakeScene() {
    sample = gfxt::FindShaderSet(kSampleMaterialSet);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(sample->has_skinned() && sample->has_instanced());
    CopyPairs(set, *sample);
    for (uint32_t i = 0; i < 5; ++i) set.mode[i] = 0;
    set.flags = 0;

    const float rigid[4 * 8] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0,
                                0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    MakeGeometry(rigid_geometry, 0x0B, rigid, sizeof rigid, indices, sample->rigid);
    std::vector<uint8_t> skinned(4 * 128, 0);
    MakeGeometry(skinned_geometry, 0x60B, skinned.data(), static_cast<uint32_t>(skinned.size()), indices,
                 sample->skinned);

    const uint32_t rgba8 = gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm);
    const uint8_t texel[4] = {255, 255, 255, 255};
    texture.Create(texel, rgba8, 1, 1, 1, 1, 0);
    own_sampler = gfx::LookupRenderState(0, 1, 2, 0);
    ASSERT_NE(own_sampler, nullptr);
    material.shader_set = &set;
    material.vertex = {};
    material.pixel = {};
    material.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 1;
    material.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 2;
    material.pixel.textures[0] = &texture;
    material.pixel.samplers[0] = own_sampler;
    material.pixel.texture_mask = 1;
    material.pixel.sampler_mask = 1;
    material.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);

    info.data.extra = 1.0f;
    info.render_flags = 0;
    lod.data.fade = 1.0f;
    info.buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
    lod.buffer.Create(gfxt::kLodParametersId, 16, gfx::kBufferDefault);
    lighting.Create(0x1234, 512, gfx::kBufferDefault);
    view.constants.Upload(Context());
    camera.reversed_depth = 0;
    view.camera = &camera;

    palette.Create(2, qor::memory::GlobalAllocator());
    palette.current = 0;
    for (gfx::StructuredBuffer& b : instance_buffers) b.Create(16, 4, gfx::kBufferDefault, 0, 0, nullptr);
    std::vector<uint32_t> args(40, 0);
    args[5] = 6;  // record 1: six indices
    args[15] = 6;  // record 3
    packet_args.Create(40, args.data());
    draw_args.Create(40, args.data());

    item = {};
    item.geometry = &rigid_geometry;
    item.start_index = 0;
    item.index_count = 6;
    item.primitive = &info;
    item.material = &material;
    item.lod_parameters = &lod;
    packet = {};
    packet.item = &item;
    packet.distance = 5.0f;
    node = RenderBatchClusterNode{};
    node.packet = &packet;
    Submit();
    gfx::Gfx().immediate->ClearState();
    (*Context())->ExecuteContexts(nullptr, 0);  // forgets the cached bindings
  }

  static void CopyPairs(gfxt::ShaderSet& to, const gfxt::ShaderSet& from) {
    for (auto [t, f] : {std::pair{&to.rigid, &from.rigid}, std::pair{&to.skinned, &from.skinned},
                        std::pair{&to.instanced, &from.instanced}}) {
      t->Reset(f->size(), qor::memory::GlobalAllocator());
      for (uint32_t i = 0; i < f->size(); ++i) (*t)[i] = (*f)[i];
    }
  }

  void ReleaseResources() override {
    ReleaseScene();
    ReleaseMeshPasses();
    gfx::ReleaseInputLayouts();
  }

  void ReleaseScene() {
    rigid_geometry.vertex_buffers.Release();
    rigid_geometry.index_buffer.Release();
    skinned_geometry.vertex_buffers.Release();
    skinned_geometry.index_buffer.Release();
    texture.Release();
    material.constants.buffer.Release();
    info.buffer.Release();
    lod.buffer.Release();
    lighting.Release();
    view.constants.Release();
    palette.Release();
    for (gfx::StructuredBuffer& b : instance_buffers) b.Release();
    packet_args.Release();
    draw_args.Release();
  }

  void MakeGeometry(gfx::ShaderInputVertex& g, uint32_t format, const void* vertices, uint32_t size,
                    const uint16_t* indices, const qor::util::AllocatedArray<gfx::GraphicsShader>& pairs) {
    g.vertex_format = format;
    g.vertex_buffers.Reset(1, qor::memory::GlobalAllocator());
    g.vertex_buffers[0].Create(vertices, size, format, gfx::kBufferDefault, 0);
    g.index_buffer.Create(indices, 12, 0, gfx::kBufferDefault, 0);
    g.input_layouts[0] = gfx::GetInputLayout(pairs[0], g.vertex_buffers.data(), 1);
    g.input_layouts[1] = gfx::GetInputLayout(pairs[2], g.vertex_buffers.data(), 1);
  }

  void Draw(Body body, const gfx::GPUResource* args = nullptr, uint8_t occlusion_valid = 0) {
    RenderBatchClusterNode* nodes[1] = {&node};
    BatchTreeWalk walk;
    walk.first = &node;
    const BatchRangePart part{nodes, 1, 0};
    gfx::CommandContext& c = **Context();
    switch (body) {
      case Body::kShadowTree: DrawShadowBatchTree(c, view, walk); break;
      case Body::kShadowRange: DrawShadowBatchRange(c, view, part); break;
      case Body::kPrepass: {
        MeshOcclusionState o;
        o.draw_args = static_cast<const gfx::IndirectArgsBuffer*>(args);
        o.occlusion_valid = occlusion_valid;
        DrawDepthPrepassRange(c, view, part, o);
        break;
      }
      case Body::kGBufferTree: DrawGBufferBatchTree(c, view, lighting, walk, args); break;
      case Body::kGBufferRange: DrawGBufferBatchRange(c, view, lighting, part, args); break;
    }
  }

  std::vector<gpu::CapturedCall> Draws() {
    std::vector<gpu::CapturedCall> draws;
    for (gpu::CapturedCall& c : Submit()) {
      if (c.kind == gpu::CallKind::kDrawIndexed || c.kind == gpu::CallKind::kDrawIndexedInstanced ||
          c.kind == gpu::CallKind::kDrawIndexedInstancedIndirect) {
        draws.push_back(c);
      }
    }
    return draws;
  }

  static uint64_t Serial(const gfx::ResourceBase& r) { return r.resource != nullptr ? r.resource->serial() : 0; }
  static uint64_t Cb(const gfx::ConstantBuffer& b) { return b.buffer->serial(); }
  static uint64_t Srv(const gfx::GPUResource& r) { return r.shader_view->serial(); }
  static uint64_t Vs(const gfx::GraphicsShader& pair) { return pair.vertex->shader->serial(); }

  const gfxt::ShaderSet* sample = nullptr;
  gfxt::ShaderSet set;
  gfx::ShaderInputVertex rigid_geometry, skinned_geometry;
  gfx::Texture texture;
  gfx::SamplerHandle* own_sampler = nullptr;
  gfxt::Material material;
  gfxt::MeshRenderingInfo info;
  gfxt::TConstantBuffer<gfxt::LODParameters> lod;
  gfx::ConstantBuffer lighting;
  gfxt::CameraView camera;
  gfxt::SceneView view;
  gfxt::SkeletalBonePalette palette;
  gfx::StructuredBuffer instance_buffers[3];
  gfx::IndirectArgsBuffer packet_args, draw_args;
  gfxt::CallableRenderingObject item;
  gfxt::DrawPacket packet;
  RenderBatchClusterNode node;
};

// Which table and pair a draw used, its kind and offsets, and the states the node set.
struct Expect {
  const char* name;
  Body body;
  std::function<void(MeshDrawTest&)> change;
  int table;  // 0 rigid, 1 skinned, 2 instanced
  uint32_t variant;
  gpu::CallKind kind;
  std::function<void(MeshDrawTest&, const gpu::BoundState&, const gpu::CapturedCall&)> check;
  bool binding_gaps = false;  // the change leaves a reflected binding empty on purpose
  bool occlusion_args = false;  // the body gets the draw-argument buffer
};

TEST_F(MeshDrawTest, EachNodeRecordsTheDrawItsPacketItemAndMaterialAsk) {
  using K = gpu::CallKind;
  auto none = [](MeshDrawTest&, const gpu::BoundState&, const gpu::CapturedCall&) {};
  const Expect rows[] = {
      {"shadow plain", Body::kShadowTree, [](MeshDrawTest&) {}, 0, kVariantDepthOnly, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall& c) {
         EXPECT_EQ(c.args[0], 6u);
         EXPECT_EQ(s.depth_stencil_state, gfx::DepthWriteLess()->get()->serial());
         EXPECT_EQ(s.stencil_ref, 0u);
         EXPECT_EQ(s.blend, gfx::BlendOpaque()->get()->serial());
         EXPECT_EQ(s.rasterizer, gfx::RasterCullBackBias()->get()->serial());
         EXPECT_EQ(s.constant_buffers[0][0], t.Cb(t.view.constants.buffer()));
         EXPECT_EQ(s.constant_buffers[1][0], t.Cb(t.view.constants.buffer()));
         EXPECT_EQ(s.constant_buffers[0][1], t.Cb(t.info.buffer));
         EXPECT_EQ(s.shader_resources[1][0], 0u);  // depth only: no material textures
         EXPECT_EQ(s.constant_buffers[1][2], 0u);
       }},
      {"shadow range, reversed, two-sided", Body::kShadowRange,
       [](MeshDrawTest& t) {
         t.camera.reversed_depth = 1;
         t.set.flags = kDescriptorTwoSided;
       },
       0, kVariantDepthOnly, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.depth_stencil_state, gfx::DepthWriteGreater()->get()->serial());
         EXPECT_EQ(s.rasterizer, gfx::RasterCullNoneBias()->get()->serial());
       }},
      {"object fade 0.999", Body::kShadowTree, [](MeshDrawTest& t) { t.info.data.extra = 0.999f; }, 0,
       kVariantDepthOnlyFading, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.constant_buffers[1][1], t.Cb(t.info.buffer));
         EXPECT_EQ(s.constant_buffers[1][2], t.Cb(t.lod.buffer));
       }},
      {"level-of-detail fade 0.999", Body::kPrepass, [](MeshDrawTest& t) { t.lod.data.fade = 0.999f; }, 0,
       kVariantDepthOnlyFading, K::kDrawIndexed, none},
      {"depth pass binds material resources with bilinear samplers", Body::kPrepass,
       [](MeshDrawTest& t) {
         t.set.flags = kDescriptorDepthBindsMaterial;
         t.lod.data.fade = 0.5f;
       },
       0, kVariantDepthOnlyFading, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.shader_resources[1][0], t.Srv(t.texture));
         EXPECT_EQ(s.samplers[1][0], gfx::LookupRenderState(1, 1, 2, 0)->get()->serial());
         EXPECT_EQ(s.constant_buffers[1][2], t.Cb(t.lod.buffer));  // the fade block wins slot 2
       }},
      {"sampler address bytes above 2 are mirror", Body::kShadowTree,
       [](MeshDrawTest& t) {
         static gfx::SamplerHandle odd;
         odd.address_u = 9;
         odd.address_v = 0;
         odd.address_w = 200;
         t.material.pixel.samplers[0] = &odd;
         t.set.flags = kDescriptorDepthBindsMaterial;
       },
       0, kVariantDepthOnly, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.samplers[1][0], gfx::LookupRenderState(1, 2, 0, 2)->get()->serial());
       }},
      {"G-buffer plain", Body::kGBufferTree, [](MeshDrawTest&) {}, 0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.depth_stencil_state, GBufferDepthState(false, false)->get()->serial());
         EXPECT_EQ(s.stencil_ref, 0u);
         EXPECT_EQ(s.rasterizer, gfx::RasterCullBack()->get()->serial());
         EXPECT_EQ(s.constant_buffers[0][4], t.Cb(t.lighting));
         EXPECT_EQ(s.constant_buffers[1][4], t.Cb(t.lighting));
         EXPECT_EQ(s.constant_buffers[1][0], t.Cb(t.view.constants.buffer()));
         EXPECT_EQ(s.constant_buffers[1][2], t.Cb(t.material.constants.buffer));
         EXPECT_EQ(s.shader_resources[1][0], t.Srv(t.texture));
         EXPECT_EQ(s.samplers[1][0], t.own_sampler->get()->serial());
       }},
      {"stencil flag with mode 2", Body::kGBufferRange,
       [](MeshDrawTest& t) {
         t.info.render_flags = kRenderFlagStencil;
         t.set.mode[2] = 2;
       },
       0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) { EXPECT_EQ(s.stencil_ref, 80u); }},
      {"mode 8 keeps bits 5-7 clear", Body::kGBufferRange,
       [](MeshDrawTest& t) {
         t.info.render_flags = kRenderFlagStencil;
         t.set.mode[2] = 8;
       },
       0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) { EXPECT_EQ(s.stencil_ref, 16u); }},
      {"alpha-tested two-sided reversed", Body::kGBufferTree,
       [](MeshDrawTest& t) {
         t.set.mode[1] = 1;
         t.set.flags = kDescriptorTwoSided;
         t.camera.reversed_depth = 1;
       },
       0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.depth_stencil_state, GBufferEqualState(true)->get()->serial());
         EXPECT_EQ(s.rasterizer, gfx::RasterCullNone()->get()->serial());
       }},
      {"fading G-buffer draws test equal", Body::kGBufferTree, [](MeshDrawTest& t) { t.info.data.extra = 0.5f; }, 0,
       kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.depth_stencil_state, GBufferEqualState(false)->get()->serial());
         EXPECT_EQ(s.constant_buffers[1][1], t.Cb(t.info.buffer));
       }},
      {"reversed G-buffer depth", Body::kGBufferTree, [](MeshDrawTest& t) { t.camera.reversed_depth = 1; }, 0,
       kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.depth_stencil_state, GBufferDepthState(false, true)->get()->serial());
       }},
      {"GPU-instanced second arguments", Body::kShadowTree,
       [](MeshDrawTest& t) {
         t.item.instance_buffer = &t.instance_buffers[0];
         t.item.instance_count = 3;
         t.packet.instanced = 1;
         t.packet.second_pass = 1;
         t.packet.instance_buffer = &t.instance_buffers[1];
         t.packet.indirect_args = &t.packet_args;
       },
       2, kVariantDepthOnlyFading, K::kDrawIndexedInstancedIndirect,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall& c) {
         EXPECT_EQ(c.byte_offset, 20u);
         EXPECT_EQ(c.source, Serial(t.packet_args));
         EXPECT_EQ(c.args[0], 6u);
         EXPECT_EQ(s.shader_resources[0][6], t.Srv(t.instance_buffers[1]));
       }},
      {"GPU-instanced G-buffer", Body::kGBufferTree,
       [](MeshDrawTest& t) {
         t.item.instance_buffer = &t.instance_buffers[0];
         t.item.instance_count = 3;
         t.packet.instanced = 1;
         t.packet.instance_buffer = &t.instance_buffers[1];
         t.packet.indirect_args = &t.packet_args;
       },
       2, kVariantGBuffer, K::kDrawIndexedInstancedIndirect,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall& c) {
         EXPECT_EQ(c.byte_offset, 0u);
         EXPECT_EQ(s.depth_stencil_state, GBufferEqualState(false)->get()->serial());
       }},
      {"item instances", Body::kPrepass,
       [](MeshDrawTest& t) {
         t.item.instance_buffer = &t.instance_buffers[2];
         t.item.instance_count = 3;
       },
       2, kVariantDepthOnly, K::kDrawIndexedInstanced,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall& c) {
         EXPECT_EQ(c.args[0], 6u);
         EXPECT_EQ(c.args[1], 3u);
         EXPECT_EQ(s.shader_resources[0][6], t.Srv(t.instance_buffers[2]));
       }},
      {"skinned geometry without a palette", Body::kShadowTree,
       [](MeshDrawTest& t) { t.item.geometry = &t.skinned_geometry; }, 0, kVariantDepthOnly, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.shader_resources[0][4], 0u);
       }},
      {"skinned depth", Body::kShadowTree,
       [](MeshDrawTest& t) {
         t.item.geometry = &t.skinned_geometry;
         t.item.palette = &t.palette;
         t.palette.current = 1;
       },
       1, kVariantDepthOnly, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.shader_resources[0][4], t.Srv(t.palette.buffers[1]));
         EXPECT_EQ(s.shader_resources[0][5], 0u);
       }},
      {"skinned G-buffer binds the previous bones too", Body::kGBufferTree,
       [](MeshDrawTest& t) {
         t.item.geometry = &t.skinned_geometry;
         t.item.palette = &t.palette;
       },
       1, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest& t, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.shader_resources[0][4], t.Srv(t.palette.buffers[0]));
         EXPECT_EQ(s.shader_resources[0][5], t.Srv(t.palette.buffers[1]));
       }},
      {"negative slot bytes bind no constants", Body::kGBufferTree,
       [](MeshDrawTest& t) {
         t.material.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 0x80;
         t.material.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 0xFF;
       },
       0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.constant_buffers[0][1], 0u);
         EXPECT_EQ(s.constant_buffers[1][2], 0u);
       },
       true},
      {"texture masks of 0 or only bits 16-31 bind nothing", Body::kGBufferTree,
       [](MeshDrawTest& t) {
         t.material.pixel.texture_mask = 0xFFFF0000u;
         t.material.pixel.sampler_mask = 0xFFFFFFFFu;
         t.material.vertex.sampler_mask = 1;
         t.material.vertex.samplers[0] = t.own_sampler;
       },
       0, kVariantGBuffer, K::kDrawIndexed,
       [](MeshDrawTest&, const gpu::BoundState& s, const gpu::CapturedCall&) {
         EXPECT_EQ(s.shader_resources[1][0], 0u);
         EXPECT_EQ(s.samplers[1][0], 0u);
         EXPECT_EQ(s.samplers[0][0], 0u);
       },
       true},
      {"occlusion-driven G-buffer draw", Body::kGBufferRange, [](MeshDrawTest& t) { t.node.draw_slot = 3; }, 0,
       kVariantGBuffer, K::kDrawIndexedInstancedIndirect,
       [](MeshDrawTest& t, const gpu::BoundState&, const gpu::CapturedCall& c) {
         EXPECT_EQ(c.byte_offset, 60u);
         EXPECT_EQ(c.source, Serial(t.draw_args));
       },
       false, true},
      {"out-of-buffer slots draw plainly", Body::kGBufferTree, [](MeshDrawTest& t) { t.node.draw_slot = 1000; }, 0,
       kVariantGBuffer, K::kDrawIndexed, none, false, true},
      {"unassigned slots draw plainly", Body::kGBufferTree, [](MeshDrawTest&) {}, 0, kVariantGBuffer,
       K::kDrawIndexed, none, false, true},
  };
  for (const Expect& row : rows) {
    SCOPED_TRACE(row.name);
    ReleaseScene();
    MakeScene();
    row.change(*this);
    Draw(row.body, row.occlusion_args ? &draw_args : nullptr);
    const std::vector<gpu::CapturedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const gpu::CapturedCall& c = draws[0];
    EXPECT_EQ(c.kind, row.kind);
    EXPECT_FALSE(c.dropped);
    const auto& table = row.table == 0 ? set.rigid : (row.table == 1 ? set.skinned : set.instanced);
    EXPECT_EQ(c.state->shader[0], Vs(table[row.variant]));
    EXPECT_NE(c.state->input_layout, 0u);
    row.check(*this, *c.state, c);
    if (row.binding_gaps) gpu::testing::ClearDiagnostics();
    for (const gpu::Diagnostic& d : gpu::testing::Diagnostics()) ADD_FAILURE() << d.message;
    gpu::testing::ClearDiagnostics();
  }
}

TEST_F(MeshDrawTest, PrePassReadsThePrimaryNodesSlotWhileOcclusionIsValid) {
  RenderBatchClusterNode primary;
  primary.packet = &packet;
  primary.draw_slot = 1;
  node.primary = &primary;
  node.draw_slot = 3;
  Draw(Body::kPrepass, &draw_args, 1);
  Draw(Body::kPrepass, &draw_args, 0);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].kind, gpu::CallKind::kDrawIndexedInstancedIndirect);
  EXPECT_EQ(draws[0].byte_offset, 20u);
  EXPECT_EQ(draws[1].kind, gpu::CallKind::kDrawIndexed);
}

TEST_F(MeshDrawTest, EmptyPartsAndTreesRecordOnlyTheSetUp) {
  gfx::CommandContext& c = **Context();
  RenderBatchClusterNode* nodes[1] = {&node};
  DrawShadowBatchRange(c, view, {nodes, 1, 1});
  DrawDepthPrepassRange(c, view, {nodes, 0, 0}, {});
  DrawGBufferBatchRange(c, view, lighting, {nodes, 1, 1}, nullptr);
  DrawShadowBatchTree(c, view, {});
  DrawGBufferBatchTree(c, view, lighting, {}, nullptr);
  const std::vector<gpu::CapturedCall> calls = Submit();
  for (const gpu::CapturedCall& call : calls) {
    EXPECT_NE(call.kind, gpu::CallKind::kDrawIndexed);
    EXPECT_NE(call.kind, gpu::CallKind::kDrawIndexedInstanced);
    EXPECT_NE(call.kind, gpu::CallKind::kDrawIndexedInstancedIndirect);
  }
  // What the set-up bound stays for the next draw.
  c.SetGraphicsShader(set.rigid[kVariantGBuffer]);
  c.SetPrimitiveTopology(0);
  c.SetIndexBuffer(rigid_geometry.index_buffer);
  c.DrawIndexed(0, 3);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].state->constant_buffers[1][4], Cb(lighting));
  EXPECT_EQ(draws[0].state->blend, gfx::BlendOpaque()->get()->serial());
  gpu::testing::ClearDiagnostics();  // the bare draw lacks the material's bindings
}

// Nodes of one material and geometry in a row share their state; a fading node's fade
// blocks do not stay in the material's slot for the next node.
TEST_F(MeshDrawTest, RunsOfOneMaterialShareTheirStateAndFadesDoNotLeak) {
  gfxt::CallableRenderingObject items[4] = {item, item, item, item};
  gfxt::TConstantBuffer<gfxt::LODParameters> fading_lod;
  fading_lod.buffer.Create(gfxt::kLodParametersId, 16, gfx::kBufferDefault);
  fading_lod.data.fade = 0.5f;
  items[1].lod_parameters = &fading_lod;
  gfxt::DrawPacket packets[4];
  RenderBatchClusterNode nodes[4];
  RenderBatchClusterNode* pointers[4];
  for (int i = 0; i < 4; ++i) {
    items[i].start_index = static_cast<uint32_t>(i % 2) * 3;
    items[i].index_count = 3;
    packets[i] = packet;
    packets[i].item = &items[i];
    nodes[i].packet = &packets[i];
    pointers[i] = &nodes[i];
  }
  DrawGBufferBatchRange(**Context(), view, lighting, {pointers, 4, 0}, nullptr);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[i].args[1], static_cast<uint32_t>(i % 2) * 3);
    EXPECT_EQ(draws[i].state->shader_resources[1][0], Srv(texture));
    EXPECT_EQ(draws[i].state->constant_buffers[1][2], i == 1 ? Cb(fading_lod.buffer) : Cb(material.constants.buffer));
  }
  fading_lod.buffer.Release();
}

// Neighbours that differ in sidedness, stencil, fade or skinning each draw with their
// own pair and states, however the run before them left the context.
TEST_F(MeshDrawTest, NeighboursWithOtherStatesDrawWithTheirOwn) {
  gfxt::ShaderSet two_sided_set;
  CopyPairs(two_sided_set, set);
  for (uint32_t i = 0; i < 5; ++i) two_sided_set.mode[i] = set.mode[i];
  two_sided_set.flags = kDescriptorTwoSided;
  gfxt::Material two_sided;
  two_sided.shader_set = &two_sided_set;
  two_sided.vertex = material.vertex;
  two_sided.pixel = material.pixel;
  two_sided.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);
  gfxt::MeshRenderingInfo stencil_info;
  stencil_info.data.extra = 1.0f;
  stencil_info.render_flags = kRenderFlagStencil;
  stencil_info.buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
  gfxt::TConstantBuffer<gfxt::LODParameters> fading_lod;
  fading_lod.buffer.Create(gfxt::kLodParametersId, 16, gfx::kBufferDefault);
  fading_lod.data.fade = 0.5f;

  enum Kind { kPlain, kStencil, kTwoSided, kSkinned, kFading };
  struct Row {
    Kind kind;
    bool two_sided, equal, skinned;
    uint32_t stencil;
  };
  const Row rows[] = {{kPlain, false, false, false, 0},  {kStencil, false, false, false, 16},
                      {kPlain, false, false, false, 0},  {kTwoSided, true, false, false, 0},
                      {kTwoSided, true, false, false, 0}, {kSkinned, false, false, true, 0},
                      {kPlain, false, false, false, 0},  {kFading, false, true, false, 0},
                      {kTwoSided, true, false, false, 0}, {kStencil, false, false, false, 16}};
  constexpr uint32_t kCount = sizeof rows / sizeof rows[0];
  gfxt::CallableRenderingObject items[kCount];
  gfxt::DrawPacket packets[kCount];
  RenderBatchClusterNode nodes[kCount];
  RenderBatchClusterNode* pointers[kCount];
  for (uint32_t i = 0; i < kCount; ++i) {
    items[i] = item;
    if (rows[i].kind == kStencil) items[i].primitive = &stencil_info;
    if (rows[i].kind == kTwoSided) items[i].material = &two_sided;
    if (rows[i].kind == kFading) items[i].lod_parameters = &fading_lod;
    if (rows[i].kind == kSkinned) {
      items[i].geometry = &skinned_geometry;
      items[i].palette = &palette;
    }
    packets[i] = packet;
    packets[i].item = &items[i];
    nodes[i].packet = &packets[i];
    pointers[i] = &nodes[i];
  }
  DrawGBufferBatchRange(**Context(), view, lighting, {pointers, kCount, 0}, nullptr);
  const std::vector<gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    const gpu::BoundState& s = *draws[i].state;
    EXPECT_EQ(s.shader[0], Vs((r.skinned ? set.skinned : set.rigid)[kVariantGBuffer]));
    EXPECT_EQ(s.rasterizer, (r.two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack())->get()->serial());
    EXPECT_EQ(s.depth_stencil_state,
              (r.equal ? GBufferEqualState(r.two_sided) : GBufferDepthState(r.two_sided, false))->get()->serial());
    EXPECT_EQ(s.stencil_ref, r.stencil);
  }
  two_sided.constants.buffer.Release();
  stencil_info.buffer.Release();
  fading_lod.buffer.Release();
}

class MeshDrawAmdTest : public MeshDrawTest {
 protected:
  void ConfigureAdapters() override {
    gpu::AdapterConfig amd;
    amd.vendor_id = 0x1002;
    gpu::testing::SetAdapters({amd});
  }
};

TEST_F(MeshDrawAmdTest, PrePassSkipsFarPlainNodesWithValidOcclusion) {
  ASSERT_TRUE(gfx::IsAmdAdapter());
  struct Case {
    float distance;
    uint8_t occlusion_valid;
    uint32_t blend;
    float fade;
    size_t draws;
  };
  const Case cases[] = {
      {30.0f, 1, 0, 1.0f, 1}, {30.5f, 1, 0, 1.0f, 0}, {30.5f, 0, 0, 1.0f, 1},
      {30.5f, 1, 1, 1.0f, 1}, {30.5f, 1, 0, 0.5f, 1},
  };
  for (const Case& c : cases) {
    packet.distance = c.distance;
    set.mode[1] = c.blend;
    lod.data.fade = c.fade;
    Draw(Body::kPrepass, &draw_args, c.occlusion_valid);
    EXPECT_EQ(Draws().size(), c.draws) << c.distance << " valid " << int{c.occlusion_valid} << " blend " << c.blend
                                       << " fade " << c.fade;
    Draw(Body::kGBufferTree);  // no other body tests the adapter
    EXPECT_EQ(Draws().size(), 1u);
  }
}

}  // namespace
}  // namespace mirra
