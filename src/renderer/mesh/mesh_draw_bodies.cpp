#include "renderer/mesh/mesh_draw_bodies.h"

#include <array>
#include <bit>

#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/render_state.h"
#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/skeletal_mesh.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
using Node = RenderBatchClusterNode;

enum class Body { kShadow, kPrepass, kGBuffer, kCaster };

inline constexpr float kFarPrepassSkipDistance = 30.0f;
inline constexpr uint32_t kStageTextureLimit = 16;

using SamplerTable = std::array<const gfx::SamplerHandle*, 27>;

// The bilinear sampler of each (U, V, W) address combination, at 9 U + 3 V + W. Each
// depth-only body keeps its own table, filled once on first use.
template <int Owner>
const SamplerTable& BilinearSamplers() {
  static const SamplerTable table = [] {
    SamplerTable t{};
    for (uint32_t u = 0; u < 3; ++u) {
      for (uint32_t v = 0; v < 3; ++v) {
        for (uint32_t w = 0; w < 3; ++w) t[u * 9 + v * 3 + w] = gfx::GetRenderState(1, u, v, w);
      }
    }
    return t;
  }();
  return table;
}

uint32_t AddressCode(uint8_t mode) { return mode < 3 ? mode : 2; }

// The table's sampler for the address modes of `own`; a slot whose sampler went with an
// earlier device is asked for again.
const gfx::SamplerHandle* BilinearFor(const SamplerTable& table, const gfx::SamplerHandle& own) {
  const uint32_t u = AddressCode(own.address_u), v = AddressCode(own.address_v), w = AddressCode(own.address_w);
  const gfx::SamplerHandle* h = table[u * 9 + v * 3 + w];
  if (h == nullptr || h->get() == nullptr) h = gfx::GetRenderState(1, u, v, w);
  return h;
}

struct PassSetup {
  Body body;
  bool reversed;
  const SamplerTable* samplers;      // depth-only bodies
  const gfx::GPUResource* draw_args;  // occlusion-driven draws when set
  bool skip_far_plain;                // depth pre-pass on a 0x1002 adapter with valid occlusion
  // States by sidedness (one-sided, two-sided), looked up once per body.
  const gfx::RasterizerStateSlot* raster[2];
  const gfx::DepthStencilStateSlot* depth[2];
  const gfx::DepthStencilStateSlot* equal[2];
};

PassSetup MakeSetup(Body body, bool reversed, const SamplerTable* samplers, const gfx::GPUResource* draw_args,
                    bool skip_far_plain) {
  PassSetup s{body, reversed, samplers, draw_args, skip_far_plain, {}, {}, {}};
  for (uint32_t two_sided = 0; two_sided < 2; ++two_sided) {
    if (body == Body::kShadow || body == Body::kCaster) {
      s.raster[two_sided] = two_sided ? gfx::RasterCullNoneBias() : gfx::RasterCullBackBias();
    } else {
      s.raster[two_sided] = two_sided ? gfx::RasterCullNone() : gfx::RasterCullBack();
    }
    if (body == Body::kGBuffer) {
      s.depth[two_sided] = GBufferDepthState(two_sided != 0, reversed);
      s.equal[two_sided] = GBufferEqualState(two_sided != 0);
    }
  }
  return s;
}

// What the previous node of this body left bound: a node with the same geometry or the
// same material skips those sets, which the context would filter anyway. Anything that
// can overwrite a material binding clears the material.
struct PassCache {
  const gfx::ShaderInputVertex* geometry = nullptr;
  const gfx::InputLayoutRecord* layout = nullptr;
  const gfxt::Material* material = nullptr;
  // The shader pair, rasterizer and depth states the previous node set; only this body
  // records them during the pass. The reference starts past 8 bits, so the first depth
  // set is always made.
  const gfx::GraphicsShader* shader = nullptr;
  const gfx::RasterizerStateSlot* raster = nullptr;
  bool raster_set = false;
  const gfx::DepthStencilStateSlot* depth = nullptr;
  uint32_t reference = ~0u;
};

bool SlotUsable(uint8_t slot) { return static_cast<int8_t>(slot) >= 0 && slot < gfx::CommandContext::kConstantSlots; }

void SetStageTexture(gfx::CommandContext& c, bool vertex, uint32_t slot, const gfx::GPUResource& r) {
  if (vertex) {
    c.SetVSShaderResources(slot, r);
  } else {
    c.SetPSShaderResources(slot, r);
  }
}

