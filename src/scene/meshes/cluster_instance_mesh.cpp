#include "scene/meshes/cluster_instance_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "runtime/archive/byte_order.h"
#include "runtime/time/time_stamp.h"
#include "scene/display/camera_view.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kFormatR32Uint = 30;
constexpr uint32_t kFormatR32G32B32A32Uint = 1;
constexpr uint32_t kIndirectArgsWords = 10;

void SphereOf(const AABB& box, float centre[3], float* radius) {
  float sq = 0.0f;
  for (int i = 0; i < 3; ++i) {
    centre[i] = (box.min[i] + box.max[i]) * 0.5f;
    const float d = box.max[i] - centre[i];
    sq += d * d;
  }
  *radius = std::sqrt(sq);
}

void MakeInstance(InstanceBufferData& out, const float* m) {
  std::memcpy(out.world, m, sizeof out.world);
  for (int axis = 0; axis < 3; ++axis) {
    const float len = std::sqrt(m[axis] * m[axis] + m[4 + axis] * m[4 + axis] + m[8 + axis] * m[8 + axis]);
    out.inverse_scale[axis] = 1.0f / len;
  }
  out.spare = 0.0f;
}

// A zero-filled typed buffer of `count` 32-bit words.
void CreateZeroed(gfx::TypedBuffer& buffer, uint64_t count) {
  buffer.Release();
  const std::vector<uint32_t> zeros(count, 0);
  buffer.Create(kFormatR32Uint, static_cast<uint32_t>(count), gfx::kBufferDefault, 1, zeros.data());
}

}  // namespace

InstanceImage::InstanceImage(const void* image, uint64_t size) : bytes_(static_cast<const uint8_t*>(image)) {
  if (bytes_ == nullptr || size < 0x10) return;
  clusters_ = util::LoadU32(bytes_ + 0x04);
  instances_ = util::LoadU32(bytes_ + 0x08);
  flags_ = util::LoadU32(bytes_ + 0x0C);
  const uint64_t record = gpu_layout() ? 64 : 48;
  if (0x10 + 32ull * clusters_ + record * instances_ > size) return;
  // The clusters' instances together fit the compacted visible list (one entry per
  // instance), so overlapping clusters cannot make it overflow.
  uint64_t total = 0;
  for (uint32_t i = 0; i < clusters_; ++i) {
    const InstanceClusterRecord c = Cluster(i);
    if (uint64_t{c.first} + c.count > instances_) return;
    total += c.count;
  }
  if (total > instances_) return;
  valid_ = true;
}

InstanceClusterRecord InstanceImage::Cluster(uint32_t i) const {
  InstanceClusterRecord r;
  std::memcpy(&r, bytes_ + 0x10 + 32ull * i, sizeof r);
  return r;
}

ClusterInstanceStaticMeshComponent::ClusterInstanceStaticMeshComponent() {
  flags |= kClusterInstances;
  lod_block_.data.fade = 1.0f;
}

void ClusterInstanceStaticMeshComponent::Init(uint32_t lod_count, const float* lod_distances, uint32_t count,
                                              bool cull_beyond_last, uint8_t max_distance_count,
                                              memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  InitLods(lod_count, lod_distances, count, cull_beyond_last);
  distance_count = std::min(lod_limit, max_distance_count);
  local_bounds = kEmptyBox;
  mesh_flags |= kInitialised;
  const uint32_t n = max_lod + 1u;
  lod_data_.Reset(n, allocator);
  lods_.Reset(n, allocator);
  indirect_args_.Reset(n, allocator);
  lod_counters_.Reset(2 * n, memory::GlobalAllocator());
  for (gfx::TypedBuffer& b : lod_counters_) b.Create(kFormatR32Uint, 1, gfx::kBufferDefault, 1, nullptr);
  visible_counts_.Reset(pass_count, memory::GlobalAllocator());
  flags = static_cast<uint8_t>((flags & ~1u) | ((mesh_flags & kInitialised) ? 1u : 0u));
}

void ClusterInstanceStaticMeshComponent::Setup(uint32_t capacity, uint32_t lod_count, const float* lod_distances,
                                               uint32_t count, bool cull_beyond_last, uint8_t max_distance_count,
                                               memory::AllocatorBase* alloc) {
  Init(lod_count, lod_distances, count, cull_beyond_last, max_distance_count, alloc);
  ReserveInstances(capacity, true, nullptr);
}

