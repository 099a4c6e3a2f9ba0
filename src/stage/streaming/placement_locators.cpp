#include "stage/streaming/placement_locators.h"

#include <atomic>
#include <bit>
#include <cstdio>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "stage/streaming/mission_files.h"
#include "stage/streaming/nav_mesh_tile.h"
#include "stage/streaming/path_finding_link.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_location_area.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {
std::atomic<ActionGameReceivers*> g_receivers{nullptr};
}  // namespace

void SetActionGameReceivers(ActionGameReceivers* receivers) { g_receivers.store(receivers, std::memory_order_release); }
ActionGameReceivers* GetActionGameReceivers() { return g_receivers.load(std::memory_order_acquire); }

}  // namespace app::game

namespace app::game::action::locate {

namespace {

std::atomic<system::GameSoundManager*> g_sound{nullptr};

PlacementReceiver* Receiver(PlacementKind kind) {
  ActionGameReceivers* receivers = GetActionGameReceivers();
  return receivers != nullptr ? receivers->GetReceiver(kind) : nullptr;
}

StageFieldChunk* ChunkOf(const StageFieldChunkLocator* locator) { return static_cast<StageFieldChunk*>(locator->chunk); }

const float* ZoneOrigin(const StageFieldChunkLocator* locator) {
  static constexpr float kNone[3] = {0, 0, 0};
  StageFieldZone* zone = locator->chunk != nullptr ? ChunkOf(locator)->stage_zone() : nullptr;
  return zone != nullptr ? zone->origin() : kNone;
}

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

}  // namespace

void SetStageSoundManager(system::GameSoundManager* manager) { g_sound.store(manager, std::memory_order_release); }
system::GameSoundManager* GetStageSoundManager() { return g_sound.load(std::memory_order_acquire); }

// Placement files.

PlacementFileLocator::~PlacementFileLocator() {
  Withdraw();
  ReleaseFile();
}

void PlacementFileLocator::ReleaseFile() {
  if (file_ == 0) return;
  ReleaseStageFile(file_);
  file_ = 0;
}

void PlacementFileLocator::Withdraw() {
  if (handed_over_ == 0) return;
  handed_over_ = 0;
  if (IsStageFileLoading(file_)) return;
  uint64_t size = 0;
  const void* data = GetStageFileData(file_, &size);
  if (data == nullptr) return;
  if (PlacementReceiver* r = Receiver(kind_)) r->Remove(data, size);
}

bool PlacementFileLocator::StepLevel2() {
  Withdraw();
  ReleaseFile();
  return true;
}

bool PlacementFileLocator::StepLevel3() {
  Withdraw();
  if (file_ == 0 && chunk != nullptr) {
    StageManager* m = ChunkOf(this)->manager();
    char name[kMissionNameMax + 1];
    if (BuildMissionFileName(name, sizeof(name), ChunkOf(this)->directory(),
                             CurrentMissionId(m != nullptr ? m->database() : nullptr), suffix_)) {
      file_ = RequestStageFile(folder_, name, priority_);
    }
  }
  return true;
}

bool PlacementFileLocator::StepLevel4() {
  if (handed_over_ != 0 || file_ == 0) return true;
  if (IsStageFileLoading(file_)) return false;
  uint64_t size = 0;
  const void* data = GetStageFileData(file_, &size);
  PlacementReceiver* receiver = Receiver(kind_);
  if (receiver != nullptr && data != nullptr) {
    receiver->Add(data, size, ZoneOrigin(this));
    handed_over_ = 1;
    return true;
  }
  ReleaseFile();
  return true;
}

StageFieldChunkLocator* StageChunkLocatorEnemies::Create(uint32_t) { return new StageChunkLocatorEnemies(); }
StageFieldChunkLocator* StageChunkLocatorEvents::Create(uint32_t) { return new StageChunkLocatorEvents(); }
StageFieldChunkLocator* StageChunkLocatorMobs::Create(uint32_t) { return new StageChunkLocatorMobs(); }
StageFieldChunkLocator* StageChunkLocatorMoveRoutes::Create(uint32_t) { return new StageChunkLocatorMoveRoutes(); }

// Navigation tiles.

StageFieldChunkLocator* StageChunkLocatorNavMeshes::Create(uint32_t) { return new StageChunkLocatorNavMeshes(); }

StageChunkLocatorNavMeshes::~StageChunkLocatorNavMeshes() {
  ReleaseNavMeshTiles();
  FreeMask();
}

void StageChunkLocatorNavMeshes::FreeMask() {
  qor::memory::FreeTo(Allocator(), mask_);
  mask_ = nullptr;
}

uint32_t StageChunkLocatorNavMeshes::added_count() const {
  uint32_t n = 0;
  for (uint32_t w = 0; mask_ != nullptr && w < (tile_count_ + 63) / 64; ++w) n += std::popcount(mask_[w]);
  return n;
}

bool StageChunkLocatorNavMeshes::AddNavMeshTiles() {
  if (complete_ != 0) return true;
  StageManager* manager = chunk != nullptr ? ChunkOf(this)->manager() : nullptr;
  system::StagePathFinder* queue = manager != nullptr ? manager->path_finding() : nullptr;
  if (queue == nullptr) return false;
  if (file_ == 0) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s/navmesh.qarc", ChunkOf(this)->directory());
    file_ = RequestStageFile(kFolderLocateNavMesh, name, 2);
    return false;
  }
  if (IsStageFileLoading(file_)) return false;
  // The queue places a tile by the grid it was last given, which another zone's chunk may
  // have changed since the last call: every call gives this zone's grid before its tile
  // (the queue changes nothing when the id is already its own).
  StageFieldZone* zone = ChunkOf(this)->stage_zone();
  const system::StageBaseParam record = manager->database() != nullptr && zone != nullptr
                                            ? manager->database()->GetStageBaseParam(zone->zone_id())
                                            : system::StageBaseParam();
  if (record) {
    float origin[3], minimum[3], size[3];
    const int16_t o[3] = {record.x(), record.y(), record.z()};
    for (uint32_t a = 0; a < 3; ++a) {
      origin[a] = static_cast<float>(o[a]);
      size[a] = static_cast<float>(record.chunk_size(a));
      minimum[a] = static_cast<float>(record.chunk_count(a)) * size[a] * -0.5f;
    }
    queue->SetGridArea(zone->zone_id(), origin, minimum, size, record.chunk_count(0), record.chunk_count(2));
  }
  if (data_ == nullptr) {
    uint64_t bytes = 0;
    const void* data = GetStageFileData(file_, &bytes);
    qor::util::ArchiveReader reader;
    if (data == nullptr || !reader.Attach(const_cast<void*>(data), bytes)) {
      // No data, or no archive: no tiles.
      ReleaseStageFile(file_);
      file_ = 0;
      complete_ = 1;
      return true;
    }
    data_ = data;
    data_size_ = bytes;
    tile_count_ = reader.GetEntryCount();
    next_tile_ = 0;
    FreeMask();
    const uint64_t words = (uint64_t{tile_count_} + 63) / 64;
    if (words > 0) {
      mask_ = static_cast<uint64_t*>(qor::memory::AllocateFrom(Allocator(), words * 8, 8));
      if (mask_ == nullptr) {
        tile_count_ = 0;  // no room to remember tiles: add none
      } else {
        for (uint64_t w = 0; w < words; ++w) mask_[w] = 0;
      }
    }
  }
  if (next_tile_ < tile_count_) {
    qor::util::ArchiveReader reader;
    uint32_t entry_size = 0;
    const void* entry = reader.Attach(const_cast<void*>(data_), data_size_) ? reader.GetEntryData(next_tile_, &entry_size)
                                                                            : nullptr;
    if (entry != nullptr && IsValidNavMeshTile(entry, entry_size) &&
        queue->AddNavMeshTile(file_, static_cast<const NavMeshTileRecord*>(entry), entry_size)) {
      mask_[next_tile_ / 64] |= uint64_t{1} << (next_tile_ % 64);
    }
    ++next_tile_;
  }
  if (next_tile_ >= tile_count_) {
    complete_ = 1;
    return true;
  }
  return false;
}