void SetStageSampler(gfx::CommandContext& c, bool vertex, uint32_t slot, const gfx::SamplerHandle* s) {
  if (vertex) {
    c.SetVSSamplers(slot, s);
  } else {
    c.SetPSSamplers(slot, s);
  }
}

// Bits 0-15 up to the highest texture bit; the sampler bits seen on the way get the
// stage's own sampler, or the table's bilinear one with the same address modes.
void BindStage(const gfxt::Material::StageBindings& b, bool vertex, gfx::CommandContext& c,
               const SamplerTable* bilinear) {
  const uint32_t textures = b.texture_mask & ((1u << kStageTextureLimit) - 1);
  if (textures == 0) return;
  const uint32_t top = 31 - static_cast<uint32_t>(std::countl_zero(textures));
  for (uint32_t i = 0; i <= top; ++i) {
    if ((textures >> i & 1) != 0 && b.textures[i] != nullptr) SetStageTexture(c, vertex, i, *b.textures[i]);
    if ((b.sampler_mask >> i & 1) != 0 && b.samplers[i] != nullptr) {
      SetStageSampler(c, vertex, i, bilinear != nullptr ? BilinearFor(*bilinear, *b.samplers[i]) : b.samplers[i]);
    }
  }
}

const gfx::GPUResource* AsResource(void* p) { return static_cast<const gfx::GPUResource*>(p); }