void ClusterInstanceStaticMeshComponent::ReserveInstances(uint32_t count, bool keep_cpu_copy, const void* initial) {
  if (count == 0) return;
  if (keep_cpu_copy) {
    auto* copy = static_cast<InstanceBufferData*>(allocator->Allocate(uint64_t{count} * sizeof(InstanceBufferData), 16));
    if (copy == nullptr) return;
    std::memset(copy, 0, uint64_t{count} * sizeof(InstanceBufferData));
    if (cpu_ != nullptr) {
      std::memcpy(copy, cpu_, uint64_t{std::min(capacity_, count)} * sizeof(InstanceBufferData));
      allocator->Free(cpu_);
    }
    cpu_ = copy;
    written_ = std::min(written_, count);
    mesh_flags |= kUploadInstances;
  } else if (cpu_ != nullptr) {
    // The GPU instances no longer match a CPU copy of another capacity.
    allocator->Free(cpu_);
    cpu_ = nullptr;
    written_ = 0;
    mesh_flags &= static_cast<uint8_t>(~kUploadInstances);
  }
  capacity_ = count;
  instance_buffer_.Release();
  instance_buffer_.Create(sizeof(InstanceBufferData), count, gfx::kBufferDefault, 0, 0, initial);
  CreateZeroed(visible_buffer_, count);
  CreateZeroed(work_buffer_, (mesh_flags & kInitialised) ? 2ull * count : count);
  BindInstances();
}

void ClusterInstanceStaticMeshComponent::BindInstances() {
  for (StaticMeshLODData& data : lod_data_) {
    StaticMeshComponent::SetInstanceBinding(data, instance_buffer_.element_count, &instance_buffer_, nullptr, nullptr);
  }
}

bool ClusterInstanceStaticMeshComponent::AddInstances(const float* matrices, uint32_t count) {
  const uint64_t total = uint64_t{written_} + count;
  if (total > std::numeric_limits<uint32_t>::max()) return false;
  if (total > capacity_ || cpu_ == nullptr) ReserveInstances(static_cast<uint32_t>(total), true, nullptr);
  if (cpu_ == nullptr || total > capacity_) return false;
  for (uint32_t i = 0; i < count; ++i) MakeInstance(cpu_[written_ + i], matrices + 12ull * i);
  written_ = static_cast<uint32_t>(total);
  mesh_flags |= kUploadInstances;
  return true;
}

bool ClusterInstanceStaticMeshComponent::SetInstances(const void* image, uint64_t size) {
  const InstanceImage view(image, size);
  if (!view.Valid()) return false;
  if (view.gpu_layout()) {
    ReserveInstances(view.instance_count(), false, view.instance_count() != 0 ? view.instances() : nullptr);
  } else {
    written_ = 0;
    ReserveInstances(view.instance_count(), true, nullptr);
    std::vector<float> matrices(12ull * view.instance_count());
    if (!matrices.empty()) std::memcpy(matrices.data(), view.instances(), matrices.size() * sizeof(float));
    AddInstances(matrices.data(), view.instance_count());
  }
  std::vector<InstanceClusterRecord> records(view.cluster_count());
  for (uint32_t i = 0; i < view.cluster_count(); ++i) records[i] = view.Cluster(i);
  return BuildClusters(records.data(), view.cluster_count());
}

bool ClusterInstanceStaticMeshComponent::BuildClusters(const InstanceClusterRecord* records, uint32_t count) {
  const uint32_t instances = instance_buffer_.element_count;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (uint64_t{records[i].first} + records[i].count > instances) return false;
    total += records[i].count;
  }
  // A pass's compacted list of visible instances has room for each instance once.
  if (total > instances) return false;
  if (uint64_t{pass_count} * count > std::numeric_limits<uint32_t>::max() / 16) return false;
  cluster_infos_.Reset(count, memory::GlobalAllocator());
  world_bounds = local_bounds;
  ComputeSphere();
  clusters_box = kEmptyBox;
  for (uint32_t i = 0; i < count; ++i) {
    InstanceClusterInfo& c = cluster_infos_[i];
    const float* b = records[i].box;
    c.local = c.world = {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}};
    SphereOf(c.local, c.centre, &c.radius);
    c.stamp = 0;
    c.first = records[i].first;
    c.count = records[i].count;
    c.flags = 0;
    GrowBox(clusters_box, b);
  }
  for (uint32_t& v : visible_counts_) v = 0;
  cluster_buffer_.Release();
  cluster_data_.Release();
  if (count != 0) {
    cluster_buffer_.Create(kFormatR32G32B32A32Uint, pass_count * count, gfx::kBufferDynamic, 0, nullptr);
    cluster_data_.Reset(pass_count * count, memory::GlobalAllocator());
  }
  return true;
}

