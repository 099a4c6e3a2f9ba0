#include "renderer/passes/mesh_passes.h"

#include <cstring>

#include "graphics_device/handle_slots.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_draw_bodies.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/skeletal_mesh.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
using Node = RenderBatchClusterNode;

constexpr uint32_t kDecalDepthSlot = 15;
constexpr uint32_t kFeatureSamplerSlot = 10;
constexpr uint8_t kDecalStencil = 16;
constexpr uint32_t kSeparateDepthStencilByte = 140;
constexpr uint32_t kDecalPair = 0, kBlendedPair = 0, kSeparateDepthPair = 2, kQuarterDepthPair = 5;

// What one node's draw needs, found once per node.
struct NodeTerms {
  const gfxt::DrawPacket* packet;
  const gfxt::CallableRenderingObject* item;
  const MaterialDescriptor* d;
  const gfxt::MeshRenderingInfo* info;
  const gfx::ShaderInputVertex* geometry;
  const gfxt::Material* material;
  bool instanced, fading, skinned, two_sided;
};

bool TermsOf(const Node& node, NodeTerms& t) {
  const gfxt::DrawPacket* p = node.packet;
  if (p == nullptr || p->item == nullptr) return false;
  t.packet = p;
  t.item = p->item;
  t.d = DescriptorOf(*p);
  t.info = t.item->primitive;
  t.geometry = t.item->geometry;
  t.material = t.item->material;
  if (t.d == nullptr || t.info == nullptr || t.geometry == nullptr) return false;
  t.instanced = t.item->instance_buffer != nullptr && t.item->instance_count != 0;
  t.fading = (t.item->lod_parameters != nullptr && t.item->lod_parameters->data.fade < 1.0f) ||
             t.info->data.extra != 1.0f;
  t.skinned = (t.geometry->vertex_format & gfxt::kVertexBlendWeight) != 0 && t.item->palette != nullptr;
  t.two_sided = (t.d->flags & kDescriptorTwoSided) != 0;
  return true;
}

// The pair at `slot` of the node's table; null when the set lacks it.
const gfx::GraphicsShader* PairOf(const NodeTerms& t, uint32_t slot, bool allow_instanced) {
  const auto& table = allow_instanced && t.instanced ? t.d->instanced : (t.skinned ? t.d->skinned : t.d->rigid);
  if (slot >= table.size() || table[slot].vertex == nullptr) return nullptr;
  return &table[slot];
}

bool SlotUsable(uint8_t slot) { return static_cast<int8_t>(slot) >= 0 && slot < gfx::CommandContext::kConstantSlots; }

// The material's constants and textures; `bilinear` swaps its pixel samplers for the
// separate-depth pass's table.
void BindMaterial(gfx::CommandContext& c, const gfxt::Material& m, bool bilinear) {
  const uint8_t vs = m.vertex.constant_slots[gfxt::Material::kMaterialSlot];
  const uint8_t ps = m.pixel.constant_slots[gfxt::Material::kMaterialSlot];
  if (SlotUsable(vs)) c.SetVSConstantBuffers(vs, m.constants.buffer);
  if (SlotUsable(ps)) c.SetPSConstantBuffers(ps, m.constants.buffer);
  BindMaterialVertexResources(m, c);
  if (bilinear) {
    BindMaterialPixelResourcesBilinear(m, c);
  } else {
    BindMaterialPixelResources(m, c);
  }
}

bool BindGeometry(gfx::CommandContext& c, const gfx::ShaderInputVertex& g, bool depth_only) {
  const gfx::InputLayoutRecord* layout =
      depth_only && g.input_layouts[1] != nullptr ? g.input_layouts[1] : g.input_layouts[0];
  if (layout == nullptr) return false;
  c.SetPrimitiveTopology(g.primitive_kind);
  c.SetInputLayout(layout);
  gfx::BindInputLayoutStreams(c, *layout, g.vertex_buffers.data());
  c.SetIndexBuffer(g.index_buffer);
  return true;
}

