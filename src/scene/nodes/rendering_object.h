#pragma once
// Everything the scene graph draws: a rendering object with bounds; a group (the drawable
// interface of a mesh component) with levels of detail, draw items per LOD, constants and
// the renderer's queries; the draw item itself. Groups are built on the game side, then
// changed only through render commands replayed at the frame hand-over; constants are
// created and uploaded on the rendering side.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/gpu_resource.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/material.h"
#include "scene/meshes/mesh_rendering_info.h"

namespace qor::gfx {
struct ShaderInputVertex;
}  // namespace qor::gfx

namespace qor::gfxt {

class CameraView;
class SkeletalBonePalette;

struct AABB {
  float min[3];
  float max[3];
};

class RenderingObjectBase {
 public:
  virtual ~RenderingObjectBase() = default;
  // centre = (min + max) / 2, radius = |max - centre| of the world bounds.
  void ComputeSphere();

  AABB local_bounds = {{0, 0, 0}, {0, 0, 0}};
  AABB world_bounds = {{0, 0, 0}, {0, 0, 0}};
  float sphere_centre[3] = {0, 0, 0};
  float sphere_radius = 0.0f;
};

// One primitive of one LOD.
class CallableRenderingObject : public RenderingObjectBase {
 public:
  void Setup(gfx::ShaderInputVertex* geometry, uint32_t start_index, uint32_t index_count,
             MeshRenderingInfo* primitive, SkeletalBonePalette* palette, Material* material, const AABB& box,
             TConstantBuffer<LODParameters>* lod_parameters);

  gfx::ShaderInputVertex* geometry = nullptr;
  uint32_t start_index = 0;
  uint32_t index_count = 0;
  MeshRenderingInfo* primitive = nullptr;
  SkeletalBonePalette* palette = nullptr;
  Material* material = nullptr;
  uint32_t instance_count = 0;
  void* instance_buffer = nullptr;
  void* extra_buffers[2] = {nullptr, nullptr};
  TConstantBuffer<LODParameters>* lod_parameters = nullptr;
  uint32_t last_move_frame = 0;
};

struct ItemSpan {
  CallableRenderingObject* items = nullptr;
  uint32_t count = 0;
};

class RenderingObjectGroup : public RenderingObjectBase {
 public:
  static constexpr uint32_t kMaxLods = 8;
  static constexpr uint8_t kNoLod = 0xFF;
  // Flag bits.
  static constexpr uint8_t kSharedWorldBounds = 0x02;
  static constexpr uint8_t kClusterInstances = 0x08;
  static constexpr uint8_t kWorldBoundsStale = 0x10;

  RenderingObjectGroup() = default;
  ~RenderingObjectGroup() override = default;

  virtual void UpdateConstants(gfx::CommandContext** context) { (void)context; }
  virtual void UpdateWorldBounds() {}
  virtual ItemSpan GetCurrentItems() { return {}; }
  virtual ItemSpan GetFadingItems() { return {}; }
  virtual ItemSpan GetLodItems(uint8_t lod) {
    (void)lod;
    return {};
  }
  virtual void CullClusters(const CameraView& view, bool test_near_far, const float min_screen_size[2],
                            uint32_t pass) {
    (void)view, (void)test_near_far, (void)min_screen_size, (void)pass;
  }
  virtual uint32_t GetVisibleInstanceCount(uint32_t pass) {
    (void)pass;
    return 0;
  }
  virtual gfx::StructuredBuffer* GetInstanceBuffer() { return nullptr; }
  virtual gfx::TypedBuffer* GetVisibleInstanceBuffer() { return nullptr; }
  virtual gfx::TypedBuffer* GetLodCountBuffer(uint8_t lod, bool second_set) {
    (void)lod, (void)second_set;
    return nullptr;
  }
  virtual uint32_t GetTotalItemCount() { return 0; }
  virtual gfx::TypedBuffer* GetInstanceWorkBuffer() { return nullptr; }
  virtual gfx::TypedBuffer* GetClusterDataBuffer() { return nullptr; }
  virtual gfx::IndirectArgsBuffer* GetIndirectArgs(uint8_t lod, uint32_t item) {
    (void)lod, (void)item;
    return nullptr;
  }
  virtual uint32_t GetVisibleClusterCount(uint32_t pass) {
    (void)pass;
    return 0;
  }
  virtual uint32_t GetClusterCount() { return 0; }
  virtual float GetCullDelay() { return 700.0f; }

  // LOD count (1 to 8), switch distances ({null or any, 0}: the default table) and
  // whether the object is culled beyond its last distance. Clears every ready marker.
  void InitLods(uint32_t lod_count, const float* distances, uint32_t distance_count, bool cull_beyond_last);
  // The data of `lod` became usable: slots borrow the nearest loaded LOD, a finer LOD
  // replaces a coarser substitute, a slot's own data always wins.
  void MarkLodReady(uint8_t lod);

  uint8_t max_lod = 0;
  uint8_t lod_limit = 0;
  uint8_t current_lod = 0;
  uint8_t fading_lod = kNoLod;
  uint8_t distance_count = 0;
  uint8_t flags = 0x05;
  float lod_fade = 1.0f;
  uint64_t fade_start = 0;
  uint8_t ready[kMaxLods] = {kNoLod, kNoLod, kNoLod, kNoLod, kNoLod, kNoLod, kNoLod, kNoLod};
  float distances[kMaxLods + 1] = {};
  memory::AllocatorBase* allocator = nullptr;
};

// The data of one LOD of a mesh group: its draw items, materials and LOD block.
struct MeshLod {
  CallableRenderingObject* items = nullptr;
  uint32_t item_count = 0;
  Material* materials = nullptr;
  uint32_t material_count = 0;
  TConstantBuffer<LODParameters> lod_parameters;
};

// The behaviour the static, skeletal and dynamic mesh groups share: items of the current
// and fading LOD, their constants, the primitive blocks and the world bounds.
class MeshObjectGroup : public RenderingObjectGroup {
 public:
  void UpdateConstants(gfx::CommandContext** context) override;
  void UpdateWorldBounds() override;
  ItemSpan GetCurrentItems() override { return ItemsOf(current_lod); }
  ItemSpan GetFadingItems() override { return ItemsOf(fading_lod); }

  util::AllocatedArray<MeshLod> lods;  // max_lod + 1 entries
  MeshRenderingInfo* primitives = nullptr;
  uint32_t primitive_count = 0;

 private:
  ItemSpan ItemsOf(uint8_t lod) const;
  void UploadMaterials(MeshLod& lod, gfx::CommandContext** context);
};

// The placeholder object of the scene graph: every operation is a default.
class DummyObjectGroup : public RenderingObjectGroup {};
DummyObjectGroup& GlobalDummyObjectGroup();

}  // namespace qor::gfxt
