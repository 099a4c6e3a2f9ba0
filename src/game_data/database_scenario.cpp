// The database's scenario start, the pending start block, location discovery, stage
// points and the game menu's preparation.
#include <algorithm>
#include <cmath>

#include "game_data/database.h"
#include "platform/achievement.h"
#include "runtime/archive/archive_reader.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

// "stage_location_param": location id, value, ambient effect, then the two flags set
// on entering; the first is the discovery flag.
constexpr uint64_t kLocationIdOffset = 0;
constexpr uint64_t kDiscoveryFlagOffset = 12;

}  // namespace

bool Database::ApplyScenarioStart() {
  Scope scope(lock_);
  // The mission data of the scenario that starts (none without a scenario).
  SelectScenarioMissionRecords(save_data_.scenario_id);
  if (save_data_.scenario_id == 0) return false;
  const ParamView record = GetPlayableParam(save_data_.scenario_id);
  if (!record.Covers(kPlayableStartOffset, 20)) return false;
  UserDataForGeneralPurpose& general = save_data_.slot_data().general;
  for (uint32_t k = 0; k < 3; ++k) general.retire_position[k] = record.F32(kPlayableStartOffset + 4 * k);
  general.retire_direction = record.F32(kPlayableStartOffset + 12);
  save_data_.mode_word = record.U32(kPlayableStartOffset + 16);
  if (record.Covers(kPlayableStartStageOffset, 4) && record.U32(kPlayableStartStageOffset) != 0)
    general.current_stage = record.U32(kPlayableStartStageOffset);
  return true;
}

uint32_t Database::ApplyScenarioItems() {
  struct Listed {
    uint32_t id, count;
  } listed[kPlayableItemMax];
  uint32_t n = 0;
  {
    Scope scope(lock_);
    if (save_data_.scenario_id == 0) return 0;
    const ParamView record = GetPlayableParam(save_data_.scenario_id);
    if (!record.Covers(kPlayableItemsOffset, 4)) return 0;
    // The count is the record's word: only the pairs the record holds are read.
    const uint32_t count = std::min(record.U32(kPlayableItemsOffset), kPlayableItemMax);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = kPlayableItemsOffset + 4 + 8 * uint64_t{i};
      if (!record.Covers(at, 8)) break;
      listed[n++] = {record.U32(at), record.U32(at + 4)};
    }
  }
  uint32_t given = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t held = GetItemCount(listed[i].id);
    if (listed[i].id != 0 && held < listed[i].count) given += GiveItem(listed[i].id, listed[i].count - held, false);
  }
  return given;
}

bool Database::IsScenarioAddonMissing() const {
  Scope scope(lock_);
  if (save_data_.scenario_id == 0) return false;
  const ParamView record = GetPlayableParam(save_data_.scenario_id);
  if (!record.Covers(kPlayableAddonOffset, 4)) return false;
  return (record.U32(kPlayableAddonOffset) & ~save_data_.installed_addon_mask) != 0;
}

void Database::ResetPendingState() {
  Scope scope(lock_);
  pending_start_ = {};
}

bool Database::SetPendingStateFromScenario() {
  Scope scope(lock_);
  pending_start_ = {};
  const ParamView record = current_playable_ != 0 ? GetScenarioSummaryParam(current_playable_) : ParamView();
  if (!record.Covers(0, 4)) return false;
  pending_start_.title_id = record.U32(0);
  for (uint32_t k = 0; k < PendingStart::kTextCapacity; ++k) {
    const uint64_t at = 4 + 4 * uint64_t{k};
    if (!record.Covers(at, 4) || record.U32(at) == 0) break;
    pending_start_.text_ids[pending_start_.count++] = record.U32(at);
  }
  return true;
}

Database::PendingStart Database::pending_start() const {
  Scope scope(lock_);
  return pending_start_;
}

void Database::set_current_playable(uint32_t id) {
  Scope scope(lock_);
  current_playable_ = id;
}

uint32_t Database::current_playable() const {
  Scope scope(lock_);
  return current_playable_;
}

bool Database::CheckLocationDiscovery() {
  const uint32_t hero = hero_behaviour_hash();
  {
    Scope scope(lock_);
    const qor::util::ArchiveReader* table = FindParamTable(kStageLocationParam);
    if (table == nullptr || hero == 0 || save_data_.scenario_id != hero) return false;
    uint32_t counted = 0;
    for (uint32_t e = 0; e < table->GetEntryCount(); ++e) {
      uint32_t size = 0;
      const void* data = table->GetEntryData(e, &size);
      const ParamView record(data, size);
      const uint32_t flag = record.U32(kDiscoveryFlagOffset);
      if (record.U32(kLocationIdOffset) == 0 || flag == 0) continue;
      if (!IsGameFlagSet(flag)) return false;
      ++counted;
    }
    if (counted == 0) return false;
  }
  qor::system::Achievement* service = qor::system::GetAchievementService();
  if (service == nullptr) return false;
  service->Unlock(kLocationAchievement);
  return true;
}

void Database::SetStagePoints(uint32_t stage_id, const StagePoint* points, uint32_t count) {
  Scope scope(lock_);
  const auto found = std::find_if(stage_points_.begin(), stage_points_.end(),
                                  [&](const StagePointList& l) { return l.stage_id == stage_id; });
  if (found != stage_points_.end()) stage_points_.erase(found);
  if (stage_id == 0 || points == nullptr || count == 0) return;
  stage_points_.push_back({stage_id, std::vector<StagePoint>(points, points + count)});
}

uint32_t Database::FindStagePoints(StagePoint out[kStagePointListMax], uint32_t stage_id, const float position[3],
                                   float radius) const {
  if (out == nullptr || position == nullptr || stage_id == 0 || !(radius >= 0.0f)) return 0;
  Scope scope(lock_);
  const auto list = std::find_if(stage_points_.begin(), stage_points_.end(),
                                 [&](const StagePointList& l) { return l.stage_id == stage_id; });
  if (list == stage_points_.end()) return 0;
  // The nearest points within the radius, nearest first; equal distances keep list order.
  struct Near {
    float distance2;
    const StagePoint* point;
  };
  Near best[kStagePointListMax];
  uint32_t n = 0;
  const float limit = radius * radius;
  for (const StagePoint& p : list->points) {
    const float dx = p.position[0] - position[0], dy = p.position[1] - position[1], dz = p.position[2] - position[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 <= limit)) continue;
    uint32_t at = n;
    while (at > 0 && best[at - 1].distance2 > d2) --at;
    if (at >= kStagePointListMax) continue;
    for (uint32_t k = std::min(n, kStagePointListMax - 1); k > at; --k) best[k] = best[k - 1];
    best[at] = {d2, &p};
    n = std::min(n + 1, kStagePointListMax);
  }
  for (uint32_t k = 0; k < n; ++k) out[k] = *best[k].point;
  return n;
}

bool Database::PrepareGameMenu() {
  Scope scope(lock_);
  recipe_list_.clear();
  recipe_list_kind_ = RecipeListKind::kNone;
  // The menu's next inventory build starts from the inventory as it is now.
  inventory_list_.Invalidate();
  BuildTutorialList();
  game_menu_may_save_ = save_data_.scenario_index < kScenarioCount && (save_data_.mode_flags & 1u) == 0 &&
                        save_data_.menu_block == 0 && !save_data_.IsBusy();
  return game_menu_may_save_;
}

bool Database::game_menu_may_save() const {
  Scope scope(lock_);
  return game_menu_may_save_;
}

}  // namespace app::system