void StageChunkLocatorNavMeshes::ReleaseNavMeshTiles() {
  if (file_ == 0) return;
  if (added_count() != 0) {
    StageManager* manager = chunk != nullptr ? ChunkOf(this)->manager() : nullptr;
    system::StagePathFinder* queue = manager != nullptr ? manager->path_finding() : nullptr;
    qor::util::ArchiveReader reader;
    const bool open = data_ != nullptr && reader.Attach(const_cast<void*>(data_), data_size_);
    for (uint32_t i = next_tile_; i-- > 0;) {
      if (!added(i)) continue;
      uint32_t entry_size = 0;
      const void* entry = open ? reader.GetEntryData(i, &entry_size) : nullptr;
      if (entry != nullptr && queue != nullptr) queue->ReleaseNavMeshTile(static_cast<const NavMeshTileRecord*>(entry));
      mask_[i / 64] &= ~(uint64_t{1} << (i % 64));
    }
  }
  next_tile_ = 0;
  tile_count_ = 0;
  data_ = nullptr;
  data_size_ = 0;
  FreeMask();
  ReleaseStageFile(file_);
  file_ = 0;
  complete_ = 0;
}

// Sound placements.

StageFieldChunkLocator* StageChunkLocatorSounds::Create(uint32_t) { return new StageChunkLocatorSounds(); }