void ClusterInstanceStaticMeshComponent::SetLod(uint32_t lod, MeshResourcePtr resource) {
  if (lod >= lods_.size() || !resource) return;
  SingleBlockBinder binder(&info_);
  if (!BuildLodData(lod_data_[lod], lods_[lod], resource, binder, &lod_block_, &uses_material_constants, allocator))
    return;
  util::AllocatedArray<gfx::IndirectArgsBuffer>& args = indirect_args_[lod];
  args.Reset(lods_[lod].item_count, memory::GlobalAllocator());
  for (gfx::IndirectArgsBuffer& a : args) a.Create(kIndirectArgsWords, nullptr);
  const MeshHeader h = resource->Image().header();
  GrowBox(local_bounds, h.box);
  std::memcpy(mesh_box, h.box, sizeof mesh_box);
  mesh_flags |= kMeshBoundsChanged;
  BindInstances();
  struct Ready {
    ClusterInstanceStaticMeshComponent* component;
    uint8_t lod;
  };
  mirra::PostRenderCommand(Ready{this, static_cast<uint8_t>(lod)},
                           [](Ready& r) { r.component->MarkClusterLodReady(r.lod); });
}

void ClusterInstanceStaticMeshComponent::MarkClusterLodReady(uint8_t lod) {
  MarkLodReady(lod);
  if ((mesh_flags & kCastsShadows) || lod >= lods_.size()) return;
  const MeshLod& l = lods_[lod];
  for (uint32_t i = 0; i < l.item_count; ++i) {
    const ShaderSet* set = l.items[i].material != nullptr ? l.items[i].material->shader_set : nullptr;
    if (set != nullptr && !(set->flags & kShaderSetNoShadow)) {
      mesh_flags |= kCastsShadows;
      return;
    }
  }
}

void ClusterInstanceStaticMeshComponent::Release() {
  for (uint32_t i = 0; i < lod_data_.size() && i < lods_.size(); ++i) ReleaseLodData(lod_data_[i], lods_[i]);
  lod_data_.Release();
  lods_.Release();
  lod_block_.buffer.Release();
  lod_block_.created = 0;
  info_.buffer.Release();
  info_.created = 0;
  if (cpu_ != nullptr) allocator->Free(cpu_);
  cpu_ = nullptr;
  capacity_ = written_ = 0;
  lod_counters_.Release();
  work_buffer_.Release();
  visible_buffer_.Release();
  instance_buffer_.Release();
  visible_counts_.Release();
  indirect_args_.Release();
  cluster_buffer_.Release();
  cluster_data_.Release();
  cluster_infos_.Release();
}

ItemSpan ClusterInstanceStaticMeshComponent::ItemsOf(uint8_t lod) const {
  if (lod > max_lod || lod >= lods_.size()) return {};
  return {lods_[lod].items, lods_[lod].item_count};
}

ItemSpan ClusterInstanceStaticMeshComponent::GetLodItems(uint8_t lod) {
  if (lod >= kMaxLods || ready[lod] != lod) return {};
  return ItemsOf(lod);
}

gfx::TypedBuffer* ClusterInstanceStaticMeshComponent::GetLodCountBuffer(uint8_t lod, bool second_set) {
  const uint32_t n = max_lod + 1u;
  const uint32_t i = second_set ? n + lod : lod;
  return lod < n && i < lod_counters_.size() ? &lod_counters_[i] : nullptr;
}

uint32_t ClusterInstanceStaticMeshComponent::GetTotalItemCount() {
  uint32_t total = 0;
  for (uint32_t lod = 0; lod <= max_lod && lod < lods_.size(); ++lod) total += lods_[lod].item_count;
  return (flags & 1) ? 2 * total : total;
}

gfx::IndirectArgsBuffer* ClusterInstanceStaticMeshComponent::GetIndirectArgs(uint8_t lod, uint32_t item) {
  if (lod >= kMaxLods || lod >= indirect_args_.size() || ready[lod] != lod) return nullptr;
  return item < indirect_args_[lod].size() ? &indirect_args_[lod][item] : nullptr;
}

uint32_t ClusterInstanceStaticMeshComponent::GetVisibleInstanceCount(uint32_t pass) {
  if (pass >= visible_counts_.size() || cluster_data_.empty()) return 0;
  const InstanceClusterData* d = ClusterData(pass);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < visible_counts_[pass]; ++i) sum += d[i].z;
  return sum;
}

