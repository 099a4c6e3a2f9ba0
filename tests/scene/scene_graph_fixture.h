#pragma once
// Small drawable objects, nodes and cameras for scene-graph tests and benchmarks, and a
// brute-force evaluator of which items a view should draw.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/display/camera_view.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt::testing {

// An object at `pos` with `levels` levels of `items` draw items each. Item k of a level
// has a local box of half size `half`, offset along x by `spread` * k.
class TestObject : public RenderingObjectGroup {
 public:
  static constexpr uint32_t kLevels = 3;
  static constexpr uint32_t kItems = 3;

  TestObject(const float pos[3], float half, uint32_t items = 1, float spread = 0.0f) : item_count(items) {
    flags = 0x04;  // cross-fade off, not yet seen by a main view
    for (uint32_t l = 0; l < kLevels; ++l) {
      for (uint32_t k = 0; k < kItems; ++k) {
        CallableRenderingObject& it = item[l][k];
        MeshRenderingInfo& p = prim[l][k];
        p.frame_stamp = 1;  // differs from the items' lastMoveFrame of 0: bounds get computed
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 4; ++c) p.data.world[r * 4 + c] = r == c ? 1.0f : 0.0f;
        }
        p.data.world[3] = pos[0] + spread * static_cast<float>(k);
        p.data.world[7] = pos[1];
        p.data.world[11] = pos[2];
        it.primitive = &p;
        it.material = &material;
        it.local_bounds = {{-half, -half, -half}, {half, half, half}};
      }
    }
    for (int a = 0; a < 3; ++a) {
      world_bounds.min[a] = pos[a] - half;
      world_bounds.max[a] = pos[a] + half + (a == 0 ? spread * static_cast<float>(items - 1) : 0.0f);
    }
    ComputeSphere();
    for (uint8_t l = 0; l < kMaxLods; ++l) ready[l] = l;
  }
  ItemSpan GetCurrentItems() override { return ItemsOf(current_lod); }
  ItemSpan GetFadingItems() override { return ItemsOf(fading_lod); }
  ItemSpan ItemsOf(uint8_t lod) { return lod < kLevels ? ItemSpan{item[lod], item_count} : ItemSpan{}; }

  uint32_t item_count;
  CallableRenderingObject item[kLevels][kItems];
  MeshRenderingInfo prim[kLevels][kItems];
  Material material;
};

class TestNode : public BaseSceneGraphNode {
 public:
  explicit TestNode(RenderingObjectGroup* o = nullptr, std::atomic<int>* destroyed = nullptr)
      : object(o), destroyed_(destroyed) {}
  ~TestNode() override {
    if (destroyed_ != nullptr) destroyed_->fetch_add(1);
  }
  void OnUpdate() override { ++updates; }
  RenderingObjectGroup* GetRenderingObject() override { return object; }
  RenderingObjectGroup* object;
  int updates = 0;

 private:
  std::atomic<int>* destroyed_;
};