bool StageChunkLocatorSounds::StepLevel4() {
  system::GameSoundManager* sound = GetStageSoundManager();
  if (sound == nullptr || placement_ != kNone || chunk == nullptr) return true;
  char name[64];
  std::snprintf(name, sizeof(name), "%s/sound.sndlc", ChunkOf(this)->directory());
  placement_ = sound->LoadSoundPlacement(name, ZoneOrigin(this));
  return true;
}

void StageChunkLocatorSounds::ReleasePlacement() {
  if (placement_ == kNone) return;
  if (system::GameSoundManager* sound = GetStageSoundManager()) sound->ReleaseSoundBank(placement_);
  placement_ = kNone;
}

// Registration.

namespace {
// A chunk makes and steps its locators in registration order, after the stage manager's
// own environment locator: routes exist before the enemies and crowds that walk them are
// handed over, and the sounds come last.
constexpr LocatorFactory kFactories[] = {
    &StageChunkLocatorMoveRoutes::Create, &StageChunkLocatorEnemies::Create,   &StageChunkLocatorMobs::Create,
    &StageChunkLocatorEvents::Create,     &StageChunkLocatorNavMeshes::Create, &StageLocationAreaLocator::Create,
    &StageChunkLocatorSounds::Create,
};
// Removal: sounds first, location areas last.
constexpr LocatorFactory kRemovalOrder[] = {
    &StageChunkLocatorSounds::Create,  &StageChunkLocatorNavMeshes::Create,  &StageChunkLocatorEvents::Create,
    &StageChunkLocatorMobs::Create,    &StageChunkLocatorEnemies::Create,    &StageChunkLocatorMoveRoutes::Create,
    &StageLocationAreaLocator::Create,
};
}  // namespace

void RegisterActionGameLocators(StageManager* manager) {
  if (manager == nullptr) return;
  for (LocatorFactory f : kFactories) manager->AddLocatorFactory(f);
}

void RemoveActionGameLocators(StageManager* manager) {
  if (manager == nullptr) return;
  for (LocatorFactory f : kRemovalOrder) manager->RemoveLocatorFactory(f);
}

}  // namespace app::game::action::locate
