#pragma once
// The renderer-global state of the mesh passes: the 17 batch lists of a frame, their
// flattened arrays, the per-view linear allocators and the list-building tasks. Reset at
// the start of every frame; nodes and arrays live until the next reset.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "renderer/mesh/batch_list.h"
#include "runtime/async/event_pool.h"
#include "runtime/memory/linear_allocator.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/scene_graph.h"

namespace mirra {

inline constexpr uint32_t kMaxCascades = 4;

enum MeshListIndex : uint32_t {
  kShadowLists = 0,  // 0-3, one per cascade
  kDepthPrepassList = 4,
  kOpaqueList = 5,
  kLateOpaqueList = 6,
  kOpaqueMode2List = 7,
  kLateOpaqueMode2List = 8,
  kBlendedGBufferList = 9,
  kLayerLists = 10,  // 10-13, one per layer
  kTranslucentList = 14,
  kUnlistedKindList = 15,  // grouped, never drawn
  kSeparateDepthList = 16,
  kMeshListCount = 17,
};

struct NodePointerArray {
  RenderBatchClusterNode** nodes = nullptr;
  uint32_t count = 0;
};

// What the occlusion pass leaves for the draws: its draw-argument buffer and whether
// this frame's results are valid; the bounds are uploaded once per frame for both tests.
// Cleared at every frame reset.
struct MeshOcclusionState {
  const qor::gfx::IndirectArgsBuffer* draw_args = nullptr;
  uint8_t occlusion_valid = 0;
  uint8_t bounds_uploaded = 0;
  uint32_t node_count = 0;
};

struct MeshPassState {
  RenderBatchList lists[kMeshListCount];
  uint8_t translucent_feature_seen = 0;
  uint8_t layers_present = 0;
  qor::memory::LinearAllocator main_allocator;
  qor::memory::LinearAllocator shadow_allocators[kMaxCascades];
  qor::memory::LinearAllocator sort_allocator;  // the material-list job's look-ups
  NodePointerArray wrapper_nodes;
  NodePointerArray primary_nodes;
  FlatNodeArray depth_prepass_array;
  FlatNodeArray opaque_array;
  FlatNodeArray shadow_arrays[kMaxCascades];
  MeshOcclusionState occlusion;
  qor::async::EventRecord* main_event = nullptr;  // taken from the pool on first launch

  RenderBatchList& list(uint32_t i) { return lists[i]; }
};

// The one state of the process.
MeshPassState& GetMeshPassState();

struct ScenePacketRequest {
  const qor::gfxt::CameraView* main_view = nullptr;
  const qor::gfxt::CameraView* cascade_views[kMaxCascades] = {};
  uint32_t cascade_count = 0;
  uint32_t cascade_width = 0, cascade_height = 0;
  uint32_t main_width = 0, main_height = 0;
};

// Renderer creation and release. Release rewinds every allocator and hands the
// main-view event back to the pool.
void InitMeshPasses();
void ReleaseMeshPasses();
// Start of frame: empty lists and arrays, flags clear, allocators rewound. An allocator
// that needed several blocks last frame is remade as one block of their size, so a
// steady frame takes nothing from the general heap.
void ResetMeshPassState();
// Resets, then has the graph collect one packet list per view: the main view first,
// then each cascade. A request without a main view collects nothing.
void CollectScenePackets(const ScenePacketRequest& request, qor::gfxt::SceneGraph& graph);

// Fills lists 4-16 and the arrays of lists 4 and 5 from the graph's first packet list.
void BuildMainViewLists(qor::gfxt::SceneGraph& graph);
// Fills cascade i's shadow list and array from packet list i + 1.
void BuildShadowList(uint32_t cascade, qor::gfxt::SceneGraph& graph, qor::memory::LinearAllocator& allocator);

// Task launches: a "FunctionTask" on any task thread (inline without a scheduler). The
// main-view launch resets the state's own event and answers it; the cascade launch sets
// the caller's event. Wait on an event before reading that task's lists.
qor::async::EventRecord* LaunchMainViewListTask(qor::gfxt::SceneGraph& graph);
void LaunchShadowListTask(uint32_t cascade, qor::async::EventRecord* event, qor::gfxt::SceneGraph& graph);
void WaitForListTask(qor::async::EventRecord* event);

}  // namespace mirra