inline CameraView LookAt(const float eye[3], const float target[3], bool orthographic = false, float far_z = 1000.0f) {
  CameraView v;
  if (orthographic) {
    v.projection_kind = CameraView::kOrthographic;
    v.projection_params[0] = -50.0f;
    v.projection_params[1] = 50.0f;
    v.projection_params[2] = 50.0f;
    v.projection_params[3] = -50.0f;
  } else {
    v.projection_kind = CameraView::kPerspective;
    v.projection_params[0] = 1.0471976f;  // 60 degrees
  }
  v.aspect = 1.0f;
  v.near_z = 0.5f;
  v.far_z = far_z;
  v.view_kind = CameraView::kLookAt;
  for (int i = 0; i < 3; ++i) {
    v.eye[i] = eye[i];
    v.target[i] = target[i];
  }
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

// (view, item, distance) of every packet of a traversal, sorted.
struct PacketKey {
  uint32_t view;
  const void* item;
  float distance;
  bool operator<(const PacketKey& o) const {
    return std::tie(view, item, distance) < std::tie(o.view, o.item, o.distance);
  }
  bool operator==(const PacketKey& o) const { return view == o.view && item == o.item && distance == o.distance; }
};

inline std::vector<PacketKey> CollectedPackets(const SceneGraph& g, uint32_t views) {
  std::vector<PacketKey> out;
  for (uint32_t v = 0; v < views; ++v) {
    const PacketCollector* c = g.collector(v);
    for (const DrawPacket& p : c->packets) out.push_back({c->view_index, p.item, p.distance});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What each view should draw, straight from the rules, one object and item at a time,
// given the levels and item bounds the traversal's first phase left on the objects.
inline std::vector<PacketKey> BruteForcePackets(const SceneGraph& g, const TraversalView* views, uint32_t count) {
  std::vector<PacketKey> out;
  std::vector<RenderingObjectGroup*> objects;
  for (const SceneNodeList* list : {&g.active_nodes, &g.update_nodes, &g.pending_nodes}) {
    for (BaseSceneGraphNode* n = list->head.get(); n != nullptr; n = n->next.get()) {
      if ((n->mask & g.node_mask) != 0) objects.push_back(n->GetRenderingObject());
    }
  }
  auto side = [](const math::Plane& p, const float c[3]) { return p.nx * c[0] + p.ny * c[1] + p.nz * c[2] + p.d; };
  for (uint32_t v = 0; v < count; ++v) {
    const CameraView& cam = *views[v].camera;
    const bool main = views[v].kind == 0;
    const float eye[3] = {cam.world.m[0][3], cam.world.m[1][3], cam.world.m[2][3]};
    for (RenderingObjectGroup* o : objects) {
      if ((o->flags & 0x08) != 0) continue;
      bool out_of_view = false, whole = true;
      for (int p = 0; p < (main ? 6 : 4); ++p) {
        const float s = side(cam.planes[p], o->sphere_centre);
        out_of_view |= s > o->sphere_radius;
        whole &= -s >= o->sphere_radius;
      }
      if (out_of_view) continue;
      float z = 1.0f;
      if (cam.projection.m[3][3] != 1.0f) {
        z = std::fabs(cam.view.m[2][0] * o->sphere_centre[0] + cam.view.m[2][1] * o->sphere_centre[1] +
                      cam.view.m[2][2] * o->sphere_centre[2] + cam.view.m[2][3]);
      }
      if (o->sphere_radius * cam.projection.m[0][0] < g.min_screen_size / views[v].width * z ||
          o->sphere_radius * cam.projection.m[1][1] < g.min_screen_size / views[v].height * z) {
        continue;
      }
      const uint8_t limit = main ? o->max_lod : o->distance_count;
      for (uint8_t lod : {o->current_lod, o->fading_lod}) {
        if (lod > limit || lod > o->max_lod) continue;
        const ItemSpan items = lod == o->current_lod ? o->GetCurrentItems() : o->GetFadingItems();
        for (uint32_t k = 0; k < items.count; ++k) {
          const CallableRenderingObject& it = items.items[k];
          if ((it.primitive->visibility & 1) == 0) continue;
          if (!main && it.material->shader_set != nullptr && (it.material->shader_set->flags & 0x2) != 0) continue;
          bool keep = true;
          if (!whole && (o->flags & 0x02) == 0) {
            for (int p = 0; p < (views[v].test_near_far != 0 ? 6 : 4); ++p) {
              keep &= side(cam.planes[p], it.sphere_centre) < it.sphere_radius;
            }
          }
          if (!keep) continue;
          const float dx = it.sphere_centre[0] - eye[0], dy = it.sphere_centre[1] - eye[1],
                      dz = it.sphere_centre[2] - eye[2];
          out.push_back({v, &it, std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) - it.sphere_radius)});
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A graph of objects, each on an active node, with a main view looking down -z.
struct Scene {
  explicit Scene(float eye_z = 0.0f) : camera(MainCamera(eye_z)) {}
  static CameraView MainCamera(float z) {
    const float eye[3] = {0, 0, z}, target[3] = {0, 0, z - 1};
    return LookAt(eye, target);
  }
  TestObject& Add(float x, float y, float z, float half = 1.0f, uint32_t items = 1, float spread = 0.0f) {
    const float pos[3] = {x, y, z};
    objects.push_back(std::make_unique<TestObject>(pos, half, items, spread));
    graph.AddNode(ResourceRef(new TestNode(objects.back().get())));
    return *objects.back();
  }
  void Traverse() {
    graph.Update();
    graph.Traverse({views.data(), static_cast<uint32_t>(views.size())});
  }
  const PacketCollector& Main() const { return *graph.collector(0); }

  SceneGraph graph;
  CameraView camera;
  std::vector<std::unique_ptr<TestObject>> objects;
  std::vector<TraversalView> views{TraversalView{0, 0, &camera, 1000, 1000}};
};

// An object with three levels switching at 10, 20 and 30.
inline void UseLevels(TestObject& o, uint8_t max_lod = 2) {
  o.lod_limit = 2;
  o.max_lod = max_lod;
  o.distances[0] = 10;
  o.distances[1] = 20;
  o.distances[2] = 30;
}

// A random scene of `count` objects with levels, hidden and no-shadow items and shared
// bounds, one main and four shadow views.
struct RandomScene : Scene {
  explicit RandomScene(uint32_t count, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-150.0f, 150.0f), size(0.05f, 4.0f);
    for (uint32_t i = 0; i < count; ++i) {
      TestObject& o = Add(pos(rng), pos(rng) * 0.3f, pos(rng), size(rng), 1 + i % 3, (i % 4) * 1.5f);
      if (i % 5 == 0) {
        UseLevels(o);
        o.distance_count = i % 2 == 0 ? 2 : 0;
      }
      if (i % 7 == 0) o.prim[0][0].visibility = 0;
      if (i % 11 == 0) o.material.shader_set = &no_shadow;
      if (i % 13 == 0) o.flags |= RenderingObjectGroup::kSharedWorldBounds;
    }
    no_shadow.flags = kShaderSetNoShadow;
    for (int k = 0; k < 4; ++k) {
      const float eye[3] = {30.0f * k - 45.0f, 80.0f, 40.0f}, target[3] = {0, 0, -10.0f * k};
      shadow_cameras[k] = LookAt(eye, target, k % 2 == 1, 400.0f);
      views.push_back({static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k % 2), &shadow_cameras[k], 2048, 2048});
    }
    views[0].test_near_far = 1;
  }
  ShaderSet no_shadow;
  CameraView shadow_cameras[4];
};

}  // namespace qor::gfxt::testing
