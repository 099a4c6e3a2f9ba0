#pragma once
// Located places of the island. A chunk's per-mission "<mission %08x>_stage_location.qarc"
// holds two tables: areas ("sllc": spheres and boxes naming a place, switched on and off
// by game flags) and location points ("lplc": positions with a 16-byte record other
// systems look for). The chunk's StageLocationAreaLocator loads the file at level 3,
// registers its points with the stage manager, and at level 4 spawns each area whose
// flag conditions hold as a StageLocationArea field item through the manager's area map,
// re-checking whenever the game flags change.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "engine/field/field_item.h"
#include "game_data/param_view.h"
#include "runtime/math/math_types.h"
#include "stage/streaming/locate_item_map.h"
#include "stage/streaming/stage_field_chunk_locator.h"

namespace app::system {
class Database;
}

namespace app::game {

inline constexpr uint32_t kFolderLocateStageLocation = 39;
inline constexpr uint32_t kLocationAreaKindMask = 0x1000000u;
inline constexpr uint32_t kLocationTableLimit = 65535;
inline constexpr uint64_t kAreaRecordSize = 96;
inline constexpr uint64_t kLocationPointSize = 16;

// One point as registered: position with the zone origin added, then the fourth word of
// the file's record kept raw (a value or a yaw, as its reader decides).
struct LocationPoint {
  float x, y, z;
  uint32_t value;
};
static_assert(sizeof(LocationPoint) == kLocationPointSize);

class StageLocationArea : public zk::IFieldItem {
 public:
  // The in-memory area record.
  struct SpawnData {
    uint32_t area_id = 0;
    uint32_t parameter_id = 0;
    float centre[3] = {};
    qor::math::Quaternion rotation{0, 0, 0, 1};
    float extents[3] = {};
    float box_min[3] = {};
    float box_max[3] = {};
    uint32_t required[3] = {};
    uint32_t excluded[3] = {};
    uint32_t shape = 0;
    uint8_t spawned = 0;
  };

  // `parameter` is the area's "stage_location_param" record (empty: none).
  StageLocationArea(const SpawnData& data, system::ParamView parameter);
  ~StageLocationArea() override = default;

  static constexpr uint32_t GetKindMask() { return kLocationAreaKindMask; }
  uint32_t GetOwnerId() override { return 0; }
  bool IsMovable() override { return false; }
  bool IsExcludedFromTree(zk::Field*, uint32_t) override { return false; }
  zk::FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override { return true; }
  void SetRangeLevel(int8_t) override {}
  void SetChunkActive(bool) override {}

  // False without a parameter record. Sphere: within the x extent of the centre. Box:
  // inside the extents once turned into the area's frame. Other shapes: false.
  bool ContainsPoint(const float point[3]) const;

  // "stage_location_param" fields (u32 each).
  const system::ParamView& parameter() const { return parameter_; }
  uint32_t location_id() const { return parameter_.U32(0); }
  uint32_t location_value() const { return parameter_.U32(4); }
  uint32_t ambient_effect_id() const { return parameter_.U32(8); }
  uint32_t entering_flag(uint32_t k) const { return parameter_.U32(12 + 4 * static_cast<uint64_t>(k)); }
  uint32_t parameter_id() const { return parameter_id_; }
  uint32_t shape() const { return shape_; }

 private:
  zk::FieldItemLocation location_{};
  system::ParamView parameter_;
  uint32_t parameter_id_ = 0;
  float centre_[3] = {};
  qor::math::Quaternion inverse_rotation_{0, 0, 0, 1};
  float extents_[3] = {};
  uint32_t shape_ = 0;
};

using StageLocationAreaMap = LocateItemMap<StageLocationArea, StageLocationArea::SpawnData>;

// Built by the area map with the database the manager installed (none in bare tests).
void SetLocationAreaDatabase(const system::Database* database);

template <>
struct LocateItemTraits<StageLocationArea, StageLocationArea::SpawnData> {
  static StageLocationArea* Build(const StageLocationArea::SpawnData& data);
  static zk::IFieldItem* FieldItemOf(StageLocationArea* area) { return area; }
  static void Discard(StageLocationArea* area);
  // An area listed by a second chunk keeps its first record.
  static void Merge(StageLocationArea::SpawnData*, const StageLocationArea::SpawnData&, StageLocationArea*) {}
};

// The two tables of a stage-location archive. Counts are min(count, 65535, what the
// entry holds); a wrong magic or a zero count gives no areas, a wrong magic no points.
// Positions get `origin` added; the rotation is made from the file's angles.
struct LocationTables {
  StageLocationArea::SpawnData* areas = nullptr;
  uint32_t area_count = 0;
  LocationPoint* points = nullptr;
  uint32_t point_count = 0;
};
// False (tables empty) when the image is no archive. Arrays come from `allocator`.
bool ReadLocationTables(const void* archive, uint64_t size, const float origin[3], qor::memory::AllocatorBase* allocator,
                        LocationTables* out);
void FreeLocationTables(qor::memory::AllocatorBase* allocator, LocationTables* tables);

class StageManager;

// The chunk locator of location areas and points (the manager registers its factory).
class StageLocationAreaLocator : public StageFieldChunkLocator {
 public:
  ~StageLocationAreaLocator() override;
  void Notify() override { UnregisterLocations(); }
  bool StepLevel2() override;
  bool StepLevel3() override;
  bool StepLevel4() override;

  static StageFieldChunkLocator* Create(uint32_t allocator_number);

  void ReadLocations(const void* data, uint64_t size);
  void UnregisterLocations();
  void RefreshAreas();

  bool loaded() const { return loaded_ != 0; }
  uint32_t area_count() const { return tables_.area_count; }
  const StageLocationArea::SpawnData* areas() const { return tables_.areas; }
  uint32_t point_count() const { return tables_.point_count; }
  uint32_t chunk_key() const { return chunk_key_; }
  zk::AssetHandle file() const { return file_; }

 private:
  StageManager* manager() const;
  void ReleaseFile();

  zk::AssetHandle file_ = 0;
  uint32_t flag_change_count_ = 0;
  LocationTables tables_;
  uint8_t loaded_ = 0;
  uint32_t chunk_key_ = 0;
};

}  // namespace app::game
