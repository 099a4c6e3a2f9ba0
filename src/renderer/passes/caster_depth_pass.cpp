#include "renderer/passes/caster_depth_pass.h"

#include "renderer/mesh/batch_list.h"
#include "renderer/mesh/mesh_draw_bodies.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace mirra {

void DrawCasterDepth(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& light_view,
                     const CasterList& casters) {
  if (casters.packets == nullptr || casters.count == 0) return;
  // The nodes live in the calling thread's scratch memory for this pass only.
  qor::memory::ScratchScope scope;
  qor::memory::ThreadScratchAllocator* scratch = scope.allocator();
  if (scratch == nullptr) return;
  auto* nodes = scratch->AllocateArray<RenderBatchClusterNode>(casters.count);
  auto* arrival = scratch->AllocateArray<RenderBatchClusterNode*>(casters.count);
  auto* flat = scratch->AllocateArray<RenderBatchClusterNode*>(casters.count);
  if (nodes == nullptr || arrival == nullptr || flat == nullptr) return;
  for (uint32_t i = 0; i < casters.count; ++i) {
    nodes[i] = RenderBatchClusterNode{};
    nodes[i].packet = &casters.packets[i];
    nodes[i].sort_distance = casters.packets[i].distance;
    arrival[i] = &nodes[i];
  }
  RenderBatchList list;
  list.Clear();
  BuildBandList(list, arrival, casters.count, *scratch, flat);
  BatchTreeWalk walk;
  walk.first = list.root.first_child;
  DrawCasterBatchTree(context, light_view, walk);
}

}  // namespace mirra
