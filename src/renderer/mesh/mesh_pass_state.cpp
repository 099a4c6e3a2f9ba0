#include "renderer/mesh/mesh_pass_state.h"

#include <new>

#include "renderer/culling/mesh_culling.h"
#include "renderer/mesh/material_descriptor.h"
#include "renderer/mesh/mesh_pass_states.h"
#include "runtime/async/function_task.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace mirra {
namespace {

namespace gfxt = qor::gfxt;
namespace memory = qor::memory;
using Node = RenderBatchClusterNode;

const gfxt::DrawPacketArray* PacketsOf(gfxt::SceneGraph& graph, uint32_t view) {
  const gfxt::PacketCollector* c = graph.collector(view);
  return c != nullptr ? &c->packets : nullptr;
}

// A steady frame fits in one block: when last frame spilled into several blocks, they are
// replaced by one block of their combined size.
void RewindForFrame(memory::LinearAllocator& a) {
  memory::LinearAllocator::Chunk* chunk = a.current_chunk();
  if (chunk == nullptr) return;
  if (chunk->previous == nullptr) {
    a.Rewind(chunk);
    return;
  }
  uint64_t total = 0;
  for (memory::LinearAllocator::Chunk* c = chunk; c != nullptr; c = c->previous) total += c->usable;
  a.Rewind(nullptr);
  a.Grow(total);
}

// Storage for `count` nodes; each is made when it is taken (TakeNode), so room kept for
// the worst case costs nothing.
Node* NodeStorage(memory::LinearAllocator& a, uint64_t count) { return a.AllocateArray<Node>(count); }

Node* TakeNode(Node*& free_nodes, const gfxt::DrawPacket& p) {
  Node* n = ::new (free_nodes++) Node();
  n->packet = &p;
  return n;
}

bool HasFeature(const MaterialDescriptor& d, uint32_t id) {
  for (uint32_t v : d.values) {
    if (v == id) return true;
  }
  return false;
}

bool SeparateDepth(const gfxt::DrawPacket& p) {
  const gfxt::MeshRenderingInfo* info = p.item->primitive;
  return info != nullptr && (info->render_flags & kRenderFlagSeparateDepth) != 0;
}

// Job 0: the depth pre-pass list and its array.
void SortDepthPrepass(MeshPassState& s) {
  RenderBatchList& list = s.lists[kDepthPrepassList];
  const uint32_t n = s.wrapper_nodes.count;
  Node** out = s.main_allocator.AllocateArray<Node*>(n);
  if (out == nullptr) {
    for (uint32_t i = 0; i < n; ++i) InsertByBand(list, s.wrapper_nodes.nodes[i]);
    s.depth_prepass_array = {};
    return;
  }
  s.depth_prepass_array = BuildBandList(list, s.wrapper_nodes.nodes, n, s.main_allocator, out);
}

// Job 1: the four material lists; the opaque list's array reuses the primary pointers.
void SortMaterialLists(MeshPassState& s) {
  BatchListIndex heads[4] = {BatchListIndex(s.sort_allocator), BatchListIndex(s.sort_allocator),
                             BatchListIndex(s.sort_allocator), BatchListIndex(s.sort_allocator)};
  for (uint32_t i = 0; i < s.primary_nodes.count; ++i) {
    Node* a = s.primary_nodes.nodes[i];
    const MaterialDescriptor& d = *DescriptorOf(*a->packet);
    const bool late = (d.flags & kDescriptorLateOpaque) != 0;
    const uint32_t index = DescriptorMode(d) == kModeAfterOpaque ? (late ? kLateOpaqueMode2List : kOpaqueMode2List)
                                                                 : (late ? kLateOpaqueList : kOpaqueList);
    InsertGroupedByMaterial(s.lists[index], a, &heads[index - kOpaqueList]);
  }
  s.opaque_array = FlattenBatchList(s.lists[kOpaqueList], s.primary_nodes.nodes);
}

// Look-ups of the lists the packet pass groups by material.
struct ListPassIndex {
  BatchListIndex separate_depth;
  BatchListIndex unlisted;
};

void ListPacket(MeshPassState& s, const gfxt::DrawPacket& p, Node*& free_nodes, ListPassIndex& index) {
  const MaterialDescriptor* d = DescriptorOf(p);
  if (d == nullptr) return;
  Node* a = TakeNode(free_nodes, p);
  const uint32_t kind = DescriptorKind(*d);
  const bool opaque = DescriptorBlendIndex(*d) <= 1;
  if (kind == kKindStandard && !opaque) {
    if (!s.translucent_feature_seen && HasFeature(*d, kFeatureSceneColourCopy)) s.translucent_feature_seen = 1;
    InsertByBandAndPriority(s.lists[kTranslucentList], a);
  } else if (kind == kKindStandard && DescriptorMode(*d) != kModeBlendedGBuffer) {
    Node* w = TakeNode(free_nodes, p);
    w->primary = a;
    s.wrapper_nodes.nodes[s.wrapper_nodes.count++] = w;
    s.primary_nodes.nodes[s.primary_nodes.count++] = a;
    if (SeparateDepth(p)) {
      Node* sep = TakeNode(free_nodes, p);
      InsertGroupedByMaterial(s.lists[kSeparateDepthList], sep, &index.separate_depth);
    }
  } else if (kind == kKindStandard) {
    InsertByBandAndPriority(s.lists[kBlendedGBufferList], a);
  } else if (kind == kKindLayered) {
    // The layer comes from data and picks one of four lists: others are not drawn.
    const uint32_t layer = DescriptorLayer(*d);
    if (layer >= kLayerCount) return;
    PushFront(s.lists[kLayerLists + layer], a);
    s.layers_present = 1;
  } else if (kind == kKindUnlisted) {
    InsertGroupedByMaterial(s.lists[kUnlistedKindList], a, &index.unlisted);
  }
}

struct MainTaskArgs {
  gfxt::SceneGraph* graph;
  qor::async::EventRecord* event;
};

struct ShadowTaskArgs {
  gfxt::SceneGraph* graph;
  uint32_t cascade;
  qor::async::EventRecord* event;
};

}  // namespace

