#include "scene/nodes/scene_graph.h"

#include <new>
#include <utility>

#include "engine/commands/render_command_queue.h"
#include "engine/core/engine_proxy.h"
#include "scene/nodes/rendering_object.h"

namespace qor::gfxt {

namespace {

std::atomic<float> g_default_min_screen_size{10.0f};

constexpr uint8_t kChanged = 0x20;

}  // namespace

float DefaultMinScreenSize() { return g_default_min_screen_size.load(std::memory_order_relaxed); }
void SetDefaultMinScreenSize(float pixels) { g_default_min_screen_size.store(pixels, std::memory_order_relaxed); }

SceneGraph::SceneGraph()
    : min_screen_size(DefaultMinScreenSize()), handover_frame(static_cast<uint32_t>(zk::CurrentFrameCounter())) {}

SceneGraph::~SceneGraph() {
  Clear();
  update_nodes.Clear();
  pending_nodes.Clear();
  active_nodes.Clear();
}

SceneNodeList* SceneGraph::ListFor(uint8_t id) {
  switch (id) {
    case BaseSceneGraphNode::kActiveList:
      return &active_nodes;
    case BaseSceneGraphNode::kPendingList:
      return &pending_nodes;
    case BaseSceneGraphNode::kUpdateList:
      return &update_nodes;
    default:
      return nullptr;
  }
}

void SceneGraph::AddNode(ResourceRef node) {
  if (!node || node->list != BaseSceneGraphNode::kNoList) return;  // already in a list
  if (node->update_every_frame != 0) {
    update_nodes.PushBack(node.get());
    node->list = BaseSceneGraphNode::kUpdateList;
  } else {
    pending_nodes.PushBack(node.get());
    node->list = BaseSceneGraphNode::kPendingList;
  }
}

void SceneGraph::RemoveNode(ResourceRef node) {
  // The node is unlinked from the list that really holds it: a node added in the same
  // hand-over is still pending, and a node in no list is left alone.
  if (!node) return;
  SceneNodeList* list = ListFor(node->list);
  if (list == nullptr) return;
  node->list = BaseSceneGraphNode::kNoList;
  list->Remove(node.get());
}

void SceneGraph::Update() {
  handover_frame = static_cast<uint32_t>(zk::CurrentFrameCounter());
  while (!pending_nodes.empty()) {
    ResourceRef node = pending_nodes.GetHead();
    pending_nodes.Remove(node.get());
    node->OnUpdate();
    active_nodes.PushBack(node.get());
    node->list = BaseSceneGraphNode::kActiveList;
  }
  for (ResourceRef node = update_nodes.GetHead(); node; node = ResourceRef(node->next)) {
    if ((node->mask & node_mask) != 0) node->OnUpdate();
  }
}

void SceneGraph::ReleaseCollectors() {
  for (PacketCollector* c : collectors) {
    c->~PacketCollector();
    memory::GlobalAllocator()->Free(c);
  }
  collectors.ReleaseStorage();
}

void SceneGraph::Clear() {
  shadow_casters.ReleaseStorage();
  ReleaseCollectors();
  changed_objects.ReleaseStorage();
  instanced_objects.ReleaseStorage();
  for (SceneNodeList* list : {&update_nodes, &active_nodes, &pending_nodes}) {
    while (list->head) {
      BaseSceneGraphNode* node = list->head.get();
      node->list = BaseSceneGraphNode::kNoList;
      list->Remove(node);
    }
    list->Clear();
  }
}

void SceneGraph::FlushUpdates(gfx::CommandContext** context) {
  for (RenderingObjectGroup* object : changed_objects) {
    object->UpdateConstants(context);
    object->flags = static_cast<uint8_t>(object->flags & ~kChanged);
  }
  changed_objects.set_count(0);
}

namespace {

struct NodeCommand {
  SceneGraph* graph;
  ResourceRef node;
};

struct RunAddNode {
  void operator()(NodeCommand& c) const { c.graph->AddNode(std::move(c.node)); }
};
struct RunRemoveNode {
  void operator()(NodeCommand& c) const { c.graph->RemoveNode(std::move(c.node)); }
};

}  // namespace

void PostAddNode(SceneGraph* graph, BaseSceneGraphNode* node) {
  mirra::PostRenderCommand(NodeCommand{graph, ResourceRef(node)}, RunAddNode{});
}

void PostRemoveNode(SceneGraph* graph, BaseSceneGraphNode* node) {
  mirra::PostRenderCommand(NodeCommand{graph, ResourceRef(node)}, RunRemoveNode{});
}

}  // namespace qor::gfxt
