#include "stage/gimmicks/gimmick_locator.h"

#include <cstdio>

#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/util/thread_random.h"
#include "stage/gimmicks/gimmick_map.h"
#include "stage/gimmicks/gimmick_placement_table.h"
#include "stage/streaming/mission_files.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {
constexpr const char* kPlacementSuffix = "_gimmick.qarc";
constexpr float kNoOrigin[3] = {0.0f, 0.0f, 0.0f};

// The map keeps the spawn data past this chunk's file (a neighbour listing the same
// placement may hold it longer), so the extra block travels as a copy.
void OwnExtra(app::actor::GimmickSpawnData* t) {
  const auto* bytes = static_cast<const uint8_t*>(t->extra);
  if (bytes != nullptr && t->extra_size != 0) {
    t->extra_copy.assign(bytes, bytes + t->extra_size);
  } else {
    t->extra_copy.clear();
  }
  t->extra = nullptr;
  t->extra_size = 0;
}
}  // namespace

// The placement file opened for one pass: the table, the extra placements and the extra
// data blocks (each nested reader empty when its entry is missing or malformed).
struct StageChunkLocatorGimmick::FileView {
  qor::util::ArchiveReader archive;
  GimmickPlacementTable table;
  bool table_valid = false;
  qor::util::ArchiveReader extras;
  qor::util::ArchiveReader extra_data;
};

StageFieldChunkSubordinator* StageChunkLocatorGimmick::Create(uint32_t) { return new StageChunkLocatorGimmick(); }

StageChunkLocatorGimmick::~StageChunkLocatorGimmick() {
  // Gimmicks must not keep this locator's state block.
  ReleasePlacements(true);
}

StageFieldChunk* StageChunkLocatorGimmick::stage_chunk() const { return static_cast<StageFieldChunk*>(chunk); }

namespace {
GimmickMap* MapOf(StageFieldChunk* chunk) {
  StageManager* m = chunk != nullptr ? chunk->manager() : nullptr;
  return m != nullptr ? m->gimmick_map() : nullptr;
}
system::Database* DatabaseOf(StageFieldChunk* chunk) {
  StageManager* m = chunk != nullptr ? chunk->manager() : nullptr;
  return m != nullptr ? m->database() : nullptr;
}
}  // namespace

bool StageChunkLocatorGimmick::BeginPhase1() {
  state_block_.SetRequestedState(0);
  if (placement_asset_ != 0 || chunk == nullptr) return true;
  char name[kMissionNameMax + 1];
  if (BuildMissionFileName(name, sizeof(name), stage_chunk()->directory(), CurrentMissionId(DatabaseOf(stage_chunk())),
                           kPlacementSuffix)) {
    placement_asset_ = RequestStageFile(kFolderLocateGimmick, name, 2);
  }
  return true;
}

bool StageChunkLocatorGimmick::PollPhase1() { return placement_asset_ != 0 && IsStageFileLoading(placement_asset_); }

bool StageChunkLocatorGimmick::PollPhase2() {
  if (placement_asset_ == 0) return false;
  return parsed_ == 0 || parse_cursor_ != placement_count_ || extra_cursor_ != extra_count_;
}

bool StageChunkLocatorGimmick::OpenFile(FileView* view) const {
  uint64_t size = 0;
  const void* data = placement_asset_ != 0 ? GetStageFileData(placement_asset_, &size) : nullptr;
  if (data == nullptr || !view->archive.Attach(const_cast<void*>(data), size)) return false;
  uint32_t n = 0;
  if (const void* table = view->archive.GetEntryData(0, &n)) {
    view->table_valid = ReadGimmickPlacementTable(table, n, &view->table);
  }
  if (void* extras = view->archive.GetEntryData(1, &n)) view->extras.Attach(extras, n);
  if (view->archive.GetEntryCount() > 2) {
    if (void* blocks = view->archive.GetEntryData(2, &n)) view->extra_data.Attach(blocks, n);
  }
  return true;
}

bool StageChunkLocatorGimmick::CanPlace(const PlacementEntry& entry) const {
  system::Database* db = DatabaseOf(stage_chunk());
  for (int k = 0; k < 3; ++k) {
    const bool required_set = db != nullptr && db->IsGameFlagSet(entry.required[k]);
    if (entry.required[k] != 0 && !required_set) return false;
    if (entry.forbidden[k] != 0 && db != nullptr && db->IsGameFlagSet(entry.forbidden[k])) return false;
  }
  return true;
}

