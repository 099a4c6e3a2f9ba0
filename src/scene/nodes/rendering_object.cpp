#include "scene/nodes/rendering_object.h"

#include <algorithm>
#include <cmath>

#include "runtime/math/matrix_ops.h"
#include "scene/display/constant_buffer_names.h"

namespace qor::gfxt {

namespace {
constexpr float kDefaultLodDistances[RenderingObjectGroup::kMaxLods] = {25, 50, 80, 100, 150, 200, 250, 300};
constexpr float kFloatMax = 3.4028235e38f;
}  // namespace

void RenderingObjectBase::ComputeSphere() {
  float sq = 0.0f;
  for (int i = 0; i < 3; ++i) {
    sphere_centre[i] = (world_bounds.min[i] + world_bounds.max[i]) * 0.5f;
    const float d = world_bounds.max[i] - sphere_centre[i];
    sq += d * d;
  }
  sphere_radius = std::sqrt(sq);
}

void CallableRenderingObject::Setup(gfx::ShaderInputVertex* geometry_in, uint32_t start, uint32_t count,
                                    MeshRenderingInfo* primitive_in, SkeletalBonePalette* palette_in,
                                    Material* material_in, const AABB& box,
                                    TConstantBuffer<LODParameters>* lod_parameters_in) {
  geometry = geometry_in;
  start_index = start;
  index_count = count;
  primitive = primitive_in;
  palette = palette_in;
  material = material_in;
  lod_parameters = lod_parameters_in;
  local_bounds = world_bounds = box;
  ComputeSphere();
  last_move_frame = primitive != nullptr ? primitive->frame_stamp - 1 : 0;
}

void RenderingObjectGroup::InitLods(uint32_t lod_count, const float* lod_distances, uint32_t count,
                                    bool cull_beyond_last) {
  lod_count = std::clamp(lod_count, 1u, kMaxLods);
  max_lod = static_cast<uint8_t>(lod_count - 1);
  lod_limit = static_cast<uint8_t>(cull_beyond_last ? lod_count : lod_count - 1);
  distance_count = std::min<uint8_t>(lod_limit, 9);
  const float* source = (count == 0 || lod_distances == nullptr) ? kDefaultLodDistances : lod_distances;
  const uint32_t available = (count == 0 || lod_distances == nullptr) ? kMaxLods : count;
  for (uint32_t i = 0; i < lod_count; ++i) distances[i] = i < available ? source[i] : kFloatMax;
  distances[lod_count] = kFloatMax;
  if (lod_limit == 0) current_lod = 0;
  // No LOD of the new table has data yet.
  for (uint8_t& r : ready) r = kNoLod;
}

void RenderingObjectGroup::MarkLodReady(uint8_t lod) {
  for (uint32_t i = 0; i <= max_lod && i < kMaxLods; ++i) {
    if (ready[i] != kNoLod && i > lod) break;
    if (i == lod || ready[i] == kNoLod || ready[i] > lod) ready[i] = lod;
  }
}

ItemSpan MeshObjectGroup::ItemsOf(uint8_t lod) const {
  if (lod > max_lod || lod >= lods.size()) return {};
  return {lods[lod].items, lods[lod].item_count};
}

void MeshObjectGroup::UploadMaterials(MeshLod& lod, gfx::CommandContext** context) {
  for (uint32_t i = 0; i < lod.material_count; ++i) lod.materials[i].UpdateConstants(context);
}

void MeshObjectGroup::UpdateConstants(gfx::CommandContext** context) {
  if (current_lod <= max_lod && current_lod < lods.size()) {
    MeshLod& lod = lods[current_lod];
    // A NaN fade counts as changed.
    if (!(lod.lod_parameters.data.fade == lod_fade)) {
      lod.lod_parameters.data.fade = lod_fade;
      lod.lod_parameters.dirty = 1;
    }
    lod.lod_parameters.Upload(context, kLodParametersId);
    UploadMaterials(lod, context);
  }
  if (fading_lod <= max_lod && fading_lod < lods.size()) {
    MeshLod& lod = lods[fading_lod];
    lod.lod_parameters.data.fade = lod_fade - 1.0f;
    lod.lod_parameters.dirty = 1;
    lod.lod_parameters.Upload(context, kLodParametersId);
    UploadMaterials(lod, context);
  }
  for (uint32_t i = 0; i < primitive_count; ++i) primitives[i].Update(context);
}

void MeshObjectGroup::UpdateWorldBounds() {
  if (primitives == nullptr) return;
  math::Matrix34 world;
  const float* w = primitives[0].data.world;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) world.m[r][c] = w[r * 4 + c];
  }
  AABB out = {{kFloatMax, kFloatMax, kFloatMax}, {-kFloatMax, -kFloatMax, -kFloatMax}};
  for (int k = 0; k < 8; ++k) {
    math::Vector3 p{(k & 1) ? local_bounds.max[0] : local_bounds.min[0],
                    (k & 2) ? local_bounds.max[1] : local_bounds.min[1],
                    (k & 4) ? local_bounds.max[2] : local_bounds.min[2]};
    math::TransformPoint34InPlace(p, world);
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      out.min[i] = std::min(out.min[i], v[i]);
      out.max[i] = std::max(out.max[i], v[i]);
    }
  }
  world_bounds = out;
  ComputeSphere();
  flags &= static_cast<uint8_t>(~kWorldBoundsStale);
}

DummyObjectGroup& GlobalDummyObjectGroup() {
  static DummyObjectGroup group;
  return group;
}

}  // namespace qor::gfxt
