// The missions' read-only queries for the heads-up display, the mission menus and saves.
#include <algorithm>
#include <cmath>

#include "engine/assets/data_path.h"
#include "game_data/database.h"
#include "script/event/script_links.h"
#include "story/mission/mission_manager.h"

namespace app::game::action {

namespace {

constexpr float kTinySize = 1.1920929e-07f;
constexpr uint32_t kSkyStages[2] = {0x41CF7816u, 0xD8C629ACu};
constexpr float kSkyMarker[3] = {-400.35f, 237.0f, 286.87f};

constexpr uint32_t kTypeTexts[4][3] = {
    {0x7FA81002u, 0x9DC6DAAFu, 0xECBD016Cu},
    {0xC35F0357u, 0x2131C9FAu, 0x504A1239u},
    {0x4174F734u, 0xFE32D535u, 0xCF52B6A0u},
    {0, 0, 0},
};

}  // namespace

void MissionManager::GetMissionInfo(MissionInfo* out, uint32_t mission_index) {
  if (out == nullptr) return;
  *out = MissionInfo{};
  Entry entry(this);
  const Mission* m = GetMissionByIndex(mission_index);
  if (m == nullptr || m->purpose_shown == 0) return;
  const MissionPurposeView purpose = m->purpose();
  const bool action = world_->IsActionWorld();
  float player[3] = {};
  const bool has_player = action && world_->HasPlayer() && world_->GetPlayerPosition(player);
  for (uint32_t n = 0; n < 8; ++n) {
    const MissionNavigation& nav = m->navigation[n];
    out->stage_ids[n] = nav.stage_id;
    for (int k = 0; k < 3; ++k) out->positions[n][k] = nav.position[k];
    out->sizes[n][0] = nav.size[0];
    out->sizes[n][1] = nav.display_type == 1 ? nav.size[0] : nav.size[1];
    out->angles[n] = nav.angle;
    out->display_types[n] = nav.display_type;
    if (action && world_->HasStageManager()) {
      if (db_ != nullptr) {
        if (const app::system::StageBaseParam base = db_->GetStageBaseParam(nav.stage_id)) {
          out->positions[n][0] += base.x();
          out->positions[n][1] += base.y();
          out->positions[n][2] += base.z();
        }
      }
      if ((nav.stage_id == kSkyStages[0] || nav.stage_id == kSkyStages[1]) &&
          world_->CurrentStageId() == kDefaultMarkerStage) {
        out->stage_ids[n] = kDefaultMarkerStage;
        for (int k = 0; k < 3; ++k) out->positions[n][k] = kSkyMarker[k];
      }
    }
    if (nav.display_type > 2) continue;
    if (action) {
      out->target_kind = purpose.target_kind();
      if (nav.display_type == 0 && purpose.target_kind() == 1) world_->GetMobPosition(purpose.target_id(), out->positions[n]);
      else if (nav.display_type == 0 && purpose.target_kind() == 2)
        world_->GetGroupPosition(purpose.target_id(), out->positions[n]);
    }
    const float sx = out->sizes[n][0], sy = out->sizes[n][1];
    bool shown = true;
    if (!purpose.area_markers_hidden()) {
      if (has_player && nav.display_type != 0) {
        const float dx = player[0] - out->positions[n][0], dz = player[2] - out->positions[n][2];
        if (nav.display_type == 1) {
          shown = std::sqrt(dx * dx + dz * dz) > sx * 0.5f;
        } else {
          const float a = out->angles[n];
          const float u = std::cos(a) * dx - std::sin(a) * dz;
          const float v = std::sin(a) * dx + std::cos(a) * dz;
          shown = !(std::fabs(u) <= sx * 0.5f && std::fabs(v) <= sy * 0.5f);
        }
      }
    } else if (nav.display_type == 1) {
      shown = std::fabs(sx) <= kTinySize;
    } else if (nav.display_type == 2) {
      shown = std::fabs(sx) <= kTinySize || std::fabs(sy) <= kTinySize;
    }
    out->show[n] = shown ? 1 : 0;
    if (purpose.target_kind() > 2) continue;
    if (nav.visible != 0) out->valid_mask |= 1u << n;
  }
  out->purpose_index = m->purpose_index;
  out->area_markers_hidden = purpose.area_markers_hidden() ? 1 : 0;
  const uint32_t limit = purpose.time_limit();
  if (limit == 0 && purpose.shows_elapsed_time()) {
    out->time = std::min(m->timer, static_cast<float>(m->thresholds[0]));
    out->time_target = static_cast<float>(m->thresholds[0]);
  } else if (limit > 0) {
    out->time = std::max(0.0f, static_cast<float>(limit) - m->timer);
    out->time_target = static_cast<float>(limit);
  } else {
    out->time = -1.0f;
  }
}

void MissionManager::GetPurposeCounters(MissionPurposeCounters* out, uint32_t mission_index) {
  if (out == nullptr) return;
  *out = MissionPurposeCounters{};
  Entry entry(this);
  const Mission* m = GetMissionByIndex(mission_index);
  if (m == nullptr || m->purpose_shown == 0) return;
  out->purpose_index = m->purpose_index;
  for (uint32_t s = 0; s < 3; ++s) {
    out->current[s] = m->counters[s].current;
    out->required[s] = m->counters[s].required;
    uint32_t label = 0;
    if (m->counter_kind == kCounterHaveItem || m->counter_kind == kCounterNotEnoughItem)
      label = db_ != nullptr ? db_->GetItemParam(m->counters[s].id).name_id() : 0;
    else
      label = m->purpose().counter_label_id();
    out->labels[s] = label != 0 ? GetText(label) : nullptr;
  }
  out->valid = 1;
}

void MissionManager::GetChallengeResult(MissionChallengeResult* out, uint32_t mission_index) {
  if (out == nullptr) return;
  *out = MissionChallengeResult{};
  Entry entry(this);
  const Mission* m = GetMissionByIndex(mission_index);
  if (m == nullptr || m->type() != 4) return;
  out->final_rank = m->final_rank;
  if (m->evaluation_kind != 0) {
    out->score = m->score;
    if (db_ != nullptr) out->value_format = db_->LookupChallengeRecord(&out->new_record, m->code(), m->evaluation_kind, m->score);
  }
  if (m->evaluation_text_id != 0) out->text = GetText(m->evaluation_text_id);
}

uint32_t MissionManager::GetTypeTextId(uint32_t mission_index, uint32_t group) {
  if (mission_index >= records_.size() || group > 2) return 0;
  const uint8_t type = records_[mission_index].type();
  const uint32_t row = type == 0 ? 0 : type <= 3 ? 1 : type == 4 ? 2 : 3;
  return kTypeTexts[row][group];
}

uint32_t MissionManager::GetTitleTextId(uint32_t mission_index) {
  Entry entry(this);
  if (mission_index >= records_.size()) return 0;
  const MissionRecord& r = records_[mission_index];
  if (FlagSet(r.done_flag())) return r.done_title_text_id();
  const Mission* m = GetMissionByIndex(mission_index);
  return m != nullptr ? m->purpose().text_id() : 0;
}

uint32_t MissionManager::GetCurrentPurposeTextId(uint32_t mission_index) {
  Entry entry(this);
  const Mission* m = GetMissionByIndex(mission_index);
  return m != nullptr ? m->purpose().text_id() : 0;
}

const char16_t* MissionManager::GetText(uint32_t text_id) {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  return zk::FindMessageText(tables, text_id);
}

uint32_t MissionManager::GetEvaluateRewardIndex(uint32_t code) {
  Entry entry(this);
  const Mission* m = FindMission(code);
  return m != nullptr ? m->final_rank : 0;
}

bool MissionManager::IsAcceptedByTalk(uint32_t code) {
  Entry entry(this);
  const Mission* m = FindMission(code);
  return m != nullptr && m->accepted_by_talk != 0;
}

// The missions are asked in record order, which is fixed, rather than in the table's slot
// order; they differ only when two missions wait for the same mob.
uint32_t MissionManager::GetMissionTalk(uint32_t mob_id) {
  Entry entry(this);
  for (uint32_t i = 0; i < records_.size(); ++i) {
    const Mission* m = FindMission(records_[i].code());
    if (m == nullptr || m->success_kind != kSuccessPlayTalk || m->target_id != mob_id) continue;
    return m->counters_satisfied() ? m->talk_id : m->item_talk_id;
  }
  return 0;
}

uint32_t MissionManager::GetSaveMissionId() {
  Entry entry(this);
  uint32_t tutorial = 0;
  for (uint32_t s = 0; s < missions_.capacity(); ++s) {
    if (missions_.state(s) != qor::util::kSlotUsed) continue;
    const Mission* m = missions_.entry(s).value;
    if (m->type() == 0) return m->record.save_mission_id();
    if (m->type() == 5 && (m->state == kMissionReady || m->state == kMissionActive)) tutorial = m->record.save_mission_id();
  }
  return missions_.count() == 1 ? tutorial : 0;
}

void MissionManager::StoreSaveMission() {
  if (db_ == nullptr) return;
  const uint32_t in_progress = GetSaveMissionId();
  const int32_t current = current_mission();
  const uint32_t code = current >= 0 ? record(static_cast<uint32_t>(current)).code() : 0;
  qor::async::ScopedCriticalSection hold(db_->lock());
  app::system::UserDataForGeneralPurpose& general = db_->save_data().slot_data().general;
  if (in_progress != 0) general.current_mission = in_progress;
  general.saved_mission = code;
}

}  // namespace app::game::action