void DrawNode(gfx::CommandContext& c, const Node& node, const PassSetup& s, PassCache& cache) {
  const gfxt::DrawPacket& p = *node.packet;
  if (p.item == nullptr) return;
  const gfxt::CallableRenderingObject& item = *p.item;
  const MaterialDescriptor* d = DescriptorOf(p);
  const gfxt::MeshRenderingInfo* info = item.primitive;
  const gfx::ShaderInputVertex* geometry = item.geometry;
  if (d == nullptr || info == nullptr || geometry == nullptr) return;
  const gfxt::Material& material = *item.material;
  const bool gbuffer = s.body == Body::kGBuffer;

  const bool instanced = item.instance_buffer != nullptr && item.instance_count != 0;
  const bool fade_test = (item.lod_parameters != nullptr && item.lod_parameters->data.fade < 1.0f) ||
                         info->data.extra != 1.0f;
  const bool fading = p.instanced != 0 ? p.second_pass != 0 : fade_test;
  if (s.skip_far_plain && !instanced && DescriptorBlendIndex(*d) != 1 && !fading &&
      p.distance > kFarPrepassSkipDistance) {
    return;
  }

  const bool skinned = (geometry->vertex_format & gfxt::kVertexBlendWeight) != 0 && item.palette != nullptr;
  const auto& table = instanced ? d->instanced : (skinned ? d->skinned : d->rigid);
  // Local-light casters have no fading variant.
  const bool fade_variant = fading && s.body != Body::kCaster;
  const uint32_t variant = gbuffer ? kVariantGBuffer : (fade_variant ? kVariantDepthOnlyFading : kVariantDepthOnly);
  // A set without this variant's pair, or geometry without a layout, cannot be drawn.
  if (variant >= table.size() || table[variant].vertex == nullptr) return;
  const gfx::InputLayoutRecord* layout =
      !gbuffer && geometry->input_layouts[1] != nullptr ? geometry->input_layouts[1] : geometry->input_layouts[0];
  if (layout == nullptr) return;
  if (cache.shader != &table[variant]) {
    c.SetGraphicsShader(table[variant]);
    cache.shader = &table[variant];
  }

  const bool two_sided = (d->flags & kDescriptorTwoSided) != 0;
  if (!cache.raster_set || cache.raster != s.raster[two_sided]) {
    c.SetRasterizerState(s.raster[two_sided]);
    cache.raster = s.raster[two_sided];
    cache.raster_set = true;
  }

  if (gbuffer) {
    const uint32_t reference =
        (((info->render_flags & kRenderFlagStencil) | ((DescriptorMode(*d) & 0xFF) << 2)) << 3) & 0xFF;
    const bool equal = DescriptorBlendIndex(*d) == 1 || fade_test || instanced;
    const gfx::DepthStencilStateSlot* depth = equal ? s.equal[two_sided] : s.depth[two_sided];
    if (cache.depth != depth || cache.reference != reference) {
      c.SetDepthStencilState(depth, reference);
      cache.depth = depth;
      cache.reference = reference;
    }
  }

  const uint8_t vs_material = material.vertex.constant_slots[gfxt::Material::kMaterialSlot];
  const uint8_t ps_material = material.pixel.constant_slots[gfxt::Material::kMaterialSlot];
  const uint8_t vs_object = material.vertex.constant_slots[gfxt::Material::kPrimitiveSlot];
  const uint8_t ps_object = material.pixel.constant_slots[gfxt::Material::kPrimitiveSlot];
  if ((gbuffer || (d->flags & kDescriptorDepthBindsMaterial) != 0) && cache.material != &material) {
    if (SlotUsable(vs_material)) c.SetVSConstantBuffers(vs_material, material.constants.buffer);
    if (SlotUsable(ps_material)) c.SetPSConstantBuffers(ps_material, material.constants.buffer);
    BindMaterialVertexResources(material, c);
    BindStage(material.pixel, false, c, gbuffer ? nullptr : s.samplers);
    const bool shared_slot = (SlotUsable(vs_object) && vs_object == vs_material) ||
                             (SlotUsable(ps_object) && ps_object == ps_material);
    cache.material = shared_slot || fading || skinned || instanced ? nullptr : &material;
  } else if (fading || skinned || instanced) {
    cache.material = nullptr;
  }

  if (cache.geometry != geometry || cache.layout != layout) {
    c.SetPrimitiveTopology(geometry->primitive_kind);
    c.SetInputLayout(layout);
    gfx::BindInputLayoutStreams(c, *layout, geometry->vertex_buffers.data());
    c.SetIndexBuffer(geometry->index_buffer);
    cache.geometry = geometry;
    cache.layout = layout;
  }

  if (SlotUsable(vs_object)) c.SetVSConstantBuffers(vs_object, info->buffer);
  if (SlotUsable(ps_object)) c.SetPSConstantBuffers(ps_object, info->buffer);
  if (fade_variant) {
    c.SetPSConstantBuffers(kFadeObjectSlot, info->buffer);
    if (item.lod_parameters != nullptr) c.SetPSConstantBuffers(kFadeParametersSlot, item.lod_parameters->buffer);
  }

  if (skinned) {
    const uint32_t current = item.palette->current & 1;
    c.SetVSShaderResources(kBoneSlot, item.palette->buffers[current]);
    if (gbuffer) c.SetVSShaderResources(kPreviousBoneSlot, item.palette->buffers[current ^ 1]);
  }

  if (instanced) {
    const gfx::GPUResource* buffers[3];
    if (p.instanced != 0) {
      buffers[0] = p.instance_buffer;
      buffers[1] = p.instance_work_buffer;
      buffers[2] = p.lod_count_buffer;
    } else {
      buffers[0] = AsResource(item.instance_buffer);
      buffers[1] = AsResource(item.extra_buffers[0]);
      buffers[2] = AsResource(item.extra_buffers[1]);
    }
    for (uint32_t i = 0; i < 3; ++i) {
      if (buffers[i] != nullptr) c.SetVSShaderResources(kInstanceSlot + i, *buffers[i]);
    }
    if (p.instanced == 0) {
      c.DrawIndexedInstanced(item.index_count, item.instance_count, item.start_index);
    } else if (p.indirect_args != nullptr) {
      c.DrawIndexedInstancedIndirect(*p.indirect_args, p.second_pass != 0 ? kIndirectRecordBytes : 0);
    }
    return;
  }

  if (s.draw_args != nullptr) {
    const Node* slot_node = s.body == Body::kPrepass && node.primary != nullptr ? node.primary : &node;
    const uint64_t offset = uint64_t{slot_node->draw_slot} * kIndirectRecordBytes;
    // A node the occlusion pass gave no record (or one past its buffer) is drawn plainly.
    if (slot_node->draw_slot != kNoDrawSlot && offset + kIndirectRecordBytes <= s.draw_args->byte_size) {
      c.DrawIndexedInstancedIndirect(*s.draw_args, static_cast<uint32_t>(offset));
      return;
    }
  }
  c.DrawIndexed(item.start_index, item.index_count);
}

bool Reversed(const gfxt::SceneView& view) { return view.camera != nullptr && view.camera->reversed_depth != 0; }