void BindObject(gfx::CommandContext& c, const NodeTerms& t) {
  const uint8_t vs = t.material->vertex.constant_slots[gfxt::Material::kPrimitiveSlot];
  const uint8_t ps = t.material->pixel.constant_slots[gfxt::Material::kPrimitiveSlot];
  if (SlotUsable(vs)) c.SetVSConstantBuffers(vs, t.info->buffer);
  if (SlotUsable(ps)) c.SetPSConstantBuffers(ps, t.info->buffer);
}

void BindFade(gfx::CommandContext& c, const NodeTerms& t) {
  c.SetPSConstantBuffers(kFadeObjectSlot, t.info->buffer);
  if (t.item->lod_parameters != nullptr) c.SetPSConstantBuffers(kFadeParametersSlot, t.item->lod_parameters->buffer);
}

void BindBones(gfx::CommandContext& c, const NodeTerms& t, bool previous) {
  const uint32_t current = t.item->palette->current & 1;
  c.SetVSShaderResources(kBoneSlot, t.item->palette->buffers[current]);
  if (previous) c.SetVSShaderResources(kPreviousBoneSlot, t.item->palette->buffers[current ^ 1]);
}

// Instance buffers at vertex slots 6-8: the packet's for a GPU-instanced packet, else the
// item's; `count` of them.
void BindInstances(gfx::CommandContext& c, const NodeTerms& t, uint32_t count) {
  const gfx::GPUResource* buffers[3];
  if (t.packet->instanced != 0) {
    buffers[0] = t.packet->instance_buffer;
    buffers[1] = t.packet->instance_work_buffer;
    buffers[2] = t.packet->lod_count_buffer;
  } else {
    buffers[0] = static_cast<const gfx::GPUResource*>(t.item->instance_buffer);
    buffers[1] = static_cast<const gfx::GPUResource*>(t.item->extra_buffers[0]);
    buffers[2] = static_cast<const gfx::GPUResource*>(t.item->extra_buffers[1]);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (buffers[i] != nullptr) c.SetVSShaderResources(kInstanceSlot + i, *buffers[i]);
  }
}

// Binds the feature textures of the material's first four feature ids; answers whether
// the material lists any.
template <class Texture>
bool BindFeatures(gfx::CommandContext& c, const MaterialDescriptor& d, Texture texture_for) {
  const uint32_t n = d.values.size();
  for (uint32_t i = 0; i < n && i < kFeatureSlots; ++i) {
    if (const gfx::GPUResource* r = texture_for(d.values[i])) c.SetPSShaderResources(kFeatureSlotBase + i, *r);
  }
  if (n != 0) c.SetPSSamplers(kFeatureSamplerSlot, &gfx::SamplerPointClamp);
  return n != 0;
}

// The occlusion test's record of `slot_node` while this frame's results are valid, else
// a plain draw.
void DrawOccluded(gfx::CommandContext& c, const NodeTerms& t, const Node& slot_node) {
  const MeshOcclusionState& o = GetMeshPassState().occlusion;
  if (o.occlusion_valid != 0 && o.draw_args != nullptr && slot_node.draw_slot != kNoDrawSlot) {
    const uint64_t offset = uint64_t{slot_node.draw_slot} * kIndirectRecordBytes;
    if (offset + kIndirectRecordBytes <= o.draw_args->byte_size) {
      c.DrawIndexedInstancedIndirect(*o.draw_args, static_cast<uint32_t>(offset));
      return;
    }
  }
  c.DrawIndexed(t.item->start_index, t.item->index_count);
}

// Separate-depth and caster draws: GPU-instanced packets from their argument buffer
// (second record when `second_pass`), other instanced items directly, the rest plainly.
void DrawDepthItem(gfx::CommandContext& c, const NodeTerms& t) {
  if (t.instanced && t.packet->instanced != 0) {
    if (t.packet->indirect_args != nullptr) {
      c.DrawIndexedInstancedIndirect(*t.packet->indirect_args, t.packet->second_pass != 0 ? kIndirectRecordBytes : 0);
    }
  } else if (t.instanced) {
    c.DrawIndexedInstanced(t.item->index_count, t.item->instance_count, t.item->start_index);
  } else {
    c.DrawIndexed(t.item->start_index, t.item->index_count);
  }
}

