// The database's karma achievements, map use, fast-travel targets and tutorial list.
#include <algorithm>

#include "game_data/database.h"
#include "platform/achievement.h"
#include "runtime/archive/archive_reader.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

constexpr uint32_t kGatedMaps[] = {0x41CF7816u, 0x61044A7Au, 0xD8C629ACu};
constexpr uint32_t kMapFlags[] = {0xBAAF7920u, 0xF93E629Au};

}  // namespace

void DatabaseFlagsAndStatistics::ReportKarmaAchievements(uint32_t overall, bool category_complete) {
  const uint32_t hero = hero_behaviour_hash();
  uint32_t mode = 0;
  {
    Scope scope(lock_);
    mode = save_data_.mode_word;
  }
  if (hero == 0 || mode != hero) return;
  qor::system::Achievement* service = qor::system::GetAchievementService();
  if (service == nullptr) return;
  if (overall >= 10) service->Unlock(13);
  if (overall >= 50) service->Unlock(14);
  if (overall >= 100) service->Unlock(15);
  if (category_complete) service->Unlock(16);
}

bool Database::IsMapUsable(uint32_t map_id) const {
  Scope scope(lock_);
  if (std::find(std::begin(kGatedMaps), std::end(kGatedMaps), map_id) == std::end(kGatedMaps)) return true;
  return IsGameFlagSet(kMapFlags[0]) || IsGameFlagSet(kMapFlags[1]);
}

uint32_t Database::BuildFastTravelTargets(uint32_t zone_id) {
  Scope scope(lock_);
  fast_travel_.clear();
  const uint32_t zone = zone_id == kMainZoneAlias ? kMainZone : zone_id;
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kFastTravelParam);
  if (table == nullptr) return 0;
  for (uint32_t e = 0; e < table->GetEntryCount(); ++e) {
    uint32_t size = 0;
    const void* data = table->GetEntryData(e, &size);
    // zone, name id, area id, x, y, z, direction word, then an optional open flag id.
    const ParamView record(data, size);
    if (!record.Covers(0, 28)) continue;
    uint32_t record_zone = record.U32(0);
    if (record_zone == kMainZoneAlias) record_zone = kMainZone;
    if (record_zone != zone) continue;
    const uint32_t flag = record.U32(28);
    fast_travel_.push_back({record.U32(4), record.U32(8), record.F32(12), record.F32(16), record.F32(20),
                            record.U32(24), flag == 0 || IsGameFlagSet(flag)});
  }
  CountTreasuresLocked();
  return static_cast<uint32_t>(fast_travel_.size());
}

void Database::CountTreasuresLocked() {
  map_areas_.clear();
  for (const FastTravelTarget& t : fast_travel_) {
    auto area = std::find_if(map_areas_.begin(), map_areas_.end(), [&](const MapArea& a) { return a.area_id == t.area_id; });
    if (area == map_areas_.end()) area = map_areas_.insert(map_areas_.end(), {t.area_id, 0, 0, false});
    area->opened |= t.opened;
  }
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kTreasureParam);
  if (table == nullptr) return;
  for (uint32_t e = 0; e < table->GetEntryCount(); ++e) {
    uint32_t size = 0;
    const void* data = table->GetEntryData(e, &size);
    // area id, own flag, three required flags, three excluding flags.
    const ParamView record(data, size);
    if (!record.Covers(0, 32)) continue;
    const auto area = std::find_if(map_areas_.begin(), map_areas_.end(),
                                   [&](const MapArea& a) { return a.area_id == record.U32(0); });
    if (area == map_areas_.end()) continue;
    bool available = true;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t required = record.U32(8 + 4 * k), excluding = record.U32(20 + 4 * k);
      if ((required != 0 && !IsGameFlagSet(required)) || (excluding != 0 && IsGameFlagSet(excluding))) available = false;
    }
    if (!available) continue;
    ++area->treasures_available;
    if (IsGameFlagSet(record.U32(4))) ++area->treasures_found;
  }
}

bool Database::FindMapAreaTreasureCount(uint32_t area_id, uint32_t* found, uint32_t* available) const {
  *found = 0, *available = 0;
  Scope scope(lock_);
  for (const MapArea& a : map_areas_) {
    if (a.area_id != area_id) continue;
    *found = a.treasures_found, *available = a.treasures_available;
    return true;
  }
  return false;
}

bool Database::IsMapAreaOpened(uint32_t area_id) const {
  Scope scope(lock_);
  for (const MapArea& a : map_areas_)
    if (a.area_id == area_id) return a.opened;
  return false;
}

uint32_t Database::BuildTutorialList() {
  Scope scope(lock_);
  tutorial_list_.clear();
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kTutorialParam);
  if (table == nullptr) return 0;
  for (uint32_t e = 0; e < table->GetEntryCount(); ++e) {
    uint32_t size = 0;
    const void* data = table->GetEntryData(e, &size);
    const TutorialParam record{ParamView(data, size)};
    if (record && record.open()) tutorial_list_.push_back(table->GetEntryKey(e));
  }
  std::sort(tutorial_list_.begin(), tutorial_list_.end());
  const auto shown = std::find(tutorial_list_.begin(), tutorial_list_.end(), displayed_loading_tutorial_);
  const size_t next = shown != tutorial_list_.end() ? static_cast<size_t>(shown - tutorial_list_.begin()) + 1 : 0;
  loading_tutorial_index_ = next < tutorial_list_.size() ? static_cast<uint32_t>(next) : 0;
  return static_cast<uint32_t>(tutorial_list_.size());
}

void Database::ReleaseTutorialList() {
  Scope scope(lock_);
  tutorial_list_.clear();
  tutorial_list_.shrink_to_fit();
}

uint32_t Database::GetTutorialListEntry(uint32_t i) const {
  Scope scope(lock_);
  return i < tutorial_list_.size() ? tutorial_list_[i] : 0;
}

uint32_t Database::GetTutorialListCount() const {
  Scope scope(lock_);
  return static_cast<uint32_t>(tutorial_list_.size());
}

uint32_t Database::GetLoadingTutorialIndex() const {
  Scope scope(lock_);
  return loading_tutorial_index_;
}

void Database::SetDisplayedLoadingTutorial(uint32_t tutorial_id) {
  Scope scope(lock_);
  displayed_loading_tutorial_ = tutorial_id;
}

uint32_t Database::GetDisplayedLoadingTutorial() const {
  Scope scope(lock_);
  return displayed_loading_tutorial_;
}

}  // namespace app::system
