#include "stage/streaming/stage_location_area.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/math/quaternion.h"
#include "runtime/name_hash.h"
#include "stage/streaming/mission_files.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

std::atomic<const system::Database*> g_area_database{nullptr};

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

uint32_t U32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}
float F32(const uint8_t* p) {
  float v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// The usable record count of a table entry: min(declared, 65535, what the entry holds).
uint32_t TableCount(const uint8_t* entry, uint32_t size, const char magic[4], uint64_t record) {
  if (entry == nullptr || size < 8 || std::memcmp(entry, magic, 4) != 0) return 0;
  uint64_t n = U32(entry + 4);
  if (n > kLocationTableLimit) n = kLocationTableLimit;
  const uint64_t fits = (uint64_t{size} - 8) / record;
  return static_cast<uint32_t>(n < fits ? n : fits);
}

// An array with its element count in front.
template <typename T>
T* NewCountedArray(qor::memory::AllocatorBase* allocator, uint32_t count) {
  auto* block = static_cast<uint8_t*>(qor::memory::AllocateFrom(allocator, 16 + uint64_t{count} * sizeof(T), 16));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &count, 4);
  return reinterpret_cast<T*>(block + 16);
}
void FreeCountedArray(qor::memory::AllocatorBase* allocator, void* array) {
  if (array != nullptr) qor::memory::FreeTo(allocator, static_cast<uint8_t*>(array) - 16);
}

}  // namespace

void SetLocationAreaDatabase(const system::Database* database) {
  g_area_database.store(database, std::memory_order_release);
}

StageLocationArea::StageLocationArea(const SpawnData& data, system::ParamView parameter)
    : parameter_(parameter), parameter_id_(data.parameter_id), shape_(data.shape) {
  for (int a = 0; a < 3; ++a) {
    location_.min[a] = data.box_min[a];
    location_.max[a] = data.box_max[a];
    centre_[a] = data.centre[a];
    extents_[a] = data.extents[a];
  }
  const zk::FieldItemLocation cleared{};
  location_.changed = std::memcmp(location_.min, cleared.min, sizeof(cleared.min)) != 0 ||
                              std::memcmp(location_.max, cleared.max, sizeof(cleared.max)) != 0
                          ? 1
                          : 0;
  qor::math::QuaternionInverse(inverse_rotation_, data.rotation);
}

bool StageLocationArea::ContainsPoint(const float point[3]) const {
  if (!parameter_) return false;
  const float dx = point[0] - centre_[0];
  const float dy = point[1] - centre_[1];
  const float dz = point[2] - centre_[2];
  if (shape_ == 0) return dx * dx + dy * dy + dz * dz <= extents_[0] * extents_[0];
  if (shape_ != 1) return false;
  qor::math::Vector3 local{dx, dy, dz};
  qor::math::RotateByQuaternion(local, inverse_rotation_);
  return std::fabs(local.x) <= extents_[0] && std::fabs(local.y) <= extents_[1] && std::fabs(local.z) <= extents_[2];
}

StageLocationArea* LocateItemTraits<StageLocationArea, StageLocationArea::SpawnData>::Build(
    const StageLocationArea::SpawnData& data) {
  const system::Database* database = g_area_database.load(std::memory_order_acquire);
  return qor::memory::New<StageLocationArea>(
      Allocator(), data, database != nullptr ? database->GetStageLocationParam(data.parameter_id) : system::ParamView());
}

void LocateItemTraits<StageLocationArea, StageLocationArea::SpawnData>::Discard(StageLocationArea* area) {
  qor::memory::Delete(Allocator(), area);
}

bool ReadLocationTables(const void* archive, uint64_t size, const float origin[3], qor::memory::AllocatorBase* allocator,
                        LocationTables* out) {
  *out = LocationTables{};
  qor::util::ArchiveReader reader;
  if (archive == nullptr || !reader.Attach(const_cast<void*>(archive), size)) return false;
  uint32_t n = 0;
  const auto* areas = reader.GetEntryCount() > 0 ? static_cast<const uint8_t*>(reader.GetEntryData(0, &n)) : nullptr;
  const uint32_t area_count = TableCount(areas, n, "sllc", kAreaRecordSize);
  if (area_count > 0) out->areas = NewCountedArray<StageLocationArea::SpawnData>(allocator, area_count);
  if (out->areas != nullptr) {
    out->area_count = area_count;
    for (uint32_t i = 0; i < area_count; ++i) {
      const uint8_t* r = areas + 8 + uint64_t{i} * kAreaRecordSize;
      StageLocationArea::SpawnData d;
      d.area_id = U32(r);
      d.parameter_id = U32(r + 4);
      for (int a = 0; a < 3; ++a) {
        d.centre[a] = F32(r + 8 + 4 * a) + origin[a];
        d.extents[a] = F32(r + 32 + 4 * a);
        d.box_min[a] = F32(r + 44 + 4 * a) + origin[a];
        d.box_max[a] = F32(r + 56 + 4 * a) + origin[a];
        d.required[a] = U32(r + 68 + 4 * a);
        d.excluded[a] = U32(r + 80 + 4 * a);
      }
      qor::math::EulerToQuaternion(d.rotation, F32(r + 20), F32(r + 24), F32(r + 28));
      d.shape = U32(r + 92);
      d.spawned = 0;
      new (&out->areas[i]) StageLocationArea::SpawnData(d);
    }
  }
  n = 0;
  const auto* points = reader.GetEntryCount() > 1 ? static_cast<const uint8_t*>(reader.GetEntryData(1, &n)) : nullptr;
  const uint32_t point_count = TableCount(points, n, "lplc", kLocationPointSize);
  if (point_count > 0) out->points = NewCountedArray<LocationPoint>(allocator, point_count);
  if (out->points != nullptr) {
    out->point_count = point_count;
    for (uint32_t i = 0; i < point_count; ++i) {
      const uint8_t* r = points + 8 + uint64_t{i} * kLocationPointSize;
      out->points[i] = {F32(r) + origin[0], F32(r + 4) + origin[1], F32(r + 8) + origin[2], U32(r + 12)};
    }
  }
  return true;
}

