// The game data's reads of the missions, the karma and the talks.
#include "story/story_game_data.h"

#include "story/story_managers.h"
#include "world/action/game_data_manager.h"

namespace app::game::action {

namespace {
constexpr uint8_t kNoKind = 0xFF;
}  // namespace

bool ReadMissionNoticeOf(MissionManager& missions, uint32_t mission_index, uint32_t purpose_index,
                         MissionNoticeView* out) {
  if (out == nullptr || mission_index >= missions.record_count()) return false;
  const MissionRecord record = missions.record(mission_index);
  *out = MissionNoticeView{};
  out->kind = record.type();
  out->name_id = missions.GetTitleTextId(mission_index);
  for (uint32_t group = 0; group < 3; ++group) out->caption_ids[group] = missions.GetTypeTextId(mission_index, group);
  out->first_purpose_id = record.purpose(0) ? record.purpose(0).text_id() : 0;
  out->named_purpose_id = record.purpose(purpose_index) ? record.purpose(purpose_index).text_id() : 0;
  out->current_purpose_id = missions.GetCurrentPurposeTextId(mission_index);
  return true;
}

bool ReadMissionTrackerOf(MissionManager& missions, uint32_t mission_index, MissionTrackerView* out) {
  if (out == nullptr || missions.GetMissionByIndex(mission_index) == nullptr) return false;
  MissionInfo info;
  missions.GetMissionInfo(&info, mission_index);
  MissionPurposeCounters counters;
  missions.GetPurposeCounters(&counters, mission_index);
  *out = MissionTrackerView{};
  if (counters.valid != 0) {
    for (uint32_t k = 0; k < 3; ++k) out->purposes[k] = {counters.labels[k], counters.current[k], counters.required[k]};
  }
  // A running timer is the tracked purpose; else the first counter.
  if (info.time >= 0.0f) {
    out->purpose_kind = 2;
    out->purpose_current = info.time;
    out->purpose_target = info.time_target;
  } else if (counters.valid != 0 && counters.required[0] != 0) {
    out->purpose_kind = 1;
    out->purpose_current = static_cast<float>(counters.current[0]);
    out->purpose_target = static_cast<float>(counters.required[0]);
  }
  for (uint32_t n = 0; n < 8; ++n) {
    MissionTrackerView::Marker& m = out->markers[n];
    m.scale = info.sizes[n][0];
    for (int k = 0; k < 3; ++k) m.position[k] = info.positions[n][k];
    m.kind = info.display_types[n];
    m.map[0] = info.positions[n][0];
    m.map[1] = info.positions[n][2];
    m.angle = info.angles[n];
    m.shown = info.show[n];
  }
  out->marker_mask = static_cast<uint8_t>(info.valid_mask & 0xFFu);
  out->target_kind = info.target_kind;
  out->markers_hidden = info.area_markers_hidden;
  return true;
}

bool ReadMissionEvaluationOf(MissionManager& missions, uint32_t mission_index, MissionEvaluationView* out) {
  if (out == nullptr || missions.GetMissionByIndex(mission_index) == nullptr) return false;
  MissionChallengeResult result;
  missions.GetChallengeResult(&result, mission_index);
  *out = {result.value_format, result.text, result.score, result.final_rank, result.new_record != 0};
  return true;
}

bool TakeKarmaAnnouncementOf(PirateKarmaManager& karma, KarmaAnnouncementView* out) {
  if (out == nullptr) return false;
  uint32_t message = 0;
  uint8_t kind = kNoKind;
  const bool another = karma.PopUIQueue(&message, &kind);
  if (kind == kNoKind) return false;
  *out = {message, kind != 0, another};
  return true;
}

uint32_t StoryManagers::TakeMissionNotification(uint32_t* mission_index, uint32_t* purpose_index) {
  MissionManager* missions = missions_.get();
  return missions != nullptr ? missions->TakeStateQueueEntry(mission_index, purpose_index) : 0;
}

bool StoryManagers::HasMissionNotification() {
  MissionManager* missions = missions_.get();
  return missions != nullptr && missions->HasStateQueueEntry();
}

int32_t StoryManagers::CurrentMissionIndex() {
  MissionManager* missions = missions_.get();
  return missions != nullptr ? missions->current_mission() : -1;
}

bool StoryManagers::ReadMissionNotice(uint32_t mission_index, uint32_t purpose_index, MissionNoticeView* out) {
  MissionManager* missions = missions_.get();
  return missions != nullptr && ReadMissionNoticeOf(*missions, mission_index, purpose_index, out);
}

bool StoryManagers::ReadMissionTracker(uint32_t mission_index, MissionTrackerView* out) {
  MissionManager* missions = missions_.get();
  return missions != nullptr && ReadMissionTrackerOf(*missions, mission_index, out);
}

bool StoryManagers::ReadMissionEvaluation(uint32_t mission_index, MissionEvaluationView* out) {
  MissionManager* missions = missions_.get();
  return missions != nullptr && ReadMissionEvaluationOf(*missions, mission_index, out);
}

bool StoryManagers::TakeKarmaAnnouncement(KarmaAnnouncementView* out) {
  PirateKarmaManager* karma = karma_.get();
  return karma != nullptr && TakeKarmaAnnouncementOf(*karma, out);
}

bool StoryManagers::IsTalkShown(uint32_t type) {
  TalkManager* talks = talks_.get();
  return talks != nullptr && talks->IsTalkShown(type);
}

bool StoryManagers::IsMissionEntryPending() {
  if (missions_ != nullptr && missions_->IsMissionEntryPending()) return true;
  const app::system::GameDataManager* data = app::system::GameDataManager::Instance();
  return data != nullptr ? data->MissionNotificationsPending() : HasMissionNotification();
}

}  // namespace app::game::action
