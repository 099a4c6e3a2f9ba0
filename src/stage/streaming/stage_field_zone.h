#pragma once
// The zone of one stage in the stage field: its name (the stage id as 8 hex digits),
// its terrain cells per chunk, its distant mesh (loaded at level 1, shown at level 2,
// hidden at level 4 while its chunks stream in) and its "archivenum.cham" table of
// numbered-archive counts (loaded at level 3, read in place).
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "engine/field/field_zone.h"
#include "stage/streaming/stage_mesh.h"

namespace app::game {

class StageManager;

// Tag of a stage zone description in the last four header bytes; the first eight hold
// the address of its extra block.
inline constexpr uint32_t kStageZoneTag = 0xff7db219u;
struct StageZoneExtra {
  uint32_t cells[3];
};
// Writes the extra block's address and the tag into a description's header.
void SetStageZoneExtra(zk::FieldZoneDescription* description, const StageZoneExtra* extra);

// "archivenum.cham": 4 bytes not read, dimX, dimY, dimZ, families (u8 each), then u16
// counts indexed ((x * dimY + y) * dimZ + z) * families + f.
class ArchiveCountTable {
 public:
  // Reads the image in place; an image shorter than its header and counts leaves the
  // table empty (every count 0).
  void Attach(const void* image, uint64_t size);
  void Clear() { *this = ArchiveCountTable(); }
  bool loaded() const { return counts_ != nullptr; }
  // 0 when not loaded or any coordinate or the family lies outside the dimensions.
  uint16_t Count(const uint32_t cell[3], uint32_t family) const;
  const uint8_t* dims() const { return dims_; }

  static constexpr uint64_t kHeaderSize = 8;

 private:
  const uint8_t* counts_ = nullptr;
  uint8_t dims_[4] = {0, 0, 0, 0};
};

class StageFieldZone : public zk::FieldZone {
 public:
  StageFieldZone(zk::Field* field, const zk::FieldZoneDescription& description, qor::memory::AllocatorBase* allocator);
  ~StageFieldZone() override;

  bool PollLevel1() override { return LoadDistantMesh(); }
  bool PollLevel2() override { return ShowDistantMesh(); }
  bool PollLevel3() override { return LoadArchiveCounts(); }
  bool PollLevel4() override { return HideDistantMesh(); }

  bool LoadDistantMesh();
  bool ShowDistantMesh() { return SetDistantMeshVisible(true); }
  bool LoadArchiveCounts();
  bool HideDistantMesh() { return SetDistantMeshVisible(false); }

  // The chunk directory name "<zone>/" + per axis 'p' or 'm' and four digits of
  // (cell - count / 2); 25 with the terminator written into `out` (at least 25 bytes).
  uint32_t MakeChunkDirectoryName(char* out, const uint32_t cell[3]) const;
  uint16_t GetArchiveCount(const uint32_t cell[3], uint32_t family) const { return counts_.Count(cell, family); }

  StageManager* manager() const;
  const char* name() const { return name_; }
  const uint32_t* cells() const { return cells_; }
  // The stage origin: the zone's centre.
  const float* origin() const { return origin_; }
  const StageMesh& distant_mesh() const { return distant_mesh_; }
  bool counts_loaded() const { return counts_.loaded(); }
  // The count file has been read, or found missing or unusable.
  bool counts_settled() const { return counts_settled_; }
  zk::AssetHandle counts_asset() const { return counts_asset_; }
  zk::AssetHandle distant_mesh_asset() const { return distant_mesh_asset_; }
  uint8_t active_stage = 0;

 private:
  bool SetDistantMeshVisible(bool visible);

  char name_[32] = {};
  uint32_t name_length_ = 0;
  uint32_t cells_[3] = {0, 0, 0};
  float origin_[3] = {0, 0, 0};
  StageMesh distant_mesh_;
  zk::AssetHandle distant_mesh_asset_ = 0;
  bool distant_mesh_requested_ = false;
  zk::AssetHandle counts_asset_ = 0;
  bool counts_requested_ = false;
  ArchiveCountTable counts_;
  bool counts_settled_ = false;
};

}  // namespace app::game