void FreeLocationTables(qor::memory::AllocatorBase* allocator, LocationTables* tables) {
  FreeCountedArray(allocator, tables->areas);
  FreeCountedArray(allocator, tables->points);
  *tables = LocationTables{};
}

StageFieldChunkLocator* StageLocationAreaLocator::Create(uint32_t allocator_number) {
  (void)allocator_number;
  return new StageLocationAreaLocator();
}

StageLocationAreaLocator::~StageLocationAreaLocator() {
  UnregisterLocations();
  ReleaseFile();
}

StageManager* StageLocationAreaLocator::manager() const {
  return chunk != nullptr ? static_cast<StageFieldChunk*>(chunk)->manager() : nullptr;
}

void StageLocationAreaLocator::ReleaseFile() {
  if (file_ == 0) return;
  ReleaseStageFile(file_);
  file_ = 0;
}

bool StageLocationAreaLocator::StepLevel2() {
  UnregisterLocations();
  ReleaseFile();
  return true;
}

bool StageLocationAreaLocator::StepLevel3() {
  UnregisterLocations();
  if (file_ == 0 && chunk != nullptr) {
    auto* c = static_cast<StageFieldChunk*>(chunk);
    chunk_key_ = qor::util::NameHash(c->directory());
    StageManager* m = c->manager();
    char name[kMissionNameMax + 1];
    if (BuildMissionFileName(name, sizeof(name), c->directory(), CurrentMissionId(m != nullptr ? m->database() : nullptr),
                             "_stage_location.qarc")) {
      file_ = RequestStageFile(kFolderLocateStageLocation, name, 2);
    }
  }
  return true;
}

bool StageLocationAreaLocator::StepLevel4() {
  if (loaded_ != 0) {
    RefreshAreas();
    return true;
  }
  if (file_ == 0) return true;
  if (IsStageFileLoading(file_)) return false;
  uint64_t size = 0;
  const void* data = GetStageFileData(file_, &size);
  if (data == nullptr || size == 0) {
    ReleaseFile();
    return true;
  }
  ReadLocations(data, size);
  loaded_ = 1;
  return true;
}

void StageLocationAreaLocator::ReadLocations(const void* data, uint64_t size) {
  const float none[3] = {0, 0, 0};
  const float* origin = none;
  if (chunk != nullptr) {
    if (StageFieldZone* zone = static_cast<StageFieldChunk*>(chunk)->stage_zone()) origin = zone->origin();
  }
  FreeLocationTables(Allocator(), &tables_);
  ReadLocationTables(data, size, origin, Allocator(), &tables_);
  if (tables_.points != nullptr) {
    if (StageManager* m = manager()) m->location_points().Register(chunk_key_, tables_.point_count, tables_.points);
  }
}

void StageLocationAreaLocator::UnregisterLocations() {
  if (loaded_ == 0) return;
  StageManager* m = manager();
  StageLocationAreaMap* map = m != nullptr ? m->area_map() : nullptr;
  for (uint32_t i = 0; i < tables_.area_count; ++i) {
    StageLocationArea::SpawnData& d = tables_.areas[i];
    if (d.spawned == 0) continue;
    if (map != nullptr) map->Unregister(d.area_id);
    d.spawned = 0;
  }
  if (m != nullptr) m->location_points().Unregister(chunk_key_);
  FreeLocationTables(Allocator(), &tables_);
  loaded_ = 0;
  flag_change_count_ = 0;
}

void StageLocationAreaLocator::RefreshAreas() {
  StageManager* m = manager();
  const system::Database* db = m != nullptr ? m->database() : nullptr;
  if (db == nullptr) return;
  const uint32_t changes = db->game_flag_change_count();
  if (changes == flag_change_count_) return;
  flag_change_count_ = changes;
  StageLocationAreaMap* map = m->area_map();
  uint32_t zone_id = 0;
  if (StageFieldZone* zone = static_cast<StageFieldChunk*>(chunk)->stage_zone()) zone_id = zone->zone_id();
  for (uint32_t i = 0; i < tables_.area_count; ++i) {
    StageLocationArea::SpawnData& d = tables_.areas[i];
    bool holds = true;
    for (int k = 0; k < 3 && holds; ++k) {
      if (d.required[k] != 0 && !db->IsGameFlagSet(d.required[k])) holds = false;
      if (d.excluded[k] != 0 && db->IsGameFlagSet(d.excluded[k])) holds = false;
    }
    if (d.spawned != 0 && !holds) {
      if (map != nullptr) map->Unregister(d.area_id);
      d.spawned = 0;
    } else if (d.spawned == 0 && holds && map != nullptr) {
      // A placement the map could not keep stays unspawned and is tried at the next change.
      if (map->Register(zone_id, d.area_id, d, 1)) d.spawned = 1;
    }
  }
}

}  // namespace app::game
