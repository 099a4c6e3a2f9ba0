#include "scene/meshes/skeletal_mesh.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/commands/render_command_queue.h"
#include "runtime/math/matrix_ops.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kMatrixBytes = 48;

math::Matrix34 ToMatrix(const float (&m)[12]) {
  math::Matrix34 out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}

bool EmptyBox(const AABB& b) { return b.min[0] > b.max[0]; }

void GrowBy(AABB& box, const AABB& other) {
  const float six[6] = {other.min[0], other.min[1], other.min[2], other.max[0], other.max[1], other.max[2]};
  GrowBox(box, six);
}

// Drawn nodes pick their block by the record's node index and their palette by that node's
// palette byte; records of other nodes are not drawn.
struct NodeBinder final : ItemBinder {
  NodeBinder(SkeletalMeshComponent& c) : c(c) {}
  bool Bind(const MeshPrimitiveRecord& r, MeshRenderingInfo** primitive, SkeletalBonePalette** palette) override {
    if (r.node >= c.blocks().size()) return false;
    *primitive = &c.blocks()[r.node];
    const int8_t p = c.skeleton()->model.Node(r.node).palette;
    *palette = p >= 0 && static_cast<uint32_t>(p) < c.palettes().size() ? &c.palettes()[static_cast<uint32_t>(p)] : nullptr;
    return true;
  }
  SkeletalMeshComponent& c;
};

}  // namespace

void SkeletonDeleter::operator()(SkeletonView* view) const { memory::Delete(memory::GlobalAllocator(), view); }

SkeletonPtr MakeSkeleton(const void* image, uint64_t size, memory::AllocatorBase* allocator) {
  SkeletonPtr out;
  const ModelImage model(image, size);
  if (!model.Valid()) return out;
  SkeletonView* view = memory::New<SkeletonView>(memory::GlobalAllocator());
  if (view == nullptr) return out;
  view->image = static_cast<const uint8_t*>(image);
  view->model = model;
  view->header = model.skeleton();
  out.Adopt(view, allocator != nullptr ? allocator : memory::GlobalAllocator());
  return out;
}

bool SkeletalBonePalette::Create(uint32_t bones, memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc;
  bone_count = bones;
  if (bones == 0) return true;
  const uint64_t bytes = uint64_t{bones} * sizeof(float*) + uint64_t{bones} * kMatrixBytes;
  auto* block = static_cast<uint8_t*>(allocator->Allocate(bytes, 16));
  if (block == nullptr) return false;
  std::memset(block, 0, bytes);
  matrices = reinterpret_cast<const float**>(block);
  packed = reinterpret_cast<float*>(block + uint64_t{bones} * sizeof(float*));
  for (gfx::StructuredBuffer& b : buffers) b.Create(kMatrixBytes, bones, gfx::kBufferDynamic, 0, 0, nullptr);
  both_need_data = 1;
  changed = 1;
  current = 0;
  pending = 2;
  return true;
}

void SkeletalBonePalette::Release() {
  for (gfx::StructuredBuffer& b : buffers) b.Release();
  if (matrices != nullptr) allocator->Free(matrices);
  matrices = nullptr;
  packed = nullptr;
  bone_count = 0;
}

void SkeletalBonePalette::Pack() {
  if (!changed) return;
  for (uint32_t i = 0; i < bone_count; ++i) {
    if (matrices[i] != nullptr) std::memcpy(packed + 12ull * i, matrices[i], kMatrixBytes);
  }
  changed = 0;
  pending = 2;
}

void SkeletalBonePalette::Upload(gfx::CommandContext** context) {
  if (pending == 0 || bone_count == 0) return;
  current ^= 1;
  const uint32_t bytes = bone_count * kMatrixBytes;
  if ((mapped = gfx::MapBuffer(buffers[current], context)) != nullptr) std::memcpy(mapped, packed, bytes);
  gfx::UnmapBuffer(buffers[current], context);
  if (both_need_data) {
    if (void* other = gfx::MapBuffer(buffers[current ^ 1], context)) std::memcpy(other, packed, bytes);
    gfx::UnmapBuffer(buffers[current ^ 1], context);
    both_need_data = 0;
  }
  mapped = nullptr;
  --pending;
}

bool SkeletalMeshComponent::Init(const SkeletonPtr& skeleton, uint32_t lod_count, const float* lod_distances,
                                 uint32_t distance_count, bool cull_beyond_last, memory::AllocatorBase* alloc) {
  Release();
  if (!skeleton) return false;
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  skeleton_ = skeleton;
  const ModelImage& model = skeleton_->model;
  const SkeletonHeader& h = skeleton_->header;
  InitLods(lod_count, lod_distances, distance_count, cull_beyond_last);
  flags |= kSharedWorldBounds;
  if (!lod_data_.Reset(max_lod + 1u, allocator) || !lods.Reset(max_lod + 1u, allocator) ||
      !blocks_.Reset(h.block_count, allocator) || !bones_.Reset(h.bone_count, allocator) ||
      !palettes_.Reset(h.palette_count, allocator) || !node_info_.Reset(h.drawn_count, allocator)) {
    Release();
    return false;
  }
  primitives = blocks_.data();
  primitive_count = blocks_.size();
  for (uint32_t b = 0; b < h.bone_count; ++b) {
    math::Matrix34 inverse;
    if (math::InvertAffineMatrix34(inverse, ToMatrix(model.Node(h.first_bone + b).rest)))
      std::memcpy(bones_[b].inverse_rest, inverse.m, sizeof inverse.m);
  }
  for (uint32_t p = 0; p < h.palette_count; ++p) {
    uint32_t count = 0;
    model.PaletteEntries(p, &count);
    if (!palettes_[p].Create(count, allocator)) {
      Release();
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // The image reader guarantees the bone exists and is in at most three palettes.
      BoneOne& bone = bones_[model.PaletteBone(p, i) - h.first_bone];
      palettes_[p].matrices[i] = bone.skin;
      if (bone.palette_count < kMaxBonePalettes) bone.palettes[bone.palette_count++] = static_cast<uint8_t>(p);
    }
  }
  for (uint32_t n = 0; n < h.drawn_count; ++n) blocks_[n].SetWorld(ToMatrix(model.Node(n).rest));
  mesh_flags |= kNodeBlocksChanged;
  local_bounds = world_bounds = kEmptyBox;
  return true;
}