uint8_t StageChunkLocatorGimmick::DecideSpawn(uint32_t id, float probability) const {
  if (GimmickMap* map = MapOf(stage_chunk()); map != nullptr && map->Contains(id)) return map->GetDecision(id);
  system::Database* db = DatabaseOf(stage_chunk());
  const float c = probability * (db != nullptr ? db->player_factors().gimmick_spawn : 1.0f);
  if (c >= 1.0f) return 1;
  return c > qor::util::ThreadRandom::Get().NextFloat() ? 1 : 0;
}

void StageChunkLocatorGimmick::RegisterRecord(const FileView& view, uint32_t index, bool fresh_decision) {
  PlacementEntry& entry = entries_[index];
  const GimmickPlacementRecord record = ReadGimmickPlacementRecord(view.table, index);
  if (fresh_decision) entry.spawn_decision = DecideSpawn(record.placement_id, record.probability);
  StageFieldZone* zone = stage_chunk() != nullptr ? stage_chunk()->stage_zone() : nullptr;
  const void* extra = nullptr;
  uint32_t extra_size = 0;
  if (record.extra_data == 1) extra = view.extra_data.FindByKey(record.placement_id, &extra_size);
  FillGimmickSpawnData(record, zone != nullptr ? zone->origin() : kNoOrigin, extra, extra_size, &state_block_,
                       &spawn_template_);
  OwnExtra(&spawn_template_);
  GimmickMap* map = MapOf(stage_chunk());
  if (map != nullptr) map->Register(zone != nullptr ? zone->zone_id() : 0, record.placement_id, spawn_template_,
                                    entry.spawn_decision);
  entry.registered = 1;
}

bool StageChunkLocatorGimmick::RegisterExtra(const FileView& view, uint32_t i) {
  PlacementEntry& entry = entries_[placement_count_ + i];
  const uint32_t* cell = stage_chunk() != nullptr ? stage_chunk()->cell() : nullptr;
  uint32_t id = 0;
  if (cell == nullptr || !MakeExtraPlacementId(cell[0], cell[1], cell[2], i, &id)) {
    std::fprintf(stderr, "StageChunkLocatorGimmick: extra placement %u of chunk %s has no id of its own, skipped\n", i,
                 stage_chunk() != nullptr ? stage_chunk()->directory() : "?");
    return false;
  }
  entry = PlacementEntry{};
  entry.placement_id = id;
  entry.spawn_decision = DecideSpawn(id, 1.0f);
  StageFieldZone* zone = stage_chunk()->stage_zone();
  const float* origin = zone != nullptr ? zone->origin() : kNoOrigin;
  app::actor::GimmickSpawnData& t = spawn_template_;
  t = app::actor::GimmickSpawnData{};
  t.groups.assign(1, &state_block_);
  t.placement_id = id;
  t.type_id = view.extras.GetEntryKey(i);
  for (int k = 0; k < 3; ++k) t.position[k] = t.bounds_min[k] = t.bounds_max[k] = origin[k];
  uint32_t size = 0;
  t.extra = view.extras.GetEntryData(i, &size);
  t.extra_size = t.extra != nullptr ? size : 0;
  t.stencil_mark = 1;
  OwnExtra(&t);
  if (GimmickMap* map = MapOf(stage_chunk())) map->Register(zone != nullptr ? zone->zone_id() : 0, id, t, entry.spawn_decision);
  entry.registered = 1;
  return true;
}

void StageChunkLocatorGimmick::Unregister(PlacementEntry& entry) {
  if (entry.registered == 0) return;
  if (GimmickMap* map = MapOf(stage_chunk())) UnregisterGimmick(map, entry.placement_id, &state_block_);
  entry.registered = 0;
}

