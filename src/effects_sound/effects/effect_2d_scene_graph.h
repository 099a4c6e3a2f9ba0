#pragma once
// The scene graph of screen effects: the nodes of the 2-D views' effects, gathered into
// one unsorted packet list and drawn in list order with the screen-effect states (no
// depth, no culling, blending by the program's blend mode).
#include <cstdint>

#include "graphics_device/command_context.h"
#include "scene/nodes/draw_packet.h"
#include "scene/nodes/scene_graph.h"

namespace qor::node {

class Effect2DSceneGraph : public gfxt::SceneGraph {
 public:
  Effect2DSceneGraph();
  ~Effect2DSceneGraph() override;

  // Gathers the packets of the visible parts of every node whose mask shares a bit with
  // the graph's mask, and queues the changed rendering objects for their update.
  virtual void Collect();

  gfxt::DrawPacketArray& packets() { return collector_->packets; }

 private:
  gfxt::PacketCollector* collector_ = nullptr;
};

// The screen-effect render states: one depth-stencil and one rasterizer state, and the
// blend state of a blend mode (0 and 1 alpha, 2 additive, 3 multiply, 4 reverse
// subtract; null for any other mode).
const gfx::DepthStencilStateSlot* ScreenEffectDepthState();
const gfx::RasterizerStateSlot* ScreenEffectRasterizerState();
const gfx::BlendStateSlot* ScreenEffectBlendState(uint32_t mode);

// Records the draws of the graph for one 2-D view with `view_constants` as constant
// buffer 0 of both stages.
void DrawScreenEffects(gfx::CommandContext** context, Effect2DSceneGraph& graph,
                       const gfx::ConstantBuffer& view_constants);

}  // namespace qor::node
