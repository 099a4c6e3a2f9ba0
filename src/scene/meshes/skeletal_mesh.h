#pragma once
// The rendering-object group of a model: one primitive block per drawn node so every
// node moves on its own, bone skin matrices gathered into palettes uploaded to
// double-buffered GPU buffers, per-node bounds and up to eight LODs. The model node
// computes the movement on the game side; it reaches the group through render commands
// and the palettes' change marks.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/util/shared_ptr.h"
#include "scene/meshes/mesh_lod_data.h"
#include "scene/models/model_image.h"

namespace qor::gfxt {

// The skeleton of a model image, shared between a component and its clones.
struct SkeletonView {
  const uint8_t* image = nullptr;  // the model image (the view reads it through `model`)
  ModelImage model{nullptr, 0};
  SkeletonHeader header{};
};

struct SkeletonDeleter {
  void operator()(SkeletonView* view) const;
};
using SkeletonPtr = util::shared_ptr<SkeletonView, SkeletonDeleter>;

struct BoneOne {
  float inverse_rest[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float skin[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  uint8_t palettes[kMaxBonePalettes] = {0, 0, 0};
  uint8_t palette_count = 0;
};

class SkeletalBonePalette {
 public:
  ~SkeletalBonePalette() { Release(); }
  // Both buffers (48-byte elements, `bones` of them, dynamic) and the CPU block.
  bool Create(uint32_t bones, memory::AllocatorBase* allocator);
  void Release();
  // Copies the skin matrix behind each pointer into the packed array when changed.
  void Pack();
  // One pending upload: the other buffer becomes current and gets the packed matrices
  // (the first upload fills both).
  void Upload(gfx::CommandContext** context);

  memory::AllocatorBase* allocator = nullptr;
  const float** matrices = nullptr;  // bone_count pointers, then the packed matrices
  float* packed = nullptr;
  uint32_t bone_count = 0;
  gfx::StructuredBuffer buffers[2];
  void* mapped = nullptr;
  uint8_t both_need_data = 1;
  uint8_t changed = 1;
  uint8_t current = 0;
  uint8_t pending = 2;
};

struct NodeLODInfo {
  AABB local = kEmptyBox;
  AABB world = kEmptyBox;
};

using SkeletalMeshLODData = StaticMeshLODData;

class SkeletalMeshComponent : public MeshObjectGroup {
 public:
  static constexpr uint8_t kNodeBlocksChanged = 0x1;
  static constexpr uint8_t kBonesBoxValid = 0x2;
  static constexpr uint8_t kConstantsChanged = 0x20;  // group flag

  SkeletalMeshComponent() = default;
  ~SkeletalMeshComponent() override { Release(); }
  SkeletalMeshComponent(const SkeletalMeshComponent&) = delete;
  SkeletalMeshComponent& operator=(const SkeletalMeshComponent&) = delete;

  // Sizes every array from the skeleton. False when memory or a device buffer fails.
  bool Init(const SkeletonPtr& skeleton, uint32_t lod_count, const float* distances, uint32_t distance_count,
            bool cull_beyond_last, memory::AllocatorBase* allocator);
  void SetLod(uint32_t lod, MeshResourcePtr resource);
  bool Clone(SkeletalMeshComponent& source, memory::AllocatorBase* allocator);
  void Release();

  // The draw layer of every part (drawn node block).
  void SetPartDrawLayer(uint8_t layer) {
    for (MeshRenderingInfo& part : blocks_) part.draw_layer = layer;
  }

  void UpdateConstants(gfx::CommandContext** context) override;
  void UpdateWorldBounds() override;

  const SkeletonPtr& skeleton() const { return skeleton_; }
  util::AllocatedArray<BoneOne>& bones() { return bones_; }
  util::AllocatedArray<MeshRenderingInfo>& blocks() { return blocks_; }
  util::AllocatedArray<SkeletalBonePalette>& palettes() { return palettes_; }
  util::AllocatedArray<NodeLODInfo>& node_bounds() { return node_info_; }
  SkeletalMeshLODData& lod_data(uint32_t lod) { return lod_data_[lod]; }

  AABB bones_box = kEmptyBox;
  uint8_t uses_material_constants = 0;
  uint8_t mesh_flags = kNodeBlocksChanged;
  uint8_t constants_changed = 0;

 private:
  SkeletonPtr skeleton_;
  util::AllocatedArray<BoneOne> bones_;
  util::AllocatedArray<MeshRenderingInfo> blocks_;
  util::AllocatedArray<SkeletalBonePalette> palettes_;
  util::AllocatedArray<SkeletalMeshLODData> lod_data_;
  util::AllocatedArray<NodeLODInfo> node_info_;
};

class SkeletalMeshHolder {
 public:
  ~SkeletalMeshHolder() { Release(); }
  // Builds the component from a whole "qmdl" image (which must outlive the holder: the
  // skeleton and mesh tables are read in place). False, leaving the holder empty, for a
  // malformed model or mesh image.
  bool Load(const void* image, uint64_t size, memory::AllocatorBase* allocator);
  bool Clone(SkeletalMeshHolder& source, memory::AllocatorBase* allocator);
  // Packs changed palettes and raises the component's bounds-dirty and changed flags.
  void OnNodeUpdate();
  void Release();

  void* data = nullptr;
  memory::AllocatorBase* allocator = nullptr;
  SkeletalMeshComponent component;
};

// A skeleton share over a validated model image; empty for a malformed one.
SkeletonPtr MakeSkeleton(const void* image, uint64_t size, memory::AllocatorBase* allocator);

}  // namespace qor::gfxt