MeshPassState& GetMeshPassState() {
  static MeshPassState state;
  return state;
}

void InitMeshPasses() {
  CreateMeshPassStates();
  InitMeshCulling();
}

void ReleaseMeshPasses() {
  MeshPassState& s = GetMeshPassState();
  ResetMeshPassState();
  s.main_allocator.Rewind(nullptr);
  s.sort_allocator.Rewind(nullptr);
  for (memory::LinearAllocator& a : s.shadow_allocators) a.Rewind(nullptr);
  if (s.main_event != nullptr) {
    qor::async::EventPool::Instance().Return(s.main_event);
    s.main_event = nullptr;
  }
  ReleaseMeshCulling();
  s.occlusion = {};
  ReleaseMeshPassStates();
}

void ResetMeshPassState() {
  MeshPassState& s = GetMeshPassState();
  for (RenderBatchList& list : s.lists) list.Clear();
  s.translucent_feature_seen = 0;
  s.layers_present = 0;
  s.wrapper_nodes = {};
  s.primary_nodes = {};
  s.depth_prepass_array = {};
  s.opaque_array = {};
  for (FlatNodeArray& a : s.shadow_arrays) a = {};
  s.occlusion.occlusion_valid = 0;
  s.occlusion.bounds_uploaded = 0;
  s.occlusion.node_count = 0;
  RewindForFrame(s.main_allocator);
  RewindForFrame(s.sort_allocator);
  for (memory::LinearAllocator& a : s.shadow_allocators) RewindForFrame(a);
}

void CollectScenePackets(const ScenePacketRequest& request, gfxt::SceneGraph& graph) {
  ResetMeshPassState();
  // Views stop at the first missing cascade camera; there are at most four cascades.
  uint32_t cascades = request.cascade_count < kMaxCascades ? request.cascade_count : kMaxCascades;
  for (uint32_t i = 0; i < cascades; ++i) {
    if (request.cascade_views[i] == nullptr) cascades = i;
  }
  if (request.main_view == nullptr) {
    // Nothing to draw: no list may see last frame's packets.
    for (gfxt::PacketCollector* c : graph.collectors) c->packets.set_count(0);
    return;
  }
  memory::ScratchScope scope;
  auto* views = scope.AllocateArray<gfxt::TraversalView>(cascades + 1);
  if (views == nullptr) return;
  for (uint32_t i = 0; i <= cascades; ++i) {
    gfxt::TraversalView& v = *::new (&views[i]) gfxt::TraversalView();
    v.kind = static_cast<uint8_t>(i);
    v.test_near_far = i == 0 ? 1 : 0;
    v.camera = const_cast<gfxt::CameraView*>(i == 0 ? request.main_view : request.cascade_views[i - 1]);
    v.width = i == 0 ? request.main_width : request.cascade_width;
    v.height = i == 0 ? request.main_height : request.cascade_height;
  }
  graph.Traverse({views, cascades + 1});
}