bool MainReversed() {
  const gfxt::SceneView& v = Renderer().view;
  return v.camera != nullptr && v.camera->reversed_depth != 0;
}

void BindMainView(gfx::CommandContext& c) {
  const gfx::ConstantBuffer& view = Renderer().view.constants.buffer();
  c.SetVSConstantBuffers(kViewConstantsSlot, view);
  c.SetPSConstantBuffers(kViewConstantsSlot, view);
}

void BindLighting(gfx::CommandContext& c, const gfx::ConstantBuffer& lighting) {
  c.SetVSConstantBuffers(kLightingConstantsSlot, lighting);
  c.SetPSConstantBuffers(kLightingConstantsSlot, lighting);
}

template <class Visit>
void WalkList(uint32_t list, Visit&& visit) {
  WalkBatchTree(GetMeshPassState().lists[list].root.first_child, [&](Node* n) {
    NodeTerms t;
    if (TermsOf(*n, t)) visit(*n, t);
  });
}

// The translucent pass's blend and depth state of a blend index (0-4).
struct BlendDepth {
  const gfx::BlendStateSlot* blend;
  const gfx::DepthStencilStateSlot* depth;
};

BlendDepth TranslucentState(uint32_t blend_index, bool reversed) {
  const bool writes = blend_index <= 1;
  const gfx::DepthStencilStateSlot* depth =
      writes ? (reversed ? gfx::DepthWriteGreater() : gfx::DepthWriteLess())
             : (reversed ? gfx::DepthTestGreater() : gfx::DepthTestLess());
  const gfx::BlendStateSlot* blend = blend_index <= 1   ? gfx::BlendOpaque()
                                     : blend_index == 2 ? gfx::BlendAlpha()
                                     : blend_index == 3 ? gfx::BlendAdditive()
                                                        : TranslucentMultiplyBlendState();
  return {blend, depth};
}

}  // namespace

void DrawDecalLayers(gfx::CommandContext& c, gfx::ColorBuffer* const gbuffer[3], const gfx::GPUResource& depth) {
  const RendererState& r = Renderer();
  SceneTargets& targets = GetSceneTargets();
  const bool reversed = MainReversed();
  bool drawn = false;
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
    if (GetMeshPassState().lists[kLayerLists + layer].total_count == 0) continue;
    gfx::ColorBuffer* bound[3];
    uint32_t n = 0;
    switch (layer) {
      case 0: bound[n++] = gbuffer[1]; break;
      case 1: bound[n++] = gbuffer[0]; break;
      case 2: bound[n++] = gbuffer[0], bound[n++] = gbuffer[1], bound[n++] = gbuffer[2]; break;
      default: bound[n++] = gbuffer[1], bound[n++] = gbuffer[2]; break;
    }
    c.SetRenderTargets(bound, n, &targets.scene_depth);
    SetViewportAndScissor(c, static_cast<uint32_t>(r.view.scaled_size[0]), static_cast<uint32_t>(r.view.scaled_size[1]));
    c.SetPSShaderResources(kDecalDepthSlot, depth);
    c.SetPSSamplers(kFeatureSamplerSlot, &gfx::SamplerPointClamp);
    BindMainView(c);
    c.SetRasterizerState(gfx::RasterCullFront());
    c.SetDepthStencilState(DecalDepthState(reversed), kDecalStencil);
    drawn = true;
    WalkList(kLayerLists + layer, [&](const Node&, const NodeTerms& t) {
      const uint32_t blend = DescriptorBlendIndex(*t.d);
      if (blend > kMaxBlendIndex) return;  // no state of the table for it
      if (kDecalPair >= t.d->rigid.size() || t.d->rigid[kDecalPair].vertex == nullptr) return;
      c.SetGraphicsShader(t.d->rigid[kDecalPair]);
      BindMaterial(c, *t.material, false);
      if (!BindGeometry(c, *t.geometry, false)) return;
      c.SetVSConstantBuffers(1, t.info->buffer);
      c.SetPSConstantBuffers(1, t.info->buffer);
      c.SetBlendState(DecalBlendState(blend));
      c.DrawIndexed(t.item->start_index, t.item->index_count);
    });
  }
  if (!drawn) return;
  c.UnbindPSResources(kDecalDepthSlot, 1);
  c.SetRasterizerState(gfx::RasterCullBack());
}