void SkeletalMeshComponent::SetLod(uint32_t lod, MeshResourcePtr resource) {
  if (!skeleton_ || lod >= lods.size() || !resource) return;
  NodeBinder binder(*this);
  if (!BuildLodData(lod_data_[lod], lods[lod], resource, binder, &lods[lod].lod_parameters, &uses_material_constants,
                    allocator))
    return;
  const MeshImage image = resource->Image();
  for (uint32_t i = 0; i < image.header().node_bounds_count; ++i) {
    const MeshNodeBoundsRecord r = image.NodeBounds(i);
    if (r.node < node_info_.size()) GrowBox(node_info_[r.node].local, r.box);
  }
  struct Ready {
    SkeletalMeshComponent* component;
    uint8_t lod;
  };
  mirra::PostRenderCommand(Ready{this, static_cast<uint8_t>(lod)}, [](Ready& r) { r.component->MarkLodReady(r.lod); });
}

bool SkeletalMeshComponent::Clone(SkeletalMeshComponent& source, memory::AllocatorBase* alloc) {
  if (!Init(source.skeleton_, source.max_lod + 1u, source.distances, source.max_lod + 1u,
            source.max_lod != source.lod_limit, alloc))
    return false;
  for (uint32_t lod = 0; lod < source.lod_data_.size(); ++lod) {
    if (source.lod_data_[lod].resource) SetLod(lod, source.lod_data_[lod].resource);
  }
  return true;
}

void SkeletalMeshComponent::Release() {
  for (uint32_t i = 0; i < lod_data_.size() && i < lods.size(); ++i) ReleaseLodData(lod_data_[i], lods[i]);
  lod_data_.Release();
  lods.Release();
  palettes_.Release();
  blocks_.Release();
  bones_.Release();
  node_info_.Release();
  primitives = nullptr;
  primitive_count = 0;
  skeleton_.Reset();
}

void SkeletalMeshComponent::UpdateConstants(gfx::CommandContext** context) {
  MeshObjectGroup::UpdateConstants(context);
  for (SkeletalBonePalette& p : palettes_) p.Upload(context);
}

void SkeletalMeshComponent::UpdateWorldBounds() {
  AABB box = kEmptyBox;
  for (uint32_t n = 0; n < node_info_.size() && n < blocks_.size(); ++n) {
    NodeLODInfo& info = node_info_[n];
    if (blocks_[n].moved != 0 && !EmptyBox(info.local)) {
      const float* w = blocks_[n].data.world;
      math::Matrix34 world;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) world.m[r][c] = w[r * 4 + c];
      info.world = kEmptyBox;
      for (int k = 0; k < 8; ++k) {
        math::Vector3 p{(k & 1) ? info.local.max[0] : info.local.min[0], (k & 2) ? info.local.max[1] : info.local.min[1],
                        (k & 4) ? info.local.max[2] : info.local.min[2]};
        math::TransformPoint34InPlace(p, world);
        const float six[6] = {p.x, p.y, p.z, p.x, p.y, p.z};
        GrowBox(info.world, six);
      }
    }
    if (!EmptyBox(info.world)) GrowBy(box, info.world);
  }
  if (mesh_flags & kBonesBoxValid) GrowBy(box, bones_box);
  local_bounds = world_bounds = box;
  ComputeSphere();
  flags &= static_cast<uint8_t>(~kWorldBoundsStale);
}

bool SkeletalMeshHolder::Load(const void* image, uint64_t size, memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  SkeletonPtr skeleton = MakeSkeleton(image, size, allocator);
  if (!skeleton) return false;
  MeshResourcePtr mesh =
      MakeMeshResource(skeleton->model.mesh(), skeleton->model.mesh_size(), false, allocator);
  if (!mesh || !component.Init(skeleton, 1, nullptr, 0, false, allocator)) return false;
  component.SetLod(0, mesh);
  return true;
}

bool SkeletalMeshHolder::Clone(SkeletalMeshHolder& source, memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  return component.Clone(source.component, allocator);
}

void SkeletalMeshHolder::OnNodeUpdate() {
  SkeletalMeshComponent& c = component;
  bool changed = false;
  for (SkeletalBonePalette& p : c.palettes()) {
    p.Pack();
    changed = changed || p.pending > 0;
  }
  if (c.mesh_flags & SkeletalMeshComponent::kNodeBlocksChanged) {
    c.flags |= RenderingObjectGroup::kWorldBoundsStale;
    c.mesh_flags &= static_cast<uint8_t>(~SkeletalMeshComponent::kNodeBlocksChanged);
  }
  for (MeshRenderingInfo& b : c.blocks()) changed = changed || !b.created || b.dirty;
  if (c.constants_changed) {
    changed = true;
    c.constants_changed = 0;
  }
  if (changed) c.flags |= SkeletalMeshComponent::kConstantsChanged;
}

void SkeletalMeshHolder::Release() {
  component.Release();
  if (data != nullptr && allocator != nullptr) allocator->Free(data);
  data = nullptr;
}

}  // namespace qor::gfxt
