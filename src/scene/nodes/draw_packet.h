#pragma once
// What a traversal hands to the renderer: draw packets per view, the views it is run for
// and the per-object entries it works on.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "scene/nodes/rendering_object.h"
#include "scene/nodes/scene_array.h"

namespace qor::gfxt {

struct DrawPacket {
  CallableRenderingObject* item;
  float distance;  // sort key
  uint8_t instanced;
  uint8_t second_pass;
  uint32_t instance_count;
  gfx::StructuredBuffer* instance_buffer;
  gfx::TypedBuffer* instance_work_buffer;
  gfx::IndirectArgsBuffer* indirect_args;
  gfx::TypedBuffer* lod_count_buffer;

  // item, distance = max(0, |item sphere centre - eye| - item sphere radius), ordinary.
  void SetDistanceKey(CallableRenderingObject* draw_item, const float eye[3]);
};

using DrawPacketArray = SceneArray<DrawPacket>;

struct PacketCollector {
  uint8_t view_index = 0;
  DrawPacketArray packets;
};

struct TraversalView {
  uint8_t kind = 0;  // 0 the main view, anything else a shadow view
  uint8_t test_near_far = 0;
  CameraView* camera = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct TraversalViews {
  const TraversalView* views;
  uint32_t count;
};

struct SceneObjectEntry {
  RenderingObjectGroup* object;
  ItemSpan current_items;
  ItemSpan fading_items;
};

// The three culling outcomes of a sphere against a set of planes.
enum class SphereClass : uint8_t { kOutside, kPartly, kInside };

// s = plane . centre + d: outside when s > r for some plane, inside when -s >= r for all.
SphereClass ClassifySphere(const math::Plane* planes, uint32_t plane_count, const float centre[3], float radius);

// The camera position of a view (the translation of its view-to-world matrix).
void CameraEye(const CameraView& camera, float eye[3]);

}  // namespace qor::gfxt
