#pragma once
// Stationary light sectors (one per stage chunk's light set) and dynamic light nodes,
// and the per-frame gathering of the lights that can reach the main view. Sectors are
// built on the game side and linked and unlinked by render commands at the hand-over,
// so the gathering on the rendering side never sees a half-built sector.
#include <cstdint>

#include "runtime/math/math_types.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/linked_list_node.h"
#include "scene/lights/local_light.h"

namespace qor::gfxt {

class CameraView;

// Light set image: u32 (unused), u32 total, u32 point count P, u32 spot count S, then
// P 32-byte point records and S 56-byte spot records, little-endian.
inline constexpr uint64_t kLightSetHeaderSize = 0x10;
inline constexpr uint64_t kPointLightRecordSize = 32;
inline constexpr uint64_t kSpotLightRecordSize = 56;

class StationaryLightSector : public util::TLinkedListNode<StationaryLightSector> {
 public:
  // Builds the lights in world space from a validated image; false for a bad image.
  bool Build(const void* image, uint64_t size, const math::Matrix34& transform);

  uint8_t ready = 0;
  util::AllocatedArray<LocalLight> lights;
  float local_box[2][3] = {};
  float world_box[2][3] = {};
  float sphere_centre[3] = {0, 0, 0};
  float sphere_radius = 0.0f;
};

struct DynamicLightNode {
  DynamicLightNode* previous = nullptr;
  DynamicLightNode* next = nullptr;
  LocalLight light;
};

struct DirectionalLight {
  float direction[3];
  float colour[3];
  float intensity;
};

struct GatheredLights {
  LocalLight* const* lights;
  uint32_t count;
};

void InitializeLightSectors(memory::AllocatorBase* allocator);
// Null when the image is refused (too small, counts beyond its bytes) or out of memory.
StationaryLightSector* AddStationaryLightSector(const void* image, uint64_t size, const math::Matrix34& transform);
void RemoveStationaryLightSector(StationaryLightSector* sector);
// A dynamic light from the pool, linked at the next hand-over; null without a pool.
DynamicLightNode* AddDynamicLight(const LocalLight& light);
void RemoveDynamicLight(DynamicLightNode* node);
// Rendering side, once per frame.
GatheredLights GatherVisibleLights(const CameraView& view);
void ReleaseLightSectors();

// State readers for the renderer and tests.
uint32_t RegisteredLightTotal();
uint32_t DynamicLightCount();
DirectionalLight& DefaultDirectionalLight();
inline constexpr float kMaxLightDistance = 200.0f;

}  // namespace qor::gfxt