void DrawBlendedGBufferList(gfx::CommandContext& c, const gfx::ConstantBuffer& lighting,
                            const gfx::GPUResource& depth) {
  const bool reversed = MainReversed();
  BindLighting(c, lighting);
  BindMainView(c);
  c.SetBlendState(BlendedGBufferBlendState());
  WalkList(kBlendedGBufferList, [&](const Node& node, const NodeTerms& t) {
    const gfx::GraphicsShader* pair = PairOf(t, t.fading ? kBlendedPair + 1 : kBlendedPair, false);
    if (pair == nullptr) return;
    c.SetGraphicsShader(*pair);
    c.SetRasterizerState(t.two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack());
    BindMaterial(c, *t.material, false);
    BindFeatures(c, *t.d, [&](uint32_t id) { return id == kFeatureDepth ? &depth : nullptr; });
    if (!BindGeometry(c, *t.geometry, false)) return;
    BindObject(c, t);
    if (t.fading) BindFade(c, t);
    if (t.skinned) BindBones(c, t, true);
    c.SetDepthStencilState(ObjectDepthState(t.two_sided, reversed), (t.info->render_flags & kRenderFlagStencil) * 8u);
    DrawOccluded(c, t, node);
  });
}

void DrawSeparateDepthList(gfx::CommandContext& c) {
  const bool reversed = MainReversed();
  BindMainView(c);
  c.SetBlendState(gfx::BlendOpaque());
  WalkList(kSeparateDepthList, [&](const Node&, const NodeTerms& t) {
    const bool fade = t.instanced && t.packet->instanced != 0 ? t.packet->second_pass != 0 : t.fading;
    const gfx::GraphicsShader* pair = PairOf(t, fade ? kSeparateDepthPair + 1 : kSeparateDepthPair, true);
    if (pair == nullptr) return;
    c.SetGraphicsShader(*pair);
    c.SetRasterizerState(t.two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack());
    if ((t.d->flags & kDescriptorDepthBindsMaterial) != 0) BindMaterial(c, *t.material, true);
    if (!BindGeometry(c, *t.geometry, true)) return;
    BindObject(c, t);
    if (fade) BindFade(c, t);
    if (t.skinned) BindBones(c, t, false);
    if (t.instanced) BindInstances(c, t, 3);
    uint8_t stencil;
    std::memcpy(&stencil, reinterpret_cast<const uint8_t*>(&t.info->data) + kSeparateDepthStencilByte, 1);
    c.SetDepthStencilState(ObjectDepthState(t.two_sided, reversed), stencil);
    DrawDepthItem(c, t);
  });
}

