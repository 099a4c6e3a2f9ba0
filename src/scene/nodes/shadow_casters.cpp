// Local-light shadow casters: the objects near any shadowed light, culled per light view
// into packets with a signature of the caster set and a moved-or-animated flag.
#include <cmath>

#include "scene/display/camera_view.h"
#include "scene/meshes/material.h"
#include "scene/meshes/mesh_image.h"
#include "scene/nodes/scene_graph.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/display/shader_set.h"
#include "scene/meshes/skeletal_mesh.h"

namespace qor::gfxt {

namespace {

float DistanceSquared(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool Qualifies(const CallableRenderingObject& item) {
  if (item.primitive == nullptr || (item.primitive->visibility & 1u) == 0) return false;
  const Material* m = item.material;
  return m == nullptr || m->shader_set == nullptr || (m->shader_set->flags & kShaderSetNoShadow) == 0;
}

// A 64-bit finaliser: every address bit reaches every signature bit.
uint64_t Mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

bool Animated(const CallableRenderingObject& item, uint32_t frame) {
  if (item.primitive->frame_stamp == frame) return true;
  return item.geometry != nullptr && (item.geometry->vertex_format & kVertexBlendWeight) != 0 &&
         item.palette != nullptr && item.palette->pending != 0;
}

}  // namespace

void SceneGraph::CollectShadowCasters(LightSpheres lights) {
  if (node_count() == 0) {
    // Nothing is drawn: no entry may outlive the objects it points at.
    shadow_casters.set_count(0);
    return;
  }
  float m[3] = {0, 0, 0};
  float reach = 0.0f;
  if (lights.count != 0) {
    for (uint32_t i = 0; i < lights.count; ++i) {
      for (int a = 0; a < 3; ++a) m[a] += lights.spheres[i][a];
    }
    for (float& c : m) c /= static_cast<float>(lights.count);
    for (uint32_t i = 0; i < lights.count; ++i) {
      const float r = std::sqrt(DistanceSquared(m, lights.spheres[i])) + lights.spheres[i][3];
      if (r > reach) reach = r;
    }
  }
  shadow_casters.set_count(0);
  if (!shadow_casters.Grow(node_count() + 3)) return;
  uint32_t n = 0;
  if (lights.count != 0) {
    for (const SceneNodeList* list : {&active_nodes, &update_nodes, &pending_nodes}) {
      for (BaseSceneGraphNode* node = list->head.get(); node != nullptr; node = node->next.get()) {
        if ((node->mask & node_mask) == 0) continue;
        RenderingObjectGroup* o = node->GetRenderingObject();
        if (o == nullptr || o->current_lod > o->distance_count) continue;
        const float r = reach + o->sphere_radius;
        if (r * r > DistanceSquared(o->sphere_centre, m)) shadow_casters[n++] = {o, o->GetCurrentItems(), {}};
      }
    }
  }
  while (n % 4 != 0) shadow_casters[n++] = {&GlobalDummyObjectGroup(), {}, {}};
  shadow_casters.set_count(n);
}

void SceneGraph::CollectLocalShadowPackets(const TraversalView& view, DrawPacketArray& packets, uint64_t* signature,
                                           uint8_t* dirty) {
  packets.set_count(0);
  if (shadow_casters.empty()) return;
  uint64_t sum = 0;
  uint64_t made = 0;
  uint8_t moved = 0;
  const CameraView& camera = *view.camera;
  float eye[3];
  CameraEye(camera, eye);
  const float far_z = camera.far_z;
  // Moved this frame: stamped by the render commands replayed at the hand-over. The
  // engine's counter cannot be read here, since the game side advances it at the end of
  // its update, which runs while this task does.
  const uint32_t frame = handover_frame;

  auto emit = [&](CallableRenderingObject& item) {
    if (!packets.Resize(packets.count() + 1)) return;
    packets[packets.count() - 1].SetDistanceKey(&item, eye);
    if (Animated(item, frame)) moved = 1;
    sum += Mix64(reinterpret_cast<uintptr_t>(&item));
    ++made;
  };

  for (uint32_t base = 0; base < shadow_casters.count(); base += 4) {
    SphereClass cls[4];
    for (uint32_t i = 0; i < 4; ++i) {
      const RenderingObjectGroup* o = shadow_casters[base + i].object;
      const float reach = o->sphere_radius + far_z;
      cls[i] = DistanceSquared(o->sphere_centre, eye) < reach * reach
                   ? ClassifySphere(camera.planes, 6, o->sphere_centre, o->sphere_radius)
                   : SphereClass::kOutside;
    }
    for (uint32_t i = 0; i < 4; ++i) {
      SceneObjectEntry& e = shadow_casters[base + i];
      const RenderingObjectGroup& o = *e.object;
      if ((o.flags & RenderingObjectGroup::kClusterInstances) != 0 || cls[i] == SphereClass::kOutside) continue;
      const bool whole = cls[i] == SphereClass::kInside || (o.flags & RenderingObjectGroup::kSharedWorldBounds) != 0;
      for (uint32_t k = 0; k < e.current_items.count; ++k) {
        CallableRenderingObject& item = e.current_items.items[k];
        if (!Qualifies(item)) continue;
        if (whole || ClassifySphere(camera.planes, 6, item.sphere_centre, item.sphere_radius) != SphereClass::kOutside) {
          emit(item);
        }
      }
    }
  }
  // Order-independent: a commutative sum of full-address mixes, tied to the count. A
  // plain sum of the addresses' low words would collide whenever one array's items swap
  // for others of the same total (items 1 and 4 for 2 and 3), and a static light would
  // then keep a map of the old set.
  *signature = made == 0 ? 0 : sum ^ Mix64(made);
  *dirty = moved;
}

}  // namespace qor::gfxt
