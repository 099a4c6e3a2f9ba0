#include "effects_sound/effects/effect_2d_scene_graph.h"

#include <new>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "scene/meshes/material.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/display/shader_set.h"
#include "scene/meshes/skeletal_mesh.h"

namespace qor::node {

namespace {

constexpr uint8_t kChanged = 0x20;
constexpr uint8_t kVisible = 0x01;
// The stages have 16 texture and sampler slots: mask bits above them name nothing.
constexpr uint32_t kStageSlots = 16;

template <class Visit>
void ForEachNode(gfxt::SceneGraph& graph, Visit visit) {
  for (gfxt::SceneNodeList* list : {&graph.active_nodes, &graph.pending_nodes, &graph.update_nodes}) {
    for (gfxt::BaseSceneGraphNode* n = list->head.get(); n != nullptr; n = n->next.get()) {
      if ((n->mask & graph.node_mask) == 0) continue;
      if (gfxt::RenderingObjectGroup* object = n->GetRenderingObject()) visit(*object);
    }
  }
}

bool PartVisible(const gfxt::CallableRenderingObject& item) {
  return item.primitive == nullptr || (item.primitive->visibility & kVisible) != 0;
}

void BindStage(gfx::CommandContext& c, const gfxt::Material::StageBindings& stage, bool vertex) {
  for (uint32_t i = 0; i < kStageSlots; ++i) {
    if ((stage.texture_mask >> i & 1) != 0 && stage.textures[i] != nullptr) {
      if (vertex) {
        c.SetVSShaderResources(i, *stage.textures[i]);
      } else {
        c.SetPSShaderResources(i, *stage.textures[i]);
      }
    }
  }
  for (uint32_t i = 0; i < kStageSlots; ++i) {
    if ((stage.sampler_mask >> i & 1) != 0) {
      if (vertex) {
        c.SetVSSamplers(i, stage.samplers[i]);
      } else {
        c.SetPSSamplers(i, stage.samplers[i]);
      }
    }
  }
}

// The program variant, the part's geometry and its own constants.
void BindPartGeometry(gfx::CommandContext& c, const gfxt::CallableRenderingObject& item,
                      const gfx::GraphicsShader& program, bool skinned) {
  c.SetGraphicsShader(program);
  const gfx::ShaderInputVertex& g = *item.geometry;
  c.SetPrimitiveTopology(g.primitive_kind);
  const gfx::InputLayoutRecord* layout = g.input_layouts[0];
  c.SetInputLayout(layout);
  if (layout != nullptr && !g.vertex_buffers.empty()) gfx::BindInputLayoutStreams(c, *layout, g.vertex_buffers.data());
  c.SetIndexBuffer(g.index_buffer);
  const gfxt::Material& m = *item.material;
  if (item.primitive != nullptr && item.primitive->created != 0) {
    const uint8_t vs = m.vertex.constant_slots[gfxt::Material::kPrimitiveSlot];
    const uint8_t ps = m.pixel.constant_slots[gfxt::Material::kPrimitiveSlot];
    if (vs != gfxt::Material::kUnbound) c.SetVSConstantBuffers(vs, item.primitive->buffer);
    if (ps != gfxt::Material::kUnbound) c.SetPSConstantBuffers(ps, item.primitive->buffer);
  }
  if (skinned) {
    const gfxt::SkeletalBonePalette& p = *item.palette;
    c.SetVSShaderResources(4, p.buffers[p.current & 1]);
    c.SetVSShaderResources(5, p.buffers[(p.current & 1) ^ 1]);
  }
}

}  // namespace

Effect2DSceneGraph::Effect2DSceneGraph() {
  void* p = memory::GlobalAllocator()->Allocate(sizeof(gfxt::PacketCollector), alignof(gfxt::PacketCollector));
  if (p != nullptr) {
    collector_ = ::new (p) gfxt::PacketCollector();
    if (!collectors.PushBack(collector_)) {
      collector_->~PacketCollector();
      memory::GlobalAllocator()->Free(p);
      collector_ = nullptr;
    }
  }
  if (collector_ == nullptr) throw std::bad_alloc();
}

// The base graph frees its collectors.
Effect2DSceneGraph::~Effect2DSceneGraph() = default;

void Effect2DSceneGraph::Collect() {
  gfxt::DrawPacketArray& out = collector_->packets;
  if (node_count() == 0) {
    out.set_count(0);
    return;
  }
  changed_objects.Reserve(node_count());
  uint64_t total = 0;
  ForEachNode(*this, [&](gfxt::RenderingObjectGroup& object) {
    total += object.GetCurrentItems().count;
    if ((object.flags & kChanged) != 0) changed_objects.PushBack(&object);
  });
  if (total > 0xFFFFFFFFull || !out.Reserve(static_cast<uint32_t>(total))) {
    out.set_count(0);
    return;
  }
  const float origin[3] = {0, 0, 0};
  uint32_t filled = 0;
  ForEachNode(*this, [&](gfxt::RenderingObjectGroup& object) {
    const gfxt::ItemSpan items = object.GetCurrentItems();
    for (uint32_t i = 0; i < items.count && filled < total; ++i) {
      if (!PartVisible(items.items[i])) continue;
      gfxt::DrawPacket& packet = out.data()[filled++];
      packet = gfxt::DrawPacket{};
      packet.SetDistanceKey(&items.items[i], origin);
    }
  });
  out.set_count(filled);
}

const gfx::DepthStencilStateSlot* ScreenEffectDepthState() { return gfx::DepthOff(); }
const gfx::RasterizerStateSlot* ScreenEffectRasterizerState() { return gfx::RasterCullNone(); }

const gfx::BlendStateSlot* ScreenEffectBlendState(uint32_t mode) {
  switch (mode) {
    case 0:
    case 1:
      return gfx::BlendAlpha();
    case 2:
      return gfx::BlendAdditive();
    case 3:
      return gfx::BlendMultiply();
    case 4:
      return gfx::BlendSubtract();
    default:
      return nullptr;
  }
}

void DrawScreenEffects(gfx::CommandContext** context, Effect2DSceneGraph& graph,
                       const gfx::ConstantBuffer& view_constants) {
  if (context == nullptr || *context == nullptr) return;
  graph.Collect();
  graph.FlushUpdates(context);
  gfx::CommandContext& c = **context;
  c.SetDepthStencilState(ScreenEffectDepthState(), 0);
  c.SetRasterizerState(ScreenEffectRasterizerState());
  c.SetVSConstantBuffers(0, view_constants);
  c.SetPSConstantBuffers(0, view_constants);
  const gfxt::DrawPacketArray& packets = graph.packets();
  for (uint32_t i = 0; i < packets.count(); ++i) {
    const gfxt::CallableRenderingObject& item = *packets.data()[i].item;
    if (item.material == nullptr || item.material->shader_set == nullptr || item.geometry == nullptr) continue;
    const gfxt::Material& m = *item.material;
    const gfxt::ShaderSet& set = *m.shader_set;
    // Skinned: geometry with blend weights and a palette (a rigid part of a node with a
    // palette stays rigid); a set without skinned programs draws it rigid.
    const bool skinned = (item.geometry->vertex_format & gfxt::kVertexBlendWeight) != 0 && item.palette != nullptr &&
                         set.has_skinned();
    if (!skinned && set.rigid.empty()) continue;
    const gfx::GraphicsShader& program = skinned ? set.skinned[0] : set.rigid[0];
    if (m.constants.created != 0) {
      const uint8_t vs = m.vertex.constant_slots[gfxt::Material::kMaterialSlot];
      const uint8_t ps = m.pixel.constant_slots[gfxt::Material::kMaterialSlot];
      if (vs != gfxt::Material::kUnbound) c.SetVSConstantBuffers(vs, m.constants.buffer);
      if (ps != gfxt::Material::kUnbound) c.SetPSConstantBuffers(ps, m.constants.buffer);
    }
    BindStage(c, m.vertex, true);
    BindStage(c, m.pixel, false);
    // The set's blend mode is its second mode value.
    if (const gfx::BlendStateSlot* blend = ScreenEffectBlendState(set.mode[1])) c.SetBlendState(blend);
    BindPartGeometry(c, item, program, skinned);
    c.DrawIndexed(item.start_index, item.index_count);
  }
}

}  // namespace qor::node
