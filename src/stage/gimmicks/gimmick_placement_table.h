#pragma once
// A chunk's gimmick placement table: u32 magic "gmlc", u32 record count, then records of
// 120 bytes. The count is trusted only as far as the image holds records (and at most
// 65535); each record is read field by field, little-endian.
#include <cstdint>

#include "stage/gimmicks/gimmick.h"

namespace app::game {

inline constexpr uint32_t kGimmickPlacementMagic = 0x636C6D67u;  // "gmlc"
inline constexpr uint32_t kGimmickPlacementRecordSize = 120;
inline constexpr uint32_t kGimmickPlacementLimit = 65535;

struct GimmickPlacementRecord {
  uint32_t placement_id;
  uint32_t type_id;
  uint32_t mission_gimmick_id;
  float position[3];
  float angles[3];
  float scale[3];
  float bounds_min[3];
  float bounds_max[3];
  uint32_t required[3];
  uint32_t forbidden[3];
  float probability;
  uint32_t game_flag_ids[3];
  uint32_t reward_id;
  uint8_t optional;
  uint8_t extra_data;
  uint8_t variant;
};

struct GimmickPlacementTable {
  const uint8_t* records = nullptr;
  uint32_t count = 0;
};

// False (with no records) without the magic, with a count of 0 or an image too short
// for its header.
bool ReadGimmickPlacementTable(const void* image, uint64_t size, GimmickPlacementTable* out);
// Record i (below table.count).
GimmickPlacementRecord ReadGimmickPlacementRecord(const GimmickPlacementTable& table, uint32_t i);

// Fills the spawn data of a record placed in a zone at `origin`: positions and bounds
// move by the origin, the optional placements get no stencil mark, the extra block (may
// be null) is handed over as it is, and the group list is the one block.
void FillGimmickSpawnData(const GimmickPlacementRecord& record, const float origin[3], const void* extra,
                          uint32_t extra_size, app::actor::GimmickStateBlock* block,
                          app::actor::GimmickSpawnData* out);

// The id of extra placement i of the chunk at grid (cx, cy, cz):
// 0x80000000 + (((cx * 256 + cy) * 16 + cz) * 256) + i. Ids of chunks with cz >= 16 or of
// the 256th extra placement on would repeat those of other chunks or placements: false.
bool MakeExtraPlacementId(uint32_t cx, uint32_t cy, uint32_t cz, uint32_t i, uint32_t* id);

}  // namespace app::game
