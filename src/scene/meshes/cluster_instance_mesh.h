#pragma once
// Props placed thousands of times (vegetation, rocks): one static mesh of up to eight LODs
// plus a list of instance world matrices grouped into spatial clusters. Each frame and
// culling pass the clusters are culled on the CPU against the pass's view; the survivors
// go into a per-pass table from which the renderer culls instances, picks LODs and draws
// indirectly on the GPU.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "runtime/memory/allocated_array.h"
#include "scene/meshes/mesh_lod_data.h"
#include "scene/meshes/static_mesh_component.h"

namespace qor::gfxt {

// One instance as the GPU reads it: a 3 x 4 world matrix, the reciprocal lengths of its
// three axis columns, a float left to the renderer.
struct InstanceBufferData {
  float world[12];
  float inverse_scale[3];
  float spare;
};
static_assert(sizeof(InstanceBufferData) == 64);

// One visible cluster of one pass: x start in the pass's compacted instance list, y first
// instance, z instance count, w 1 when the cluster was not drawn before (see CullClusters).
struct InstanceClusterData {
  uint32_t x, y, z, w;
};
static_assert(sizeof(InstanceClusterData) == 16);

// A cluster record of an instance image.
struct InstanceClusterRecord {
  uint32_t first;
  uint32_t count;
  float box[6];
};
static_assert(sizeof(InstanceClusterRecord) == 32);

// A view of an instance image: 16-byte header (cluster count, instance count, flags bit 1
// GPU layout), the cluster records, then the instances (64 or 48 bytes each). Valid()
// holds when both tables fit the image, every cluster's range lies in the instances and
// the clusters' counts add up to at most the instance count.
class InstanceImage {
 public:
  static constexpr uint32_t kGpuLayout = 0x2;
  InstanceImage(const void* image, uint64_t size);
  bool Valid() const { return valid_; }
  uint32_t cluster_count() const { return clusters_; }
  uint32_t instance_count() const { return instances_; }
  bool gpu_layout() const { return (flags_ & kGpuLayout) != 0; }
  InstanceClusterRecord Cluster(uint32_t i) const;
  const uint8_t* instances() const { return bytes_ + 0x10 + 32ull * clusters_; }

 private:
  const uint8_t* bytes_;
  uint32_t clusters_ = 0, instances_ = 0, flags_ = 0;
  bool valid_ = false;
};

// An engine mesh whose shape is marked instanced makes one of these with a reservation
// of its level count + 1 instances and feeds it levels, world matrix and visibility. No
// game code fills instances (AddInstances, SetInstances, BuildClusters): nothing in the
// game places instanced props, so the instance list stays empty in play and only
// tests reach those operations.
class ClusterInstanceStaticMeshComponent : public RenderingObjectGroup {
 public:
  // Cluster flag bits (pass 0).
  static constexpr uint32_t kCulledByDistance = 0x02;
  static constexpr uint32_t kOutsideView = 0x04;
  static constexpr uint32_t kTooSmall = 0x08;
  static constexpr uint32_t kPassBits = 0x1E;
  static constexpr uint32_t kStamped = 0x20;
  // Component flag bits.
  static constexpr uint8_t kMeshBoundsChanged = 0x1;
  static constexpr uint8_t kInitialised = 0x2;
  static constexpr uint8_t kUploadInstances = 0x4;
  static constexpr uint8_t kCastsShadows = 0x8;

  struct InstanceClusterInfo {
    AABB local;
    AABB world;
    float centre[3];
    float radius;
    int64_t stamp;  // counter ticks of the first frame found beyond the last LOD distance
    uint32_t first;
    uint32_t count;
    uint32_t flags;
  };

  ClusterInstanceStaticMeshComponent();
  ~ClusterInstanceStaticMeshComponent() override { Release(); }
  ClusterInstanceStaticMeshComponent(const ClusterInstanceStaticMeshComponent&) = delete;
  ClusterInstanceStaticMeshComponent& operator=(const ClusterInstanceStaticMeshComponent&) = delete;