void BuildMainViewLists(gfxt::SceneGraph& graph) {
  MeshPassState& s = GetMeshPassState();
  const gfxt::DrawPacketArray* packets = PacketsOf(graph, 0);
  const uint32_t n = packets != nullptr ? packets->count() : 0;
  if (n == 0) return;
  Node* free_nodes = NodeStorage(s.main_allocator, uint64_t{n} * 3);
  s.wrapper_nodes.nodes = s.main_allocator.AllocateArray<Node*>(n);
  s.primary_nodes.nodes = s.main_allocator.AllocateArray<Node*>(n);
  if (free_nodes == nullptr || s.wrapper_nodes.nodes == nullptr || s.primary_nodes.nodes == nullptr) {
    s.wrapper_nodes = s.primary_nodes = {};
    return;
  }
  ListPassIndex index{BatchListIndex(s.main_allocator), BatchListIndex(s.main_allocator)};
  for (const gfxt::DrawPacket& p : *packets) ListPacket(s, p, free_nodes, index);

  qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
  const uint32_t slots = scheduler != nullptr ? scheduler->slot_count() : 1;
  const uint32_t workers = slots - 1 < 2 ? slots - 1 : 2;
  if (workers < 2) {
    SortDepthPrepass(s);
    SortMaterialLists(s);
  } else {
    qor::async::ParallelFor(2, [&s](uint32_t job) {
      if (job == 0) {
        SortDepthPrepass(s);
      } else {
        SortMaterialLists(s);
      }
    });
  }
  s.wrapper_nodes = {};
  s.primary_nodes = {};
}

void BuildShadowList(uint32_t cascade, gfxt::SceneGraph& graph, memory::LinearAllocator& allocator) {
  if (cascade >= kMaxCascades) return;
  MeshPassState& s = GetMeshPassState();
  RenderBatchList& list = s.lists[kShadowLists + cascade];
  const gfxt::DrawPacketArray* packets = PacketsOf(graph, cascade + 1);
  const uint32_t n = packets != nullptr ? packets->count() : 0;
  if (n == 0) return;
  Node* nodes = NodeStorage(allocator, n);
  if (nodes == nullptr) return;
  BatchListIndex heads(allocator);
  for (const gfxt::DrawPacket& p : *packets) {
    if (DescriptorOf(p) != nullptr) InsertGroupedByMaterial(list, TakeNode(nodes, p), &heads);
  }
  Node** out = allocator.AllocateArray<Node*>(list.total_count);
  if (out != nullptr) s.shadow_arrays[cascade] = FlattenBatchList(list, out);
}

qor::async::EventRecord* LaunchMainViewListTask(gfxt::SceneGraph& graph) {
  MeshPassState& s = GetMeshPassState();
  if (s.main_event == nullptr) s.main_event = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kManualReset);
  s.main_event->event.Reset();
  auto* args = s.main_allocator.AllocateArray<MainTaskArgs>(1);
  if (args == nullptr) {
    s.main_event->event.Set();  // nothing will be listed: the waiter goes on with empty lists
    return s.main_event;
  }
  *args = {&graph, s.main_event};
  qor::async::LaunchFunction(
      nullptr, qor::async::kAnySlot, {},
      [](uint64_t a) {
        auto* args = reinterpret_cast<MainTaskArgs*>(static_cast<uintptr_t>(a));
        BuildMainViewLists(*args->graph);
        args->event->event.Set();
      },
      reinterpret_cast<uintptr_t>(args));
  return s.main_event;
}

void LaunchShadowListTask(uint32_t cascade, qor::async::EventRecord* event, gfxt::SceneGraph& graph) {
  MeshPassState& s = GetMeshPassState();
  if (cascade >= kMaxCascades) {
    if (event != nullptr) event->event.Set();
    return;
  }
  auto* args = s.shadow_allocators[cascade].AllocateArray<ShadowTaskArgs>(1);
  if (args == nullptr) {
    if (event != nullptr) event->event.Set();
    return;
  }
  *args = {&graph, cascade, event};
  qor::async::LaunchFunction(
      nullptr, qor::async::kAnySlot, {},
      [](uint64_t a) {
        auto* args = reinterpret_cast<ShadowTaskArgs*>(static_cast<uintptr_t>(a));
        BuildShadowList(args->cascade, *args->graph, GetMeshPassState().shadow_allocators[args->cascade]);
        if (args->event != nullptr) args->event->event.Set();
      },
      reinterpret_cast<uintptr_t>(args));
}

void WaitForListTask(qor::async::EventRecord* event) {
  if (event != nullptr) event->event.Wait(host::os::kInfinite);
}

}  // namespace mirra
