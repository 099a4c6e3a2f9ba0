// The database's lists of the scenario's mission and mission-accept records, and the
// main scenario's completion set.
#include <algorithm>

#include "game_data/database.h"
#include "game_data/sorted_ids.h"
#include "platform/achievement.h"
#include "runtime/archive/archive_reader.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

// Replaces a list of typed views with views of `records` (null or 0 empties it).
template <typename View>
void AssignViews(std::vector<View>& list, const ParamView* records, uint32_t count) {
  list.clear();
  for (uint32_t i = 0; records != nullptr && i < count; ++i) list.emplace_back(records[i]);
}

}  // namespace

void DatabaseMissions::SetMissionRecords(const ParamView* records, uint32_t count) {
  Scope scope(lock_);
  AssignViews(mission_records_, records, count);
}

uint32_t DatabaseMissions::SelectScenarioMissionRecords(uint32_t scenario_id) {
  Scope scope(lock_);
  std::vector<ParamView> records;
  const ParamView entry = FindResidentRecord(ResidentTable::kMissionParam, scenario_id);
  // The archive checks its entries against the entry's bytes; the views point into the
  // resident table, which lives as long as the database.
  qor::util::ArchiveReader missions;
  if (entry && missions.Attach(const_cast<uint8_t*>(entry.data()), entry.size())) {
    for (uint32_t e = 0; e < missions.GetEntryCount(); ++e) {
      uint32_t size = 0;
      const void* data = missions.GetEntryData(e, &size);
      if (data != nullptr) records.emplace_back(data, size);
    }
  }
  AssignViews(mission_records_, records.data(), static_cast<uint32_t>(records.size()));
  return static_cast<uint32_t>(records.size());
}

uint32_t DatabaseMissions::GetMissionRecordCount() const {
  Scope scope(lock_);
  return static_cast<uint32_t>(mission_records_.size());
}

MissionRecordView DatabaseMissions::GetMissionRecord(uint32_t i) const {
  Scope scope(lock_);
  return i < mission_records_.size() ? mission_records_[i] : MissionRecordView();
}

void DatabaseMissions::SetMissionAcceptRecords(const ParamView* records, uint32_t count) {
  Scope scope(lock_);
  AssignViews(accept_records_, records, count);
}

uint32_t DatabaseMissions::GetMissionAcceptRecordCount() const {
  Scope scope(lock_);
  return static_cast<uint32_t>(accept_records_.size());
}

MissionAcceptParam DatabaseMissions::GetMissionAcceptRecord(uint32_t i) const {
  Scope scope(lock_);
  if (i >= accept_records_.size()) return {};
  const MissionAcceptParam& record = accept_records_[i];
  if (!record) return {};
  const uint32_t exclusion = record.exclusion_flag();
  if (exclusion != 0 && IsGameFlagSet(exclusion)) return {};
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t flag = record.required_flag(k);
    if (flag != 0 && !IsGameFlagSet(flag)) return {};
  }
  if (IsGameFlagSet(kAcceptMarkedOnlyFlag) && record.marker(0) == 0) return {};
  return record;
}

bool DatabaseMissions::RecordMissionCompletion(uint32_t mission_code) {
  const uint32_t hero = hero_behaviour_hash();
  uint32_t completed = 0;
  {
    Scope scope(lock_);
    if (hero == 0 || save_data_.scenario_id != hero) return false;
    const auto found = std::find_if(mission_records_.begin(), mission_records_.end(),
                                    [&](const MissionRecordView& r) { return r && r.code() == mission_code; });
    if (found == mission_records_.end() || !found->counts_for_completion()) return false;
    UserDataForMission& m = save_data_.slot_data().mission;
    if (!SortedInsert(m.completed, m.completed_count, UserDataForMission::kCompletedCapacity, mission_code))
      return false;
    completed = m.completed_count;
  }
  if (qor::system::Achievement* service = qor::system::GetAchievementService()) {
    for (const auto& [count, achievement] : kMissionCompletionAchievements)
      if (completed == count) service->Unlock(achievement);
  }
  return true;
}

uint32_t DatabaseMissions::GetCompletedMissionCount() const {
  Scope scope(lock_);
  return std::min(save_data_.slot_data().mission.completed_count, UserDataForMission::kCompletedCapacity);
}

}  // namespace app::system
