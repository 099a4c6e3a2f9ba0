#pragma once
// One chunk of a stage zone while it lies in the zone's window. On top of the field
// level (0-4) it runs two ladders of its own: a distant-mesh stage (0-3) bringing in its
// far-away mesh, and a content stage (0-12) bringing in, in a fixed order, its numbered
// archives of five families, its collision cells, its terrain meshes and the work of its
// subordinators, and releasing them again. It drives its locators to its level and
// decides each frame whether its distant mesh or its terrain meshes are shown.
//
// Field level -> targets: 1: mesh 2, content 0; 2: mesh 3, content 0, distant wanted;
// 3: mesh 3, content 11, distant wanted; 4: mesh 3, content 12, terrain wanted.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "engine/field/field_chunk.h"
#include "stage/streaming/stage_field_chunk_locator.h"
#include "stage/streaming/stage_mesh.h"

namespace app::game {

class StageFieldTerrain;
class StageFieldZone;
class StageManager;

// Numbered archive families.
inline constexpr uint32_t kFamilyCount = 5;
inline constexpr uint32_t kFamilyRequestsPerCall = 5;
// Per frame and chunk: terrain cells created, meshes built, cells released.
inline constexpr uint32_t kTerrainStepsPerFrame = 5;
const char* FamilyName(uint32_t family);
const zk::TypeTag* FamilyKind(uint32_t family);

// What the stage manager hands to every chunk through the field's notifications.
struct StageFieldNotice {
  enum Kind : uint32_t { kRebuildAttachments = 0, kNotifyFactory = 1, kDropAttachments = 2 };
  uint32_t kind;
  const void* factory;
};

class StageFieldChunk : public zk::FieldChunk {
 public:
  // loadFlags
  static constexpr uint8_t kDistantRequested = 0x01;
  static constexpr uint8_t kDistantBuilt = 0x02;
  static constexpr uint8_t kDistantReady = 0x04;
  static constexpr uint8_t kFamilyCompleteShift = 3;
  // cellFlags
  static constexpr uint8_t kCollisionsRequested = 0x01;
  static constexpr uint8_t kCellsAllCreated = 0x02;
  static constexpr uint8_t kCellsDone = 0x04;
  static constexpr uint8_t kTerrainsRequested = 0x08;
  static constexpr uint8_t kMeshesAllBuilt = 0x10;
  static constexpr uint8_t kMeshesDone = 0x20;
  static constexpr uint8_t kMeshesSentAgain = 0x40;
  static constexpr uint8_t kMeshesPrepared = 0x80;
  // viewFlags
  static constexpr uint8_t kDistantWanted = 0x01;
  static constexpr uint8_t kTerrainWanted = 0x02;
  static constexpr uint8_t kDistantShown = 0x04;
  static constexpr uint8_t kTerrainShown = 0x08;
  static constexpr uint8_t kSubordinatorsShowable = 0x10;

  StageFieldChunk(StageFieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3]);
  ~StageFieldChunk() override;

  // Field operations.
  bool IsReady() override { return IsDetailReady(); }
  bool IsReadyForItems() override { return IsFullyLoaded(); }
  void OnUpdate() override { UpdateFrame(); }
  void StepLevel1(bool down) override { EnterLevel(1, down); }
  bool PollLevel1() override { return PollLocators(); }
  void StepLevel2(bool down) override { EnterLevel(2, down); }
  bool PollLevel2() override { return PollLocators(); }
  void StepLevel3(bool down) override { EnterLevel(3, down); }
  bool PollLevel3() override;
  void StepLevel4(bool down) override { EnterLevel(4, down); }
  bool PollLevel4() override;
  void SetActive(bool active) override { active_ = active; }
  bool active() const { return active_; }
  void Notify(void* argument) override;
  void NotifyRemoval(void* argument) override;

  bool IsAtContentTarget();
  bool AreSubordinatorsShowable();
  bool IsDetailReady();
  bool IsFullyLoaded();
  bool HasTerrains() const { return terrains_ != nullptr; }
  void UpdateFrame();
  bool PollLocators();
  void NotifyFactory(const void* factory);
  void RebuildAttachments();
  void DropAttachments(const void* factory);