void SetupDepthOnly(gfx::CommandContext& c, const gfxt::SceneView& view) {
  c.SetBlendState(gfx::BlendOpaque());
  c.SetDepthStencilState(Reversed(view) ? gfx::DepthWriteGreater() : gfx::DepthWriteLess(), 0);
  c.SetVSConstantBuffers(kViewConstantsSlot, view.constants.buffer());
  c.SetPSConstantBuffers(kViewConstantsSlot, view.constants.buffer());
}

void SetupGBuffer(gfx::CommandContext& c, const gfxt::SceneView& view, const gfx::ConstantBuffer& lighting) {
  c.SetBlendState(gfx::BlendOpaque());
  c.SetVSConstantBuffers(kLightingConstantsSlot, lighting);
  c.SetPSConstantBuffers(kLightingConstantsSlot, lighting);
  c.SetVSConstantBuffers(kViewConstantsSlot, view.constants.buffer());
  c.SetPSConstantBuffers(kViewConstantsSlot, view.constants.buffer());
}

void DrawTree(gfx::CommandContext& c, const BatchTreeWalk& walk, const PassSetup& s) {
  PassCache cache;
  WalkBatchTree(walk.first, [&](Node* node) { DrawNode(c, *node, s, cache); }, walk.saved, walk.saved_count);
}

void DrawRange(gfx::CommandContext& c, const BatchRangePart& part, const PassSetup& s) {
  if (part.nodes == nullptr) return;
  PassCache cache;
  for (uint32_t i = part.first; i < part.count; ++i) DrawNode(c, *part.nodes[i], s, cache);
}

}  // namespace

void BindMaterialVertexResources(const gfxt::Material& material, gfx::CommandContext& context) {
  BindStage(material.vertex, true, context, nullptr);
}

void BindMaterialPixelResources(const gfxt::Material& material, gfx::CommandContext& context) {
  BindStage(material.pixel, false, context, nullptr);
}

void BindMaterialPixelResourcesBilinear(const gfxt::Material& material, gfx::CommandContext& context) {
  BindStage(material.pixel, false, context, &BilinearSamplers<4>());
}

void DrawShadowBatchTree(gfx::CommandContext& context, const gfxt::SceneView& view, const BatchTreeWalk& walk) {
  SetupDepthOnly(context, view);
  DrawTree(context, walk, MakeSetup(Body::kShadow, Reversed(view), &BilinearSamplers<0>(), nullptr, false));
}

void DrawCasterBatchTree(gfx::CommandContext& context, const gfxt::SceneView& view, const BatchTreeWalk& walk) {
  SetupDepthOnly(context, view);
  DrawTree(context, walk, MakeSetup(Body::kCaster, Reversed(view), &BilinearSamplers<3>(), nullptr, false));
}

void DrawShadowBatchRange(gfx::CommandContext& context, const gfxt::SceneView& view, const BatchRangePart& part) {
  SetupDepthOnly(context, view);
  DrawRange(context, part, MakeSetup(Body::kShadow, Reversed(view), &BilinearSamplers<1>(), nullptr, false));
}

void DrawDepthPrepassRange(gfx::CommandContext& context, const gfxt::SceneView& view, const BatchRangePart& part,
                           const MeshOcclusionState& occlusion) {
  SetupDepthOnly(context, view);
  const bool valid = occlusion.occlusion_valid != 0 && occlusion.draw_args != nullptr;
  DrawRange(context, part,
            MakeSetup(Body::kPrepass, Reversed(view), &BilinearSamplers<2>(), valid ? occlusion.draw_args : nullptr,
                      valid && gfx::IsAmdAdapter()));
}

void DrawGBufferBatchTree(gfx::CommandContext& context, const gfxt::SceneView& view,
                          const gfx::ConstantBuffer& lighting, const BatchTreeWalk& walk,
                          const gfx::GPUResource* draw_args) {
  SetupGBuffer(context, view, lighting);
  DrawTree(context, walk, MakeSetup(Body::kGBuffer, Reversed(view), nullptr, draw_args, false));
}

void DrawGBufferBatchRange(gfx::CommandContext& context, const gfxt::SceneView& view,
                           const gfx::ConstantBuffer& lighting, const BatchRangePart& part,
                           const gfx::GPUResource* draw_args) {
  SetupGBuffer(context, view, lighting);
  DrawRange(context, part, MakeSetup(Body::kGBuffer, Reversed(view), nullptr, draw_args, false));
}

}  // namespace mirra