void DrawTranslucentList(gfx::CommandContext& c, const TranslucentInputs& in) {
  const bool reversed = MainReversed();
  const ClusteredShading& clusters = GetClusteredShading();
  const gfx::GPUResource* cluster_buffers[3] = {&clusters.lights, &clusters.block_mask, &clusters.light_mask};
  BindMainView(c);
  if (in.lighting != nullptr) BindLighting(c, *in.lighting);
  const auto vs = [&](uint32_t slot, const gfx::GPUResource* r) {
    if (r != nullptr) c.SetVSShaderResources(slot, *r);
  };
  const auto ps = [&](uint32_t slot, const gfx::GPUResource* r) {
    if (r != nullptr) c.SetPSShaderResources(slot, *r);
  };
  vs(9, in.shadow_map);
  vs(10, in.fog_volume);
  vs(11, in.atmosphere);
  ps(15, in.shadow_map);
  ps(13, in.fog_volume);
  ps(14, in.atmosphere);
  for (uint32_t i = 0; i < 3; ++i) {
    vs(12 + i, cluster_buffers[i]);
    ps(16 + i, cluster_buffers[i]);
  }
  c.SetVSSamplers(14, gfx::SamplerBilinearClamp());
  c.SetVSSamplers(15, gfx::SamplerShadowBilinear());
  c.SetPSSamplers(14, gfx::SamplerBilinearClamp());
  c.SetPSSamplers(15, gfx::SamplerShadowBilinear());
  const gfx::GPUResource* colour_copy = &GetSceneTargets().scene_colour_copy;
  // The cache is keyed on the item's material (its textures, samplers and constants), not
  // on the shader set materials share: two materials of one set still bind their own. The
  // program comes from the instanced, skinned or static table, so both states key it too.
  const gfxt::Material* cached_material = nullptr;
  bool cached_skinned = false;
  bool cached_instanced = false;
  WalkList(kTranslucentList, [&](const Node&, const NodeTerms& t) {
    const uint32_t blend = DescriptorBlendIndex(*t.d);
    if (blend > kMaxBlendIndex) return;  // past the ten-pair table
    if (t.material != cached_material || t.skinned != cached_skinned || t.instanced != cached_instanced) {
      const gfx::GraphicsShader* pair = PairOf(t, 0, true);
      if (pair == nullptr) return;
      c.SetGraphicsShader(*pair);
      const BlendDepth state = TranslucentState(blend, reversed);
      c.SetBlendState(state.blend);
      c.SetDepthStencilState(state.depth, 0);
      c.SetRasterizerState(t.two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack());
      BindMaterial(c, *t.material, false);
      BindFeatures(c, *t.d, [&](uint32_t id) -> const gfx::GPUResource* {
        if (id == kFeatureDepth) return in.depth;
        if (id == kFeatureSceneColourCopy) return colour_copy;
        if (id == kFeatureGBuffer) return in.gbuffer;
        return nullptr;
      });
      cached_material = t.material;
      cached_skinned = t.skinned;
      cached_instanced = t.instanced;
    }
    if (!BindGeometry(c, *t.geometry, false)) return;
    BindObject(c, t);
    if (t.skinned) BindBones(c, t, false);
    if (t.instanced) {
      BindInstances(c, t, 1);
      c.DrawIndexedInstanced(t.item->index_count, t.item->instance_count, t.item->start_index);
    } else {
      c.DrawIndexed(t.item->start_index, t.item->index_count);
    }
  });
  UnbindResourceRange(c, gfx::ShaderStage::kVertex, 0, 32);
  UnbindResourceRange(c, gfx::ShaderStage::kPixel, 0, 32);
}

void DrawQuarterDepthSubset(gfx::CommandContext& c, const gfx::ConstantBuffer& lighting) {
  c.SetBlendState(gfx::BlendOpaque());
  c.SetDepthStencilState(MainReversed() ? gfx::DepthWriteGreater() : gfx::DepthWriteLess(), 0);
  BindLighting(c, lighting);
  BindMainView(c);
  const FlatNodeArray& array = GetMeshPassState().depth_prepass_array;
  for (uint32_t i = 0; i < array.count; ++i) {
    const Node& node = *array.nodes[i];
    NodeTerms t;
    if (!TermsOf(node, t) || DescriptorSubsetPass(*t.d) != 1) continue;
    const gfx::GraphicsShader* pair = PairOf(t, kQuarterDepthPair, false);
    if (pair == nullptr) continue;
    c.SetGraphicsShader(*pair);
    c.SetRasterizerState(t.two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack());
    BindMaterial(c, *t.material, false);
    if (!BindGeometry(c, *t.geometry, false)) continue;
    BindObject(c, t);
    if (t.skinned) BindBones(c, t, true);
    DrawOccluded(c, t, node.primary != nullptr ? *node.primary : node);
  }
}

}  // namespace mirra
