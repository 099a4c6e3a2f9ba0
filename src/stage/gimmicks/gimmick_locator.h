#pragma once
// Every chunk's gimmick locator: it loads the chunk's gimmick placement file of the
// current mission, registers the placements whose game flags allow them (and the extra
// placements of the file's second entry) in the stage manager's gimmick map, and paces
// how far the gimmicks it placed may load (collision, figure, full detail, action) as
// the chunk climbs its content ladder. At the top of the ladder it keeps the placements
// in line with the game flags. The stage manager registers its factory when it is made.
#include <cstdint>
#include <vector>

#include "engine/assets/asset_base.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_load_group.h"
#include "stage/streaming/stage_field_chunk_locator.h"

namespace app::game {

class StageFieldChunk;

// Folder of the placement files ("stage/locate_gimmick").
inline constexpr uint32_t kFolderLocateGimmick = 32;
// Records and extra placements parsed (and released) per call.
inline constexpr uint32_t kGimmickParseSlice = 512;

class StageChunkLocatorGimmick : public StageFieldChunkSubordinator {
 public:
  struct PlacementEntry {
    uint32_t placement_id = 0;
    uint32_t required[3] = {};
    uint32_t forbidden[3] = {};
    uint8_t spawn_decision = 0;
    uint8_t registered = 0;
  };

  static StageFieldChunkSubordinator* Create(uint32_t allocator_number);
  ~StageChunkLocatorGimmick() override;

  // The slowest gimmick still loading has its collisions / figure / full detail.
  bool IsCollisionReady() override { return state_block_.min_step >= 1; }
  bool IsFigureReady() override { return state_block_.min_step >= 2; }
  bool IsFigureDetailReady() override { return state_block_.min_step >= 3; }
  bool BeginPhase1() override;  // requests the placement file
  bool PollPhase1() override;
  bool BeginPhase2() override { return ParsePlacements(); }
  bool PollPhase2() override;
  bool BeginPhase3() override { return RaiseState(1); }
  bool PollPhase3() override { return StateBusy(); }
  bool BeginPhase4() override { return RaiseState(2); }
  bool PollPhase4() override { return StateBusy(); }
  bool BeginPhase5() override { return RaiseState(3); }
  bool PollPhase5() override { return StateBusy(); }
  bool BeginPhase6() override { return RaiseState(4); }
  bool PollPhase6() override { return StateBusy(); }
  bool UpdateFrame() override;
  void ClampLevel() override;
  void ResetLevel(uint32_t all) override;
  // Optional placements are placed again when the game flags may have changed.
  void Notify() override { RefreshOptionalPlacements(); }

  // One time-sliced parse pass; true once every record and extra placement was read.
  bool ParsePlacements();
  void ReleasePlacements(bool all);
  void RefreshOptionalPlacements();

  const app::actor::GimmickStateBlock& state_block() const { return state_block_; }
  const std::vector<PlacementEntry>& entries() const { return entries_; }
  uint32_t placement_count() const { return placement_count_; }
  uint32_t extra_count() const { return extra_count_; }
  uint32_t parse_cursor() const { return parse_cursor_; }
  uint32_t extra_cursor() const { return extra_cursor_; }
  zk::AssetHandle placement_asset() const { return placement_asset_; }

 private:
  StageChunkLocatorGimmick() = default;
  bool RaiseState(int32_t state) {
    state_block_.SetRequestedState(state);
    return true;
  }
  bool StateBusy();
  StageFieldChunk* stage_chunk() const;
  struct FileView;
  bool OpenFile(FileView* view) const;
  bool CanPlace(const PlacementEntry& entry) const;
  uint8_t DecideSpawn(uint32_t id, float probability) const;
  void RegisterRecord(const FileView& view, uint32_t index, bool fresh_decision);
  bool RegisterExtra(const FileView& view, uint32_t index);
  void Unregister(PlacementEntry& entry);
  void TickPlacements();

  app::actor::GimmickStateBlock state_block_;
  app::actor::GimmickSpawnData spawn_template_;
  zk::AssetHandle placement_asset_ = 0;
  std::vector<PlacementEntry> entries_;
  uint32_t placement_count_ = 0;
  uint32_t extra_count_ = 0;
  uint32_t parse_cursor_ = 0;
  uint32_t extra_cursor_ = 0;
  uint8_t parsed_ = 0;  // a first pass has read the counts
};

}  // namespace app::game
