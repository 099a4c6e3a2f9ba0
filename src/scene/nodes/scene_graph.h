#pragma once
// The drawable nodes of one scene. Nodes enter and leave only through render commands
// replayed at the frame hand-over; Update then activates what was added. The rendering
// task traverses the graph into one packet list per view, flushes the constants of the
// objects whose level of detail changed and collects local-light shadow casters.
#include <atomic>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "scene/nodes/draw_packet.h"
#include "scene/nodes/scene_graph_node.h"

namespace qor::gfxt {

// Minimum projected object size in pixels new scene graphs start with.
float DefaultMinScreenSize();
void SetDefaultMinScreenSize(float pixels);

struct LightSpheres {
  const float (*spheres)[4];  // centre x, y, z, radius
  uint32_t count;
};

class SceneGraph {
 public:
  SceneGraph();
  virtual ~SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // Fills collector i with the packets of view i. Needs at least one view; does
  // nothing while suspended.
  virtual void Traverse(TraversalViews views);

  // Main thread, at the hand-over. Both release the reference passed in.
  void AddNode(ResourceRef node);
  void RemoveNode(ResourceRef node);
  // Activates pending nodes, then runs the per-frame hook of update-every-frame nodes.
  void Update();
  // Frees the four arrays and takes every node out.
  void Clear();
  // Uploads the constants of the objects changed by the last traversal.
  void FlushUpdates(gfx::CommandContext** context);

  // Rebuilds the shadow casters for the shadowed local lights.
  void CollectShadowCasters(LightSpheres lights);
  // The packets of one light view; signature and dirty describe the caster set.
  void CollectLocalShadowPackets(const TraversalView& view, DrawPacketArray& packets, uint64_t* signature,
                                 uint8_t* dirty);

  struct ObjectList {
    RenderingObjectGroup* const* objects;
    uint32_t count;
  };
  ObjectList GetInstancedObjects() const { return {instanced_objects.data(), instanced_objects.count()}; }

  uint32_t node_count() const { return active_nodes.count + pending_nodes.count + update_nodes.count; }
  PacketCollector* collector(uint32_t i) const { return i < collectors.count() ? collectors[i] : nullptr; }
  // At least `count` collectors; false when out of memory.
  bool EnsureCollectors(uint32_t count);

  SceneNodeList active_nodes;
  SceneNodeList pending_nodes;
  SceneNodeList update_nodes;
  SceneArray<SceneObjectEntry> shadow_casters;
  SceneArray<PacketCollector*> collectors;
  SceneArray<RenderingObjectGroup*> changed_objects;
  uint8_t node_mask = 255;
  uint8_t suspended = 0;
  float min_screen_size;
  SceneArray<RenderingObjectGroup*> instanced_objects;
  // The engine frame whose state the last Update activated. The rendering task draws
  // that state while the game side already counts the next frame, so a block moved at
  // the hand-over carries this stamp.
  uint32_t handover_frame;

  // The traversal's jobs; public for the parallel loops.
  struct TraversalContext;
  static void UpdateLodGroup(TraversalContext& context, uint32_t group_index);
  static void CollectViewPackets(TraversalContext& context, uint32_t job_index);

 private:
  void ReleaseCollectors();
  SceneNodeList* ListFor(uint8_t id);
};

// Render commands that add a node to or remove it from a graph at the next hand-over.
// The command holds a reference to the node until it has run.
void PostAddNode(SceneGraph* graph, BaseSceneGraphNode* node);
void PostRemoveNode(SceneGraph* graph, BaseSceneGraphNode* node);

}  // namespace qor::gfxt