  void Init(uint32_t lod_count, const float* distances, uint32_t distance_count, bool cull_beyond_last,
            uint8_t max_distance_count, memory::AllocatorBase* allocator);
  void Setup(uint32_t instance_capacity, uint32_t lod_count, const float* distances, uint32_t distance_count,
             bool cull_beyond_last, uint8_t max_distance_count, memory::AllocatorBase* allocator);
  void ReserveInstances(uint32_t count, bool keep_cpu_copy, const void* initial);
  // Appends 3 x 4 matrices (12 floats each), growing every instance buffer to exactly the
  // new total when the capacity is exceeded. False when the total would pass 32 bits.
  bool AddInstances(const float* matrices, uint32_t count);
  // Instances and clusters from an instance image; false, changing nothing, for a
  // malformed one.
  bool SetInstances(const void* image, uint64_t size);
  // False, changing nothing, when a cluster's range passes the instances or the counts
  // add up to more than the instances (the visible list holds each instance once).
  bool BuildClusters(const InstanceClusterRecord* records, uint32_t count);
  void SetLod(uint32_t lod, MeshResourcePtr resource);
  void MarkClusterLodReady(uint8_t lod);
  void Release();

  void UpdateConstants(gfx::CommandContext** context) override;
  void UpdateWorldBounds() override;
  ItemSpan GetCurrentItems() override { return ItemsOf(current_lod); }
  ItemSpan GetFadingItems() override { return ItemsOf(fading_lod); }
  ItemSpan GetLodItems(uint8_t lod) override;
  // Passes at or beyond the pass count are ignored (their table has no room).
  void CullClusters(const CameraView& view, bool test_near_far, const float min_screen_size[2],
                    uint32_t pass) override;
  uint32_t GetVisibleInstanceCount(uint32_t pass) override;
  uint32_t GetVisibleClusterCount(uint32_t pass) override {
    return pass < visible_counts_.size() ? visible_counts_[pass] : 0;
  }
  uint32_t GetClusterCount() override { return cluster_infos_.size(); }
  gfx::StructuredBuffer* GetInstanceBuffer() override { return &instance_buffer_; }
  gfx::TypedBuffer* GetVisibleInstanceBuffer() override { return &visible_buffer_; }
  gfx::TypedBuffer* GetLodCountBuffer(uint8_t lod, bool second_set) override;
  uint32_t GetTotalItemCount() override;
  gfx::TypedBuffer* GetInstanceWorkBuffer() override { return &work_buffer_; }
  gfx::TypedBuffer* GetClusterDataBuffer() override { return &cluster_buffer_; }
  gfx::IndirectArgsBuffer* GetIndirectArgs(uint8_t lod, uint32_t item) override;
  float GetCullDelay() override { return cull_delay; }

  const InstanceClusterData* ClusterData(uint32_t pass) const {
    return cluster_data_.data() + uint64_t{cluster_infos_.size()} * pass;
  }
  InstanceClusterInfo& cluster(uint32_t i) { return cluster_infos_[i]; }
  uint32_t instance_capacity() const { return capacity_; }
  uint32_t instances_written() const { return written_; }
  const InstanceBufferData* cpu_instances() const { return cpu_; }
  StaticMeshLODData& lod_data(uint32_t lod) { return lod_data_[lod]; }
  MeshRenderingInfo& rendering_info() { return info_; }

  uint32_t pass_count = 5;
  float cull_delay = 700.0f;  // milliseconds
  AABB clusters_box = kEmptyBox;
  float mesh_box[6] = {0, 0, 0, 0, 0, 0};
  uint8_t mesh_flags = kMeshBoundsChanged;
  uint8_t uses_material_constants = 0;
  // Handed to the GPU culling as they are: an 8-byte parameter pair, then two words.
  uint32_t gpu_parameters[4] = {0, 0, 0, 0};

 private:
  ItemSpan ItemsOf(uint8_t lod) const;
  void BindInstances();

  MeshRenderingInfo info_;
  util::AllocatedArray<StaticMeshLODData> lod_data_;
  util::AllocatedArray<MeshLod> lods_;
  TConstantBuffer<LODParameters> lod_block_;
  gfx::StructuredBuffer instance_buffer_;
  InstanceBufferData* cpu_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t written_ = 0;
  gfx::TypedBuffer work_buffer_;
  util::AllocatedArray<util::AllocatedArray<gfx::IndirectArgsBuffer>> indirect_args_;
  gfx::TypedBuffer visible_buffer_;
  util::AllocatedArray<gfx::TypedBuffer> lod_counters_;
  util::AllocatedArray<uint32_t> visible_counts_;
  gfx::TypedBuffer cluster_buffer_;
  util::AllocatedArray<InstanceClusterData> cluster_data_;
  util::AllocatedArray<InstanceClusterInfo> cluster_infos_;
};

}  // namespace qor::gfxt