void ClusterInstanceStaticMeshComponent::UpdateConstants(gfx::CommandContext** context) {
  for (uint32_t lod = 0; lod <= max_lod && lod < lods_.size(); ++lod) {
    for (uint32_t m = 0; m < lods_[lod].material_count; ++m) lods_[lod].materials[m].UpdateConstants(context);
  }
  lod_block_.Upload(context, kLodParametersId);
  info_.Update(context);
  if (!cluster_data_.empty()) {
    if (void* p = gfx::MapBuffer(cluster_buffer_, context))
      std::memcpy(p, cluster_data_.data(), uint64_t{cluster_data_.size()} * sizeof(InstanceClusterData));
    gfx::UnmapBuffer(cluster_buffer_, context);
  }
  if ((mesh_flags & kUploadInstances) && cpu_ != nullptr && written_ != 0) {
    (*context)->UpdateSubresource(instance_buffer_, cpu_, written_ * static_cast<uint32_t>(sizeof(InstanceBufferData)));
  }
  mesh_flags &= static_cast<uint8_t>(~kUploadInstances);
}

void ClusterInstanceStaticMeshComponent::UpdateWorldBounds() {
  world_bounds = local_bounds;
  ComputeSphere();
  flags &= static_cast<uint8_t>(~kWorldBoundsStale);
}

void ClusterInstanceStaticMeshComponent::CullClusters(const CameraView& view, bool test_near_far,
                                                      const float min_size[2], uint32_t pass) {
  if (lod_limit == 0 || pass >= pass_count || pass >= visible_counts_.size() || cluster_data_.empty()) return;
  if (pass != 0 && !(mesh_flags & kCastsShadows)) {
    visible_counts_[pass] = 0;
    return;
  }
  const uint32_t cluster_count = cluster_infos_.size();
  InstanceClusterData* out = cluster_data_.data() + uint64_t{cluster_count} * pass;
  const float last_distance = distances[max_lod];
  // The fade-out window counts cull_delay x 1000 counter ticks, so its length depends on
  // the counter. Ours ticks in nanoseconds, where that is 0.7 ms and no window at all, so
  // the window is cull_delay milliseconds (the same count on a microsecond counter).
  const int64_t window = (mesh_flags & kInitialised)
                             ? static_cast<int64_t>(cull_delay / 1000.0 / util::TimeStamp::Period())
                             : 0;
  const int64_t now = util::TimeStamp::Now();
  const math::Matrix44& proj = view.projection;
  const bool orthographic = proj.m[3][3] == 1.0f;
  const float* depth_row = view.view.m[2];
  const uint32_t plane_count = test_near_far ? 6 : 4;
  const bool distance_test = lod_limit != max_lod && test_near_far;
  uint32_t visible = 0;
  for (uint32_t i = 0; i < cluster_count; ++i) {
    InstanceClusterInfo& info = cluster_infos_[i];
    if (pass != 0 && (info.flags & kCulledByDistance)) continue;
    const float c[3] = {sphere_centre[0] + info.centre[0], sphere_centre[1] + info.centre[1],
                        sphere_centre[2] + info.centre[2]};
    const float r = sphere_radius + info.radius;
    bool in_view = true;
    for (uint32_t p = 0; p < plane_count && in_view; ++p) {
      const math::Plane& pl = view.planes[p];
      in_view = pl.nx * c[0] + pl.ny * c[1] + pl.nz * c[2] + pl.d < r;
    }
    float sx = min_size[0], sy = min_size[1];
    if (!orthographic) {
      const float depth = std::fabs(depth_row[0] * c[0] + depth_row[1] * c[1] + depth_row[2] * c[2] + depth_row[3]);
      sx *= depth;
      sy *= depth;
    }
    const bool small = r * proj.m[0][0] < sx || r * proj.m[1][1] < sy;
    bool beyond = false;
    if (distance_test) {
      const float dx = c[0] - view.eye[0], dy = c[1] - view.eye[1], dz = c[2] - view.eye[2];
      beyond = std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) - r) > last_distance;
    }
    bool accept = false;
    uint32_t mark = 0;
    if (pass == 0) {
      const uint32_t old = info.flags & kPassBits;
      info.flags &= ~kPassBits;
      if (!in_view) info.flags |= kOutsideView;
      if (small) info.flags |= kTooSmall;
      if (in_view && !small) {
        if (!beyond) {
          accept = true;
        } else if (!(info.flags & kStamped)) {
          info.stamp = now;
          info.flags |= kStamped;
          accept = true;
        } else if (info.stamp + window > now) {
          info.flags |= kCulledByDistance;
        } else {
          accept = true;
        }
      }
      mark = old != 0 ? 1 : 0;
    } else {
      accept = in_view && !small && !beyond;
      mark = (info.flags & kPassBits) != 0 ? 1 : 0;
    }
    if (accept) out[visible++] = {0, info.first, info.count, mark};
  }
  visible_counts_[pass] = visible;
  uint32_t start = 0;
  for (uint32_t i = 0; i < visible; ++i) {
    out[i].x = start;
    start += out[i].z;
  }
}

}  // namespace qor::gfxt
