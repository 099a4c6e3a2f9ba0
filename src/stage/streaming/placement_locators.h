#pragma once
// The placement locators of the action game: every chunk carries one of each while a
// game runs. They load the chunk's per-mission placement files (enemies, events, crowds,
// move routes), its navigation tiles and its sound placement, hand their content to its
// owner once the chunk reaches field level 4, take it back at level 3 and let the files
// go at level 2.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "stage/streaming/action_game_receivers.h"
#include "stage/streaming/stage_field_chunk_locator.h"

namespace app::system {
class GameSoundManager;
}

namespace app::game {
class StageManager;
}

namespace app::game::action::locate {

inline constexpr uint32_t kFolderLocateNavMesh = 33;
inline constexpr uint32_t kFolderLocateEnemy = 34;
inline constexpr uint32_t kFolderLocateEvent = 35;
inline constexpr uint32_t kFolderLocateMob = 36;
inline constexpr uint32_t kFolderLocateMoveRoute = 37;

// One per-mission placement file handed to one receiver.
class PlacementFileLocator : public StageFieldChunkLocator {
 public:
  ~PlacementFileLocator() override;
  void Notify() override { Withdraw(); }
  bool StepLevel2() override;
  bool StepLevel3() override;
  bool StepLevel4() override;

  void Withdraw();
  zk::AssetHandle file() const { return file_; }
  bool handed_over() const { return handed_over_ != 0; }

 protected:
  PlacementFileLocator(PlacementKind kind, const char* suffix, uint32_t folder, uint32_t priority)
      : kind_(kind), suffix_(suffix), folder_(folder), priority_(priority) {}

 private:
  void ReleaseFile();

  zk::AssetHandle file_ = 0;
  uint8_t handed_over_ = 0;
  PlacementKind kind_;
  const char* suffix_;
  uint32_t folder_;
  uint32_t priority_;
};

class StageChunkLocatorEnemies : public PlacementFileLocator {
 public:
  StageChunkLocatorEnemies() : PlacementFileLocator(PlacementKind::kEnemies, "_enemy.enlc", kFolderLocateEnemy, 3) {}
  bool CountsForReadiness() override { return true; }
  static StageFieldChunkLocator* Create(uint32_t allocator_number);
};

class StageChunkLocatorEvents : public PlacementFileLocator {
 public:
  StageChunkLocatorEvents() : PlacementFileLocator(PlacementKind::kEvents, "_event.evlc", kFolderLocateEvent, 3) {}
  static StageFieldChunkLocator* Create(uint32_t allocator_number);
};

class StageChunkLocatorMobs : public PlacementFileLocator {
 public:
  StageChunkLocatorMobs() : PlacementFileLocator(PlacementKind::kMobs, "_mob.mblc", kFolderLocateMob, 3) {}
  bool CountsForReadiness() override { return true; }
  static StageFieldChunkLocator* Create(uint32_t allocator_number);
};

class StageChunkLocatorMoveRoutes : public PlacementFileLocator {
 public:
  StageChunkLocatorMoveRoutes()
      : PlacementFileLocator(PlacementKind::kMoveRoutes, "_move_route.mrlc", kFolderLocateMoveRoute, 2) {}
  static StageFieldChunkLocator* Create(uint32_t allocator_number);
};

// The chunk's "navmesh.qarc": one tile per entry, added to the stage manager's
// path-finding queue one per frame at level 4, all released at level 3. Entries that
// fail ValidateNavMeshTile are skipped.
class StageChunkLocatorNavMeshes : public StageFieldChunkLocator {
 public:
  ~StageChunkLocatorNavMeshes() override;
  void Notify() override { ReleaseNavMeshTiles(); }
  bool StepLevel3() override {
    ReleaseNavMeshTiles();
    return true;
  }
  bool StepLevel4() override { return AddNavMeshTiles(); }
  static StageFieldChunkLocator* Create(uint32_t allocator_number);

  bool AddNavMeshTiles();
  void ReleaseNavMeshTiles();

  zk::AssetHandle file() const { return file_; }
  uint32_t next_tile() const { return next_tile_; }
  uint32_t tile_count() const { return tile_count_; }
  bool complete() const { return complete_ != 0; }
  // Whether tile i was added.
  bool added(uint32_t i) const { return i < tile_count_ && mask_ != nullptr && (mask_[i / 64] >> (i % 64) & 1) != 0; }
  uint32_t added_count() const;

 private:
  void FreeMask();

  zk::AssetHandle file_ = 0;
  const void* data_ = nullptr;
  uint64_t data_size_ = 0;
  uint32_t next_tile_ = 0;
  uint32_t tile_count_ = 0;
  // One bit per tile of the archive (any number of tiles).
  uint64_t* mask_ = nullptr;
  uint8_t complete_ = 0;
};

// The chunk's "sound.sndlc", loaded through the sound manager at level 4 and released
// at level 3.
class StageChunkLocatorSounds : public StageFieldChunkLocator {
 public:
  static constexpr int32_t kNone = -1;
  ~StageChunkLocatorSounds() override { ReleasePlacement(); }
  void Notify() override { ReleasePlacement(); }
  bool StepLevel3() override {
    ReleasePlacement();
    return true;
  }
  bool StepLevel4() override;
  static StageFieldChunkLocator* Create(uint32_t allocator_number);

  int32_t placement() const { return placement_; }

 private:
  void ReleasePlacement();
  int32_t placement_ = kNone;
};

// The sound manager the sound locators load through; installed by the application with
// the game sound controller, null removes it (no sound placements are loaded).
void SetStageSoundManager(system::GameSoundManager* manager);
system::GameSoundManager* GetStageSoundManager();

// The action world's six locators and the location-area locator, registered with the
// stage manager when the action world attaches to it and removed when it detaches.
void RegisterActionGameLocators(StageManager* manager);
void RemoveActionGameLocators(StageManager* manager);

}  // namespace app::game::action::locate
