// The per-frame traversal: phase 1 refreshes bounds and chooses levels of detail four
// objects at a time, phase 2 culls per view and writes the draw packets.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/time/time_stamp.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/material.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

namespace {

constexpr uint8_t kCrossFade = 0x01;
constexpr uint8_t kHiddenInMain = 0x04;
constexpr uint8_t kChanged = 0x20;
constexpr int64_t kFadeMilliseconds = 700;

bool IsVisible(const CallableRenderingObject& item) {
  return item.primitive != nullptr && (item.primitive->visibility & 1u) != 0;
}

bool CastsShadow(const CallableRenderingObject& item) {
  const Material* m = item.material;
  return m == nullptr || m->shader_set == nullptr || (m->shader_set->flags & kShaderSetNoShadow) == 0;
}

void ItemSphere(CallableRenderingObject& item) {
  for (int a = 0; a < 3; ++a) item.sphere_centre[a] = (item.world_bounds.min[a] + item.world_bounds.max[a]) * 0.5f;
  const float dx = item.world_bounds.max[0] - item.sphere_centre[0];
  const float dy = item.world_bounds.max[1] - item.sphere_centre[1];
  const float dz = item.world_bounds.max[2] - item.sphere_centre[2];
  item.sphere_radius = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// World box of the eight local corners under the primitive block's world rows.
void TransformBox(const AABB& local, const float* rows, AABB& out) {
  for (int r = 0; r < 3; ++r) {
    float lo = rows[r * 4 + 3], hi = lo;
    for (int c = 0; c < 3; ++c) {
      const float a = rows[r * 4 + c] * local.min[c];
      const float b = rows[r * 4 + c] * local.max[c];
      lo += std::min(a, b);
      hi += std::max(a, b);
    }
    out.min[r] = lo;
    out.max[r] = hi;
  }
}

void RefreshItemBounds(const RenderingObjectGroup& object, ItemSpan list) {
  for (uint32_t i = 0; i < list.count; ++i) {
    CallableRenderingObject& item = list.items[i];
    if (!IsVisible(item)) continue;
    if ((object.flags & RenderingObjectGroup::kSharedWorldBounds) != 0) {
      item.world_bounds = object.world_bounds;
    } else if (item.last_move_frame != item.primitive->frame_stamp) {
      TransformBox(item.local_bounds, item.primitive->data.world, item.world_bounds);
      item.last_move_frame = item.primitive->frame_stamp;
    }
    ItemSphere(item);
  }
}

float Distance3(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The level for distance d. An object with no usable level (above the limit) searches
// from the limit, so it returns once its data is ready.
uint8_t SelectLod(const RenderingObjectGroup& o, float d) {
  const uint32_t n = o.lod_limit < RenderingObjectGroup::kMaxLods ? o.lod_limit : RenderingObjectGroup::kMaxLods;
  const uint32_t c = o.current_lod <= n ? o.current_lod : n;
  uint32_t lod = c;
  if (o.distances[c] > d) {
    for (uint32_t l = c; l-- > 0;) {
      if (d > o.distances[l]) break;
      lod = l;
    }
  } else {
    for (uint32_t l = c + 1; l <= n; ++l) {
      lod = l;
      if (o.distances[l] > d) break;
    }
  }
  if (lod <= o.max_lod && lod < RenderingObjectGroup::kMaxLods) lod = o.ready[lod];
  return static_cast<uint8_t>(lod);
}

void CrossFade(RenderingObjectGroup& o, uint8_t lod) {
  const uint8_t c = o.current_lod;
  if ((o.flags & kCrossFade) != 0 && (o.flags & kHiddenInMain) == 0) {
    bool changed = false;
    if (lod != c) {
      o.fading_lod = c;
      o.current_lod = lod;
      o.fade_start = static_cast<uint64_t>(util::TimeStamp::Now());
      changed = true;
    }
    const float old_fade = o.lod_fade;
    if (o.fade_start != 0) {
      const int64_t elapsed = util::TimeStamp::Now() - static_cast<int64_t>(o.fade_start);
      const int64_t ms = std::max<int64_t>(0, util::TimeStamp::ToMilliseconds(elapsed));
      o.lod_fade = std::min(1.0f, static_cast<float>(ms) / static_cast<float>(kFadeMilliseconds));
      if (o.lod_fade >= 1.0f) {
        o.lod_fade = 1.0f;
        o.fading_lod = RenderingObjectGroup::kNoLod;
        o.fade_start = 0;
      }
    } else {
      o.lod_fade = 1.0f;
    }
    if (changed || o.lod_fade != old_fade) o.flags |= kChanged;
  } else {
    if (lod != c || o.lod_fade != 1.0f) o.flags |= kChanged;
    o.flags = static_cast<uint8_t>(o.flags & ~kHiddenInMain);
    o.current_lod = lod;
    o.lod_fade = 1.0f;
    o.fading_lod = RenderingObjectGroup::kNoLod;
    // The fade ends here with its level: left running, its start would resume a partial
    // fade of the current level once the object is seen again, with nothing fading out.
    o.fade_start = 0;
  }
}

}  // namespace

struct SceneGraph::TraversalContext {
  SceneGraph* graph;
  TraversalViews views;
  SceneObjectEntry* entries;
  uint32_t entry_count;
  float eye[4][3];           // view 0's eye, one per lane
  float size_threshold[2];   // view 0
  std::atomic<uint32_t> total_items{0};
  std::atomic<uint32_t> changed{0};
};

void SceneGraph::UpdateLodGroup(TraversalContext& ctx, uint32_t group_index) {
  SceneObjectEntry* group = ctx.entries + uint64_t{group_index} * 4;
  for (int i = 0; i < 4; ++i) {
    RenderingObjectGroup* o = group[i].object;
    if ((o->flags & RenderingObjectGroup::kWorldBoundsStale) != 0) o->UpdateWorldBounds();
  }
  float d[4];
  for (int i = 0; i < 4; ++i) {
    const RenderingObjectGroup* o = group[i].object;
    d[i] = std::max(Distance3(o->sphere_centre, ctx.eye[i]) - o->sphere_radius, 0.0f);
  }
  const TraversalView& main = ctx.views.views[0];
  uint32_t items = 0;
  for (int i = 0; i < 4; ++i) {
    SceneObjectEntry& e = group[i];
    RenderingObjectGroup& o = *e.object;
    if ((o.flags & RenderingObjectGroup::kClusterInstances) != 0) {
      o.CullClusters(*main.camera, main.test_near_far != 0, ctx.size_threshold, main.kind);
      items += o.GetTotalItemCount();
    } else {
      if (o.lod_limit != 0) CrossFade(o, SelectLod(o, d[i]));
      if (o.current_lod <= o.max_lod) {
        e.current_items = o.GetCurrentItems();
        RefreshItemBounds(o, e.current_items);
        items += e.current_items.count;
      }
      if (o.fading_lod <= o.max_lod) {
        e.fading_items = o.GetFadingItems();
        RefreshItemBounds(o, e.fading_items);
        items += e.fading_items.count;
      }
    }
    if ((o.flags & kChanged) != 0 && &o != &GlobalDummyObjectGroup()) {
      ctx.graph->changed_objects[ctx.changed.fetch_add(1, std::memory_order_relaxed)] = &o;
    }
  }
  ctx.total_items.fetch_add(items, std::memory_order_relaxed);
}

namespace {

// Packet writer over a collector reserved for the frame's item total; it still grows
// when an object hands out more items than it counted.
struct PacketWriter {
  DrawPacketArray& packets;
  uint32_t n = 0;
  DrawPacket* Next() {
    if (n >= packets.capacity() && !packets.Grow(n + 1)) return nullptr;
    packets.set_count(n + 1);
    return &packets[n++];
  }
};

}  // namespace

void SceneGraph::CollectViewPackets(TraversalContext& ctx, uint32_t job) {
  SceneGraph& graph = *ctx.graph;
  const uint32_t v = job == 0 ? 0 : ctx.views.count - job;
  const TraversalView& view = ctx.views.views[v];
  const CameraView& camera = *view.camera;
  const bool main = view.kind == 0;
  const float thresholds[2] = {graph.min_screen_size / static_cast<float>(view.width),
                               graph.min_screen_size / static_cast<float>(view.height)};
  PacketCollector& collector = *graph.collectors[v];
  collector.view_index = static_cast<uint8_t>(v);
  const uint32_t total = ctx.total_items.load(std::memory_order_relaxed);
  collector.packets.set_count(0);
  collector.packets.Reserve(total);
  PacketWriter out{collector.packets};

  memory::ScratchScope scope;
  auto** pending = scope.AllocateArray<CallableRenderingObject*>(total == 0 ? 1 : total);
  uint32_t pending_count = 0;

  float eye[3];
  CameraEye(camera, eye);
  const uint32_t plane_count = main ? 6u : 4u;
  const bool perspective = camera.projection.m[3][3] != 1.0f;
  const float p00 = camera.projection.m[0][0], p11 = camera.projection.m[1][1];
  const auto& vm = camera.view.m;

  auto emit_items = [&](ItemSpan list, bool direct) {
    for (uint32_t i = 0; i < list.count; ++i) {
      CallableRenderingObject& item = list.items[i];
      if (!IsVisible(item) || (!main && !CastsShadow(item))) continue;
      if (direct) {
        if (DrawPacket* p = out.Next()) p->SetDistanceKey(&item, eye);
      } else if (pending != nullptr && pending_count < total) {
        pending[pending_count++] = &item;
      }
    }
  };

  for (uint32_t base = 0; base < ctx.entry_count; base += 4) {
    SphereClass cls[4];
    for (uint32_t i = 0; i < 4; ++i) {
      const RenderingObjectGroup* o = ctx.entries[base + i].object;
      cls[i] = ClassifySphere(camera.planes, plane_count, o->sphere_centre, o->sphere_radius);
    }
    for (uint32_t i = 0; i < 4; ++i) {
      SceneObjectEntry& e = ctx.entries[base + i];
      RenderingObjectGroup& o = *e.object;
      if (&o == &GlobalDummyObjectGroup()) continue;  // padding, shared by every graph
      // The main view's job sets 0x04 while the shadow jobs read the other bits.
      std::atomic_ref<uint8_t> shared_flags(o.flags);
      const uint8_t flags = shared_flags.load(std::memory_order_relaxed);
      if ((flags & RenderingObjectGroup::kClusterInstances) != 0) {
        if (main) {
          graph.instanced_objects.PushBack(&o);
        } else {
          o.CullClusters(camera, false, thresholds, v);
        }
        if (o.GetVisibleClusterCount(v) == 0 || o.max_lod == RenderingObjectGroup::kNoLod) continue;
        for (uint32_t level = 0; level <= o.max_lod && level < RenderingObjectGroup::kMaxLods; ++level) {
          const auto lod = static_cast<uint8_t>(level);
          const ItemSpan items = o.GetLodItems(lod);
          for (uint32_t k = 0; k < items.count; ++k) {
            CallableRenderingObject& item = items.items[k];
            if (!IsVisible(item)) continue;
            for (uint8_t pass = 0; pass < ((flags & kCrossFade) != 0 ? 2 : 1); ++pass) {
              DrawPacket* p = out.Next();
              if (p == nullptr) break;
              *p = DrawPacket{&item,
                              std::max(0.0f, o.distances[level]),
                              1,
                              pass,
                              o.GetVisibleInstanceCount(v),
                              o.GetInstanceBuffer(),
                              o.GetInstanceWorkBuffer(),
                              o.GetIndirectArgs(lod, k),
                              o.GetLodCountBuffer(lod, pass != 0)};
            }
          }
        }
        continue;
      }
      if (cls[i] == SphereClass::kOutside) {
        if (main) shared_flags.fetch_or(kHiddenInMain, std::memory_order_relaxed);
        continue;
      }
      float tx = thresholds[0], ty = thresholds[1];
      if (perspective) {
        const float z = std::fabs(vm[2][0] * o.sphere_centre[0] + vm[2][1] * o.sphere_centre[1] +
                                  vm[2][2] * o.sphere_centre[2] + vm[2][3]);
        tx *= z;
        ty *= z;
      }
      if (o.sphere_radius * p00 < tx || o.sphere_radius * p11 < ty) {
        if (main) shared_flags.fetch_or(kHiddenInMain, std::memory_order_relaxed);
        continue;
      }
      const uint8_t limit = main ? o.max_lod : o.distance_count;
      const bool direct = cls[i] == SphereClass::kInside || (flags & RenderingObjectGroup::kSharedWorldBounds) != 0;
      if (o.current_lod <= limit) emit_items(e.current_items, direct);
      if (o.fading_lod <= limit) emit_items(e.fading_items, direct);
    }
  }

  const uint32_t item_planes = view.test_near_far != 0 ? 6u : 4u;
  for (uint32_t i = 0; i < pending_count; ++i) {
    CallableRenderingObject* item = pending[i];
    bool survives = true;
    for (uint32_t p = 0; p < item_planes && survives; ++p) {
      const math::Plane& pl = camera.planes[p];  // side planes, then far, then near
      const float s = pl.nx * item->sphere_centre[0] + pl.ny * item->sphere_centre[1] + pl.nz * item->sphere_centre[2] + pl.d;
      survives = s < item->sphere_radius;
    }
    if (survives) {
      if (DrawPacket* p = out.Next()) p->SetDistanceKey(item, eye);
    }
  }
  collector.packets.Resize(out.n);
}

bool SceneGraph::EnsureCollectors(uint32_t count) {
  while (collectors.count() < count) {
    void* block = memory::GlobalAllocator()->Allocate(sizeof(PacketCollector), 0);
    if (block == nullptr || !collectors.PushBack(::new (block) PacketCollector())) {
      if (block != nullptr) {
        static_cast<PacketCollector*>(block)->~PacketCollector();
        memory::GlobalAllocator()->Free(block);
      }
      return false;
    }
  }
  return true;
}

void SceneGraph::Traverse(TraversalViews views) {
  if (suspended != 0 || views.count == 0 || views.views == nullptr) return;
  if (!EnsureCollectors(views.count)) return;
  instanced_objects.set_count(0);
  if (node_count() == 0) {
    for (uint32_t i = 0; i < views.count; ++i) {
      collectors[i]->view_index = static_cast<uint8_t>(i);
      collectors[i]->packets.set_count(0);
    }
    return;
  }

  memory::ScratchScope scope;
  const uint32_t nodes = node_count();
  auto* entries = scope.AllocateArray<SceneObjectEntry>(uint64_t{nodes} + 3);
  if (entries == nullptr) return;
  uint32_t n = 0;
  for (const SceneNodeList* list : {&active_nodes, &update_nodes, &pending_nodes}) {
    for (BaseSceneGraphNode* node = list->head.get(); node != nullptr; node = node->next.get()) {
      if ((node->mask & node_mask) == 0) continue;
      RenderingObjectGroup* object = node->GetRenderingObject();
      if (object == nullptr) continue;
      entries[n++] = {object, {}, {}};
    }
  }
  while (n % 4 != 0) entries[n++] = {&GlobalDummyObjectGroup(), {}, {}};

  if (!changed_objects.Reserve(n) || !instanced_objects.Reserve(n)) return;
  TraversalContext ctx;
  ctx.graph = this;
  ctx.views = views;
  ctx.entries = entries;
  ctx.entry_count = n;
  float eye[3];
  CameraEye(*views.views[0].camera, eye);
  for (auto& lane : ctx.eye) std::copy(eye, eye + 3, lane);
  ctx.size_threshold[0] = min_screen_size / static_cast<float>(views.views[0].width);
  ctx.size_threshold[1] = min_screen_size / static_cast<float>(views.views[0].height);

  async::ParallelFor(n / 4, [&ctx](uint32_t group) { UpdateLodGroup(ctx, group); });
  changed_objects.set_count(ctx.changed.load(std::memory_order_relaxed));
  async::ParallelFor(views.count, [&ctx](uint32_t job) { CollectViewPackets(ctx, job); });
}

}  // namespace qor::gfxt