  // Valid while the zone lives (not from the zone's own destruction).
  StageFieldZone* stage_zone() const;
  // Kept from construction, so that a chunk destroyed with its zone still reaches them.
  StageManager* manager() const { return manager_; }
  int32_t mesh_stage() const { return mesh_stage_; }
  int32_t mesh_stage_target() const { return mesh_stage_target_; }
  int32_t content_stage() const { return content_stage_; }
  int32_t content_target() const { return content_target_; }
  uint8_t load_flags() const { return load_flags_; }
  uint8_t cell_flags() const { return cell_flags_; }
  uint8_t view_flags() const { return view_flags_; }
  uint32_t terrains_created() const { return terrains_created_; }
  uint32_t terrain_meshes_built() const { return terrain_meshes_built_; }
  StageFieldTerrain* terrain(uint32_t i) const { return terrains_ != nullptr && i < cell_count() ? terrains_[i] : nullptr; }
  uint32_t cell_count() const { return cells_x_ * cells_z_; }
  uint32_t family_requested(uint32_t f) const { return family_requested_[f]; }
  uint32_t family_finished(uint32_t f) const { return family_finished_[f]; }
  const StageMesh& distant_mesh() const { return distant_mesh_; }
  StageFieldChunkLocator* first_locator() const { return locators_; }
  StageFieldChunkSubordinator* first_subordinator() const { return subordinators_; }
  // The chunk directory name, the start of every chunk file path.
  const char* directory() const { return directory_; }

 private:
  void EnterLevel(int32_t level, bool down);
  void UpdateDistantMesh();
  void RequestDistantMesh();
  void BuildDistantMesh();
  void ReleaseDistantMesh();
  void UpdateContent();
  void UpdateVisibility();
  void LoadFamily(uint32_t family);
  // Drops the family's references; nothing to do for a family that holds none.
  void ReleaseFamily(uint32_t family) {
    if (family_handles_[family] != nullptr || family_requested_[family] != 0 || family_finished_[family] != 0) {
      DropFamily(family);
    }
  }
  void DropFamily(uint32_t family);
  bool HoldsAnyFamily() const {
    for (uint32_t f = 0; f < kFamilyCount; ++f) {
      if (family_handles_[f] != nullptr || family_requested_[f] != 0 || family_finished_[f] != 0) return true;
    }
    return false;
  }
  void ReleaseAllFamilies();
  bool FamilyComplete(uint32_t family) const { return (load_flags_ & (1u << (kFamilyCompleteShift + family))) != 0; }
  void RequestCollisions();
  void CreateTerrainCells();
  void BuildTerrainMeshes();
  void PrepareTerrainDetail();
  void ReleaseTerrainCells(bool all);
  bool AnyTerrainMeshPreparing() const;
  void AdvanceSubordinators(int32_t limit);
  // Every subordinator at `level` or more and answering `ready`.
  template <typename Ready>
  bool SubordinatorsAt(int32_t level, Ready ready) const;
  bool StepLocators();
  void DeleteAttachments();

  StageManager* manager_ = nullptr;
  zk::Field* field_ = nullptr;
  StageMesh distant_mesh_;
  StageFieldChunkSubordinator* subordinators_ = nullptr;
  StageFieldChunkLocator* locators_ = nullptr;
  StageFieldTerrain** terrains_ = nullptr;
  uint32_t cells_x_ = 0;
  uint32_t cells_z_ = 0;
  uint32_t terrains_created_ = 0;
  uint32_t terrain_meshes_built_ = 0;
  zk::AssetHandle distant_mesh_asset_ = 0;
  zk::AssetHandle collisions_asset_ = 0;
  zk::AssetHandle terrains_asset_ = 0;
  zk::AssetHandle* family_handles_[kFamilyCount] = {};
  uint32_t family_finished_[kFamilyCount] = {};
  uint32_t family_requested_[kFamilyCount] = {};
  int32_t mesh_stage_ = 0;
  int32_t mesh_stage_target_ = 0;
  int32_t content_stage_ = 0;
  int32_t content_target_ = 0;
  uint8_t load_flags_ = 0;
  uint8_t cell_flags_ = 0;
  uint8_t view_flags_ = 0;
  bool active_ = true;
  char directory_[32] = {};
};

}  // namespace app::game