bool StageChunkLocatorGimmick::ParsePlacements() {
  auto done = [this] { return parse_cursor_ == placement_count_ && extra_cursor_ == extra_count_; };
  FileView view;
  if (placement_asset_ == 0 || !OpenFile(&view)) {
    // A missing (or unreadable) file: nothing is placed and the ladder goes on.
    if (placement_asset_ != 0) ReleaseStageFile(placement_asset_);
    placement_asset_ = 0;
    parsed_ = 1;
    return done();
  }
  if (parsed_ == 0) {
    placement_count_ = view.table_valid ? view.table.count : 0;
    extra_count_ = view.extras.GetEntryCount();
    entries_.assign(placement_count_ + extra_count_, PlacementEntry{});
    parse_cursor_ = extra_cursor_ = 0;
    parsed_ = 1;
  }
  for (uint32_t n = 0; n < kGimmickParseSlice && parse_cursor_ < placement_count_; ++n, ++parse_cursor_) {
    PlacementEntry& entry = entries_[parse_cursor_];
    const GimmickPlacementRecord record = ReadGimmickPlacementRecord(view.table, parse_cursor_);
    entry.placement_id = record.placement_id;
    for (int k = 0; k < 3; ++k) {
      entry.required[k] = record.required[k];
      entry.forbidden[k] = record.forbidden[k];
    }
    entry.registered = 0;
    if (CanPlace(entry)) RegisterRecord(view, parse_cursor_, true);
  }
  for (uint32_t n = 0; n < kGimmickParseSlice && extra_cursor_ < extra_count_; ++n, ++extra_cursor_) {
    RegisterExtra(view, extra_cursor_);
  }
  return done();
}

bool StageChunkLocatorGimmick::StateBusy() {
  GimmickMap* map = MapOf(stage_chunk());
  if (map != nullptr && map->HasPending()) return true;
  return !(state_block_.requested_state == state_block_.previous_state && state_block_.all_acknowledged != 0);
}

void StageChunkLocatorGimmick::TickPlacements() {
  app::actor::GimmickStateBlock& b = state_block_;
  b.all_acknowledged = b.ack_count == b.member_count && b.previous_state <= b.min_step ? 1 : 0;
  b.previous_state = b.requested_state;
  if (level != 13 || parsed_ == 0) return;
  // Placements whose flags now allow them, with a fresh spawn decision.
  FileView view;
  bool opened = false;
  for (uint32_t i = 0; i < placement_count_ && i < parse_cursor_; ++i) {
    if (entries_[i].registered != 0 || !CanPlace(entries_[i])) continue;
    if (!opened && !(opened = OpenFile(&view) && view.table_valid)) return;
    RegisterRecord(view, i, true);
  }
  for (uint32_t i = 0; i < extra_cursor_; ++i) {
    if (entries_[placement_count_ + i].registered != 0 || entries_[placement_count_ + i].placement_id == 0) continue;
    if (!opened && !(opened = OpenFile(&view))) return;
    RegisterExtra(view, i);
  }
  // Placements whose flags now forbid them.
  for (PlacementEntry& entry : entries_) {
    if (entry.registered != 0 && !CanPlace(entry)) Unregister(entry);
  }
}

bool StageChunkLocatorGimmick::UpdateFrame() {
  TickPlacements();
  return true;
}

void StageChunkLocatorGimmick::ClampLevel() {
  if (level < 11) return;
  state_block_.SetRequestedState(3);
  level = 10;
}

void StageChunkLocatorGimmick::ReleasePlacements(bool all) {
  const uint32_t budget = all ? 0xFFFFFFFFu : kGimmickParseSlice;
  for (uint32_t n = 0; n < budget && parse_cursor_ > 0; ++n) {
    Unregister(entries_[parse_cursor_ - 1]);
    --parse_cursor_;
  }
  for (uint32_t n = 0; n < budget && extra_cursor_ > 0; ++n) {
    Unregister(entries_[placement_count_ + extra_cursor_ - 1]);
    --extra_cursor_;
  }
  if (parse_cursor_ != 0 || extra_cursor_ != 0) return;
  entries_.clear();
  entries_.shrink_to_fit();
  placement_count_ = extra_count_ = 0;
  parsed_ = 0;
  if (placement_asset_ != 0) {
    ReleaseStageFile(placement_asset_);
    placement_asset_ = 0;
  }
}

void StageChunkLocatorGimmick::ResetLevel(uint32_t all) {
  ReleasePlacements(all != 0);
  StageFieldChunkSubordinator::ResetLevel(all);
}

void StageChunkLocatorGimmick::RefreshOptionalPlacements() {
  if (parsed_ == 0 || entries_.empty()) return;
  FileView view;
  if (!OpenFile(&view) || !view.table_valid) return;
  for (uint32_t i = 0; i < placement_count_ && i < view.table.count; ++i) {
    if (ReadGimmickPlacementRecord(view.table, i).optional != 1) continue;
    Unregister(entries_[i]);
    if (CanPlace(entries_[i])) RegisterRecord(view, i, false);
  }
}

}  // namespace app::game
