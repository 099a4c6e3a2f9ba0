#include "stage/gimmicks/gimmick_placement_table.h"

#include <algorithm>
#include <cstring>

namespace app::game {
namespace {
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float F32(const uint8_t* p) {
  const uint32_t v = U32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
}  // namespace

bool ReadGimmickPlacementTable(const void* image, uint64_t size, GimmickPlacementTable* out) {
  *out = GimmickPlacementTable{};
  if (image == nullptr || size < 8) return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (U32(bytes) != kGimmickPlacementMagic) return false;
  const uint64_t count = std::min<uint64_t>({U32(bytes + 4), kGimmickPlacementLimit,
                                             (size - 8) / kGimmickPlacementRecordSize});
  if (count == 0) return false;
  out->records = bytes + 8;
  out->count = static_cast<uint32_t>(count);
  return true;
}

GimmickPlacementRecord ReadGimmickPlacementRecord(const GimmickPlacementTable& table, uint32_t i) {
  const uint8_t* p = table.records + uint64_t{i} * kGimmickPlacementRecordSize;
  GimmickPlacementRecord r{};
  r.placement_id = U32(p);
  r.type_id = U32(p + 4);
  r.mission_gimmick_id = U32(p + 8);
  for (int k = 0; k < 3; ++k) {
    r.position[k] = F32(p + 12 + 4 * k);
    r.angles[k] = F32(p + 24 + 4 * k);
    r.scale[k] = F32(p + 36 + 4 * k);
    r.bounds_min[k] = F32(p + 48 + 4 * k);
    r.bounds_max[k] = F32(p + 60 + 4 * k);
    r.required[k] = U32(p + 72 + 4 * k);
    r.forbidden[k] = U32(p + 84 + 4 * k);
    r.game_flag_ids[k] = U32(p + 100 + 4 * k);
  }
  r.probability = F32(p + 96);
  r.reward_id = U32(p + 112);
  r.optional = p[116];
  r.extra_data = p[117];
  r.variant = p[118];
  return r;
}

void FillGimmickSpawnData(const GimmickPlacementRecord& record, const float origin[3], const void* extra,
                          uint32_t extra_size, app::actor::GimmickStateBlock* block,
                          app::actor::GimmickSpawnData* out) {
  out->groups.assign(1, block);
  out->placement_id = record.placement_id;
  out->type_id = record.type_id;
  out->mission_gimmick_id = record.mission_gimmick_id;
  for (int k = 0; k < 3; ++k) {
    out->position[k] = record.position[k] + origin[k];
    out->angles[k] = record.angles[k];
    out->scale[k] = record.scale[k];
    out->bounds_min[k] = record.bounds_min[k] + origin[k];
    out->bounds_max[k] = record.bounds_max[k] + origin[k];
    out->game_flag_ids[k] = record.game_flag_ids[k];
  }
  out->reward_id = record.reward_id;
  out->variant = record.variant;  // the gimmick holds it to 0-2
  out->stencil_mark = record.optional != 1 ? 1 : 0;
  out->extra = extra_size != 0 ? extra : nullptr;
  out->extra_size = extra != nullptr ? extra_size : 0;
}

bool MakeExtraPlacementId(uint32_t cx, uint32_t cy, uint32_t cz, uint32_t i, uint32_t* id) {
  *id = 0x80000000u + ((((cx * 256u) + cy) * 16u + cz) * 256u) + i;
  return cz < 16 && i < 256;
}

}  // namespace app::game
