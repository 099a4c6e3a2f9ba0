#include "story/mission/mission_script_api.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "game_data/database.h"
#include "script/event/script.h"
#include "script/event/script_system.h"
#include "script/system/system_api_targets.h"
#include "stage/gimmicks/gimmick_links.h"
#include "story/mission/mission_manager.h"
#include "story/talk/talk_manager.h"
#include "story/script/talk_script_api.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_holder.h"

namespace app::game::action {
namespace {

using app::system::Database;

std::atomic<MissionManager*> g_missions{nullptr};

MissionManager* Missions() { return g_missions.load(std::memory_order_acquire); }
Database* Db() { return app::system::ScriptDatabase(); }

// --- Mission control.

void DeliverPauseId(uint32_t mission_id) {
  if (app::system::script::Script* s = app::system::script::GetCurrentScript()) s->owner()->DeliverPause(s, mission_id);
}
void ReceivePauseId(uint32_t mission_id) {
  if (app::system::script::Script* s = app::system::script::GetCurrentScript()) s->owner()->ReceivePause(s, mission_id);
}
void SetSaveProhibition(bool prohibition) {
  Database* db = Db();
  if (db == nullptr) return;
  qor::async::ScopedCriticalSection hold(db->lock());
  uint32_t& flags = db->save_data().mode_flags;
  flags = prohibition ? flags | 1u : flags & ~1u;
}
void SetInterruptProhibition(uint32_t code, bool prohibition) {
  if (MissionManager* m = Missions()) m->SetInterruptProhibition(code, prohibition);
}
void Complete(uint32_t code) {
  if (MissionManager* m = Missions()) m->CompleteMission(code);
}
void CompletePurpose(uint32_t purpose_id, uint32_t reward_id) {
  Database* db = Db();
  app::actor::GrantReward(db, reward_id, false, 0.0f);
  if (db != nullptr) db->AddClearedMission(purpose_id);
}
void CompleteChallengePurpose(uint32_t code, uint32_t purpose_id, uint32_t text_id) {
  if (MissionManager* m = Missions()) m->CompleteChallengePurpose(code, purpose_id, text_id);
}
void NotCompletePurpose(uint32_t purpose_id) {
  if (Database* db = Db()) db->RemoveClearedMission(purpose_id);
}
bool IsCompletedPurpose(uint32_t purpose_id) {
  Database* db = Db();
  return db != nullptr && db->IsMissionCleared(purpose_id);
}
void ResetAcceptByTalk(uint32_t code) {
  if (MissionManager* m = Missions()) m->ResetAcceptByTalk(code);
}
bool IsAcceptByTalk(uint32_t code) {
  MissionManager* m = Missions();
  return m != nullptr && m->IsAcceptedByTalk(code);
}
void Fail(uint32_t code) {
  if (MissionManager* m = Missions()) m->FailMission(code);
}
void RequestFailDialog() {
  if (MissionManager* m = Missions()) m->RequestFailDialog();
}
void StartTimer(uint32_t code) {
  if (MissionManager* m = Missions()) m->StartTimer(code);
}
void StopTimer(uint32_t code) {
  if (MissionManager* m = Missions()) m->StopTimer(code);
}
float GetTimer(uint32_t code) {
  MissionManager* m = Missions();
  return m != nullptr ? m->GetTimer(code) : 0.0f;
}
void SetNotDisplayComplete(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetNotDisplayComplete(code);
}
void StartPurpose(uint32_t code, uint32_t purpose_id) {
  if (MissionManager* m = Missions()) m->StartPurpose(code, purpose_id);
}
void SetNavigationData(uint32_t code, int32_t index, uint32_t stage_id, float x, float y, float z, float sx, float sy,
                       float angle, int32_t display_type) {
  if (MissionManager* m = Missions()) m->SetNavigationData(code, index, stage_id, x, y, z, sx, sy, angle, display_type);
}
uint32_t GetEvaluateRewardIndex(uint32_t code) {
  MissionManager* m = Missions();
  return m != nullptr ? m->GetEvaluateRewardIndex(code) : 0;
}

// --- Conditions.

void SuccessPlayTalk(uint32_t code, uint32_t mob, uint32_t talk, uint32_t item_talk) {
  if (MissionManager* m = Missions()) m->SetSuccessPlayTalk(code, mob, talk, item_talk);
}
void SuccessEnterArea(uint32_t code, uint32_t area) {
  if (MissionManager* m = Missions()) m->SetSuccessEnterArea(code, area);
}
void SuccessExitArea(uint32_t code, uint32_t area) {
  if (MissionManager* m = Missions()) m->SetSuccessExitArea(code, area);
}
void SuccessInputButton(uint32_t code, uint32_t area) {
  if (MissionManager* m = Missions()) m->SetSuccessInputButton(code, area);
}
void SuccessAccessGimmick(uint32_t code, uint32_t gimmick, uint32_t num) {
  if (MissionManager* m = Missions()) m->SetSuccessAccessGimmick(code, gimmick, num);
}
void SuccessAcquireItem(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetSuccessAcquireItem(code);
}
void SuccessDefeatEnemyGroup(uint32_t code, uint32_t g0, uint32_t g1, uint32_t g2, uint32_t g3, uint32_t g4,
                             uint32_t g5, uint32_t g6, uint32_t g7, uint32_t g8) {
  const uint32_t ids[9] = {g0, g1, g2, g3, g4, g5, g6, g7, g8};
  if (MissionManager* m = Missions()) m->SetSuccessDefeatEnemyGroup(code, ids);
}
void SuccessElapseTime(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetSuccessElapseTime(code);
}
void SuccessApproachDistance(uint32_t code, float distance, bool route_last) {
  if (MissionManager* m = Missions()) m->SetSuccessApproachDistance(code, distance, route_last);
}
void SuccessPlayAction(uint32_t code, uint32_t action) {
  if (MissionManager* m = Missions()) m->SetSuccessPlayAction(code, action);
}
void SuccessGameFlag(uint32_t code, uint32_t num, uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4,
                     uint32_t f5, uint32_t f6, uint32_t f7, uint32_t f8) {
  const uint32_t flags[9] = {f0, f1, f2, f3, f4, f5, f6, f7, f8};
  if (MissionManager* m = Missions()) m->SetSuccessGameFlag(code, num, flags);
}
void SuccessCloseTutorialWindow(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetSuccessCloseTutorialWindow(code);
}
void SuccessCloseTutorialMenu(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetSuccessCloseTutorialMenu(code);
}
void SuccessHaveItem(uint32_t code, uint32_t i0, uint32_t n0, uint32_t i1, uint32_t n1, uint32_t i2, uint32_t n2) {
  const uint32_t ids[3] = {i0, i1, i2}, nums[3] = {n0, n1, n2};
  if (MissionManager* m = Missions()) m->SetSuccessHaveItem(code, ids, nums);
}
void FailureTimeOver(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetFailureTimeOver(code);
}
void FailureExitArea(uint32_t code, uint32_t failure_id, uint32_t warning_id) {
  if (MissionManager* m = Missions()) m->SetFailureExitArea(code, failure_id, warning_id);
}
void FailureAwayDistance(uint32_t code, float failure, float warning) {
  if (MissionManager* m = Missions()) m->SetFailureAwayDistance(code, failure, warning);
}
void FailureDiscovered(uint32_t code, uint32_t id) {
  if (MissionManager* m = Missions()) m->SetFailureDiscovered(code, id);
}
void FailureAccessGimmick(uint32_t code, uint32_t id, uint32_t num, uint32_t severe, uint32_t mild) {
  if (MissionManager* m = Missions()) m->SetFailureAccessGimmick(code, id, num, severe, mild);
}
void FailureRetireFellow(uint32_t code) {
  if (MissionManager* m = Missions()) m->SetFailureRetireFellow(code);
}
void FailureNotEnoughItem(uint32_t code, uint32_t item, uint32_t num) {
  if (MissionManager* m = Missions()) m->SetFailureNotEnoughItem(code, item, num);
}
void FailureNotEnoughDefeat(uint32_t code, uint32_t num, uint32_t g0, uint32_t g1, uint32_t g2, uint32_t g3,
                            uint32_t g4, uint32_t g5, uint32_t g6, uint32_t g7, uint32_t g8) {
  const uint32_t ids[9] = {g0, g1, g2, g3, g4, g5, g6, g7, g8};
  if (MissionManager* m = Missions()) m->SetFailureNotEnoughDefeat(code, num, ids);
}
void FailureNotEnoughTime(uint32_t, uint32_t) {}
template <uint32_t kKind>
void Evaluation(uint32_t code, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3, uint32_t t4) {
  const uint32_t thresholds[5] = {t0, t1, t2, t3, t4};
  if (MissionManager* m = Missions()) m->SetEvaluation(code, kKind, thresholds);
}
void EvaluationLongTime(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

// --- Menu functions. Each reads the record of index i and answers its default outside
// the record list.

constexpr uint32_t kAddonCodes[5] = {0x17599661u, 0x673362EEu, 0x7455A719u, 0x8E50C7DBu, 0xF957F74Du};
constexpr uint32_t kNotMainSideCodes[2] = {0x1F4CCFD8u, 0x212FD3CCu};

uint64_t TextValue(const char16_t* text) {
  return text != nullptr ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)) : app::system::EmptyTextValue();
}

// The record of index i, empty outside the list or without a manager.
MissionRecord RecordAt(int32_t i) {
  MissionManager* m = Missions();
  if (m == nullptr || i < 0) return {};
  return m->record(static_cast<uint32_t>(i));
}

uint64_t TalkText(uint32_t id) {
  TalkManager* talks = GetScriptTalkManager();
  return talks != nullptr ? TextValue(talks->FindMessageText(id, 0)) : app::system::EmptyTextValue();
}

int32_t GetMissionNum() {
  MissionManager* m = Missions();
  return m != nullptr ? static_cast<int32_t>(m->record_count()) : 0;
}
uint64_t GetMissionName(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return r ? TalkText(r.save_mission_id()) : app::system::EmptyTextValue();
}
uint64_t GetMissionExText(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return r ? TalkText(Missions()->GetTitleTextId(static_cast<uint32_t>(i))) : app::system::EmptyTextValue();
}
int32_t GetMissionDifficulty(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return r && GetScriptTalkManager() != nullptr ? r.difficulty() : 0;
}
int32_t GetMissionEvaluationNum(int32_t i) { return RecordAt(i).evaluation_count(); }
int32_t GetMissionPurposeNum(int32_t i) { return static_cast<int32_t>(RecordAt(i).purpose_count()); }
uint64_t GetMissionPurposeText(int32_t i, int32_t j) {
  const MissionPurposeView p = j >= 0 ? RecordAt(i).purpose(static_cast<uint32_t>(j)) : MissionPurposeView();
  return p ? TalkText(p.list_text_id()) : app::system::EmptyTextValue();
}
bool IsMissionPurposeClear(int32_t i, int32_t j) {
  const MissionPurposeView p = j >= 0 ? RecordAt(i).purpose(static_cast<uint32_t>(j)) : MissionPurposeView();
  Database* db = Db();
  return p && db != nullptr && db->IsMissionCleared(p.purpose_id());
}
// Our own layout: the treasure-map id at byte 80 and its flag at byte 84.
uint32_t GetMissionTreasureMap(int32_t i) {
  const MissionRecord r = RecordAt(i);
  if (!r) return 0;
  const uint32_t flag = r.U32(84);
  Database* db = Db();
  if (flag != 0 && (db == nullptr || !db->IsGameFlagSet(flag))) return 0;
  return r.U32(80);
}
bool IsMissionOpen(int32_t i) {
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  return r && db != nullptr && db->IsGameFlagSet(r.start_flag());
}
bool IsMissionClear(int32_t i) {
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  return r && db != nullptr && db->IsGameFlagSet(r.done_flag());
}
bool IsMissionMain(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return !r || r.type() == 0;
}
bool IsMissionMainSide(int32_t i) {
  const MissionRecord r = RecordAt(i);
  if (!r) return true;
  return r.type() == 3 && std::find(std::begin(kNotMainSideCodes), std::end(kNotMainSideCodes), r.code()) ==
                              std::end(kNotMainSideCodes);
}
bool IsMissionChallenge(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return !r || r.type() == 4;
}
bool IsMissionTutorial(int32_t i) {
  const MissionRecord r = RecordAt(i);
  return !r || r.type() == 5;
}
bool IsMissionAddOn(int32_t i) {
  const MissionRecord r = RecordAt(i);
  if (!r) return true;
  return r.type() == 4 || r.addon() != 0 ||
         std::find(std::begin(kAddonCodes), std::end(kAddonCodes), r.code()) != std::end(kAddonCodes);
}
bool IsMissionActivatable(int32_t i) {
  const MissionRecord r = RecordAt(i);
  if (!r) return false;
  if (Missions()->progress_restricted() && !r.progresses_when_restricted()) return false;
  app::system::script::ScriptSystem* scripts = app::system::GetActiveScriptSystem();
  if (scripts == nullptr || !scripts->IsPaused()) return true;
  return scripts->IsIdRegistered(r.code());
}
uint32_t GetActiveMissionIndex() {
  MissionManager* m = Missions();
  if (m == nullptr) return 0xFFFFFFFFu;
  const int32_t requested = m->requested_mission();
  return static_cast<uint32_t>(requested != -1 ? requested : m->current_mission());
}
void SetActiveMissionIndex(int32_t i) {
  if (MissionManager* m = Missions()) m->RequestCurrentMission(i);
}
bool GetMissionRewardInfo(int32_t i, int32_t j, bool* has_label, uint64_t* label, bool* undisclosed, int32_t* count) {
  *has_label = false, *undisclosed = false, *count = 0;
  app::system::StoreText(label, 0);
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  if (!r || db == nullptr || j < 0 || j >= 5) return true;
  const Database::ResolvedReward reward = db->ResolveReward(r.reward_id(static_cast<uint32_t>(j)));
  if (reward.label_id != 0) {
    *has_label = true;
    app::system::StoreText(label, app::system::MessageTextValue(reward.label_id));
  }
  *count = static_cast<int32_t>(reward.count);
  *undisclosed = reward.count != 0 && !reward.record;
  return true;
}
bool GetMissionRewardData(int32_t i, int32_t j, int32_t k, uint64_t* name, int32_t* icon, int32_t* amount) {
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  if (!r || db == nullptr || j < 0 || j >= 5 || k < 0) return false;
  const Database::ResolvedReward reward = db->ResolveReward(r.reward_id(static_cast<uint32_t>(j)));
  if (static_cast<uint32_t>(k) >= reward.count) return false;
  const app::system::RewardEntryInfo info = db->GetRewardEntryInfo(reward.entry(static_cast<uint32_t>(k)));
  app::system::StoreText(name, app::system::MessageTextValue(info.name_id));
  *icon = static_cast<int32_t>(info.icon);
  *amount = static_cast<int32_t>(info.count);
  return true;
}
void Unpack(const app::system::PackedChallengeRecord& record, uint32_t* kind, uint32_t* value, uint32_t* year,
            uint32_t* month, uint32_t* day) {
  *kind = record.info & 0xFu;
  *value = record.value;
  *year = (record.info >> 4) & 0xFFFu;
  *month = (record.info >> 16) & 0xFu;
  *day = (record.info >> 20) & 0x1Fu;
}
bool GetChallengeRecord(int32_t i, int32_t j, uint32_t* kind, uint32_t* value, uint32_t* year, uint32_t* month,
                        uint32_t* day) {
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  if (!r || db == nullptr || j < 0) return false;
  app::system::PackedChallengeRecord records[3] = {};
  uint32_t found = 0;
  {
    qor::async::ScopedCriticalSection hold(db->lock());
    found = db->save_data().slot_data().mission.GetChallengeRecords(r.code(), records, 3);
  }
  if (static_cast<uint32_t>(j) >= found) return false;
  Unpack(records[j], kind, value, year, month, day);
  return true;
}
bool GetChallengeLatestRecord(int32_t i, uint32_t* kind, uint32_t* value, uint32_t* year, uint32_t* month,
                              uint32_t* day) {
  const MissionRecord r = RecordAt(i);
  Database* db = Db();
  if (!r || db == nullptr) return false;
  app::system::PackedChallengeRecord record{};
  {
    qor::async::ScopedCriticalSection hold(db->lock());
    if (!db->save_data().slot_data().mission.GetLatestChallengeRecord(r.code(), &record)) return false;
  }
  Unpack(record, kind, value, year, month, day);
  return true;
}
bool IsInRetirableMission() {
  Database* db = Db();
  return db != nullptr && db->IsInRetirableMission();
}
bool IsFastTravelWarningForMission() {
  Database* db = Db();
  if (db == nullptr) return false;
  qor::async::ScopedCriticalSection hold(db->lock());
  return db->save_data().fast_travel_warning == 1;
}
// The scenario's mission-accept records: the record's state, its stage (the default
// stage when it names none) and its position.
int32_t GetAcceptPositionNum() {
  Database* db = Db();
  return db != nullptr ? static_cast<int32_t>(db->GetMissionAcceptRecordCount()) : 0;
}
bool GetAcceptPosition(int32_t i, bool* shown, uint32_t* state, uint32_t* stage_id, float* x, float* y, float* z) {
  Database* db = Db();
  const app::system::MissionAcceptParam record =
      db != nullptr && i >= 0 ? db->GetMissionAcceptRecord(static_cast<uint32_t>(i)) : app::system::MissionAcceptParam();
  if (!record) return false;
  *shown = true;
  *state = record.marker(0) != 0 ? 1u : record.marker(1) != 0 ? 2u : 0u;
  *stage_id = record.stage_id() != 0 ? record.stage_id() : kDefaultMarkerStage;
  *x = record.position(0);
  *y = record.position(1);
  *z = record.position(2);
  return true;
}

// Retire and retry leave their request with the menus' user-interface manager; the
// action world takes it on its next step.
void RequestUserDataSlot(uint32_t slot) {
  if (app::system::EngineLink* engine = app::system::GetEngineLink()) engine->SetUserDataSlotRequest(slot);
}
void RetireMission() { RequestUserDataSlot(app::system::kSlotRetire); }
void RetryMission() { RequestUserDataSlot(app::system::kSlotRetry); }

// Tutorials.
bool GetTutorialText(uint32_t id, uint64_t* title, uint64_t* body) {
  Database* db = Db();
  const app::system::TutorialParam param = db != nullptr ? db->GetTutorialParam(id) : app::system::TutorialParam();
  if (!param) return false;
  app::system::StoreText(title, app::system::MessageTextValue(param.title_id()));
  app::system::StoreText(body, app::system::MessageTextValue(param.body_id()));
  return true;
}
bool GetTutorialImage(uint32_t id, uint32_t* first, uint32_t* second) {
  Database* db = Db();
  const app::system::TutorialParam param = db != nullptr ? db->GetTutorialParam(id) : app::system::TutorialParam();
  if (!param) return false;
  *first = param.image_id(0);
  *second = param.image_id(1);
  return true;
}
// The open flag is the record's fifth word; a missing record is not open.
bool IsTutorialOpen(uint32_t id) {
  Database* db = Db();
  const app::system::TutorialParam param = db != nullptr ? db->GetTutorialParam(id) : app::system::TutorialParam();
  if (!param) return false;
  const uint32_t flag = param.U32(16);
  return flag == 0 || db->IsGameFlagSet(flag);
}
int32_t GetTutorialNum() {
  Database* db = Db();
  return db != nullptr ? static_cast<int32_t>(db->GetTutorialListCount()) : 0;
}
uint32_t GetTutorialId(int32_t i) {
  Database* db = Db();
  return db != nullptr && i >= 0 ? db->GetTutorialListEntry(static_cast<uint32_t>(i)) : 0;
}
uint32_t GetTutorialIndexForLoading() {
  Database* db = Db();
  return db != nullptr ? db->GetLoadingTutorialIndex() : 0;
}
void SetDisplayedTutorialForLoading(uint32_t tutorial_id) {
  if (Database* db = Db()) db->SetDisplayedLoadingTutorial(tutorial_id);
}
bool IsTutorialContinuous(uint32_t) {
  MissionManager* m = Missions();
  return m != nullptr && m->HasTutorialWindowRequest();
}
uint32_t GetCurrentTutorialId() {
  MissionManager* m = Missions();
  return m != nullptr ? m->TakeTutorialWindowRequest(false) : 0;
}
uint32_t GetTutorialMenuId() {
  MissionManager* m = Missions();
  return m != nullptr ? m->TakeTutorialMenuRequest(true) : 0;
}
void NotifyTutorialMenuEnd() {
  MissionManager* m = Missions();
  if (m == nullptr) return;
  m->TakeTutorialMenuRequest(false);
  m->OnTutorialMenuClosed();
}
uint32_t SetNextTutorial(uint32_t) {
  MissionManager* m = Missions();
  if (m == nullptr) return 0;
  if (m->HasTutorialWindowRequest()) return 1;
  m->OnTutorialWindowClosed();
  return 0;
}

struct Entry {
  const char* declaration;
  AngelScript::asSFuncPtr function;
};

int RegisterAll(AngelScript::asIScriptEngine* engine, const Entry* entries, size_t count) {
  if (engine == nullptr) return -1;
  for (size_t i = 0; i < count; ++i)
    if (engine->RegisterGlobalFunction(entries[i].declaration, entries[i].function, AngelScript::asCALL_CDECL) < 0)
      return -1;
  return 0;
}

}  // namespace

void SetScriptMissionManager(MissionManager* manager) { g_missions.store(manager, std::memory_order_release); }
MissionManager* GetScriptMissionManager() { return Missions(); }

int RegisterMissionScriptFunctions(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  static const Entry entries[] = {
      {"void CMissionDeliverPauseID(const uint mission_id)", asFUNCTION(DeliverPauseId)},
      {"void CMissionReceivePauseID(const uint mission_id)", asFUNCTION(ReceivePauseId)},
      {"void CMissionSetSaveProhibition(const bool prohibition)", asFUNCTION(SetSaveProhibition)},
      {"void CMissionSetInterruptProhibition(const uint mission_code, const bool prohibition)",
       asFUNCTION(SetInterruptProhibition)},
      {"void CMissionComplete(const uint mission_id)", asFUNCTION(Complete)},
      {"void CMissionCompletePurpose(const uint mission_purpose_id, const uint reward_id)", asFUNCTION(CompletePurpose)},
      {"void CMissionCompleteChallengeMissionPurpose(const uint mission_code, const uint mission_purpose_id, const uint "
       "evaluation_text_id)",
       asFUNCTION(CompleteChallengePurpose)},
      {"void CMissionNotCompletePurpose(const uint mission_purpose_id)", asFUNCTION(NotCompletePurpose)},
      {"bool CMissionIsCompletedPurpose(const uint mission_purpose_id)", asFUNCTION(IsCompletedPurpose)},
      {"void CMissionResetAcceptByTalk(const uint mission_code)", asFUNCTION(ResetAcceptByTalk)},
      {"bool CMissionIsAcceptByTalk(const uint mission_code)", asFUNCTION(IsAcceptByTalk)},
      {"void CMissionFail(const uint mission_code)", asFUNCTION(Fail)},
      {"void CMissionRequestFailDialog()", asFUNCTION(RequestFailDialog)},
      {"void CMissionStartTimer(const uint mission_code)", asFUNCTION(StartTimer)},
      {"void CMissionStopTimer(const uint mission_code)", asFUNCTION(StopTimer)},
      {"float CMissionGetTimer(const uint mission_code)", asFUNCTION(GetTimer)},
      {"void CMissionSetNotDisplayComplete(const uint mission_code)", asFUNCTION(SetNotDisplayComplete)},
      {"void CMissionStartPurpose(const uint mission_code, const uint purpose_id)", asFUNCTION(StartPurpose)},
      {"void CMissionSetNavigationData(const uint mission_code, const int index, const uint stage_id, const float "
       "trans_x, const float trans_y, const float trans_z, const float size_x, const float size_y, const float angle, "
       "const int disp_type)",
       asFUNCTION(SetNavigationData)},
      {"void CMissionSetSuccessConditionPlayTalk(const uint mission_code, const uint mob_id, const uint talk_id, const "
       "uint item_talk_id)",
       asFUNCTION(SuccessPlayTalk)},
      {"void CMissionSetSuccessConditionEnterArea(const uint mission_code, const uint area_id)",
       asFUNCTION(SuccessEnterArea)},
      {"void CMissionSetSuccessConditionExitArea(const uint mission_code, const uint area_id)",
       asFUNCTION(SuccessExitArea)},
      {"void CMissionSetSuccessConditionInputButton(const uint mission_code, const uint area_id)",
       asFUNCTION(SuccessInputButton)},
      {"void CMissionSetSuccessConditionAccessGimmick(const uint mission_code, const uint gimmick_id, const uint "
       "gimmick_num)",
       asFUNCTION(SuccessAccessGimmick)},
      {"void CMissionSetSuccessConditionAcquireItem(const uint mission_code)", asFUNCTION(SuccessAcquireItem)},
      {"void CMissionSetSuccessConditionDefeatEnemyGroup(const uint mission_code, const uint group_id0, const uint "
       "group_id1, const uint group_id2, const uint group_id3, const uint group_id4, const uint group_id5, const uint "
       "group_id6, const uint group_id7, const uint group_id8)",
       asFUNCTION(SuccessDefeatEnemyGroup)},
      {"void CMissionSetSuccessConditionElapseTime(const uint mission_code)", asFUNCTION(SuccessElapseTime)},
      {"void CMissionSetSuccessConditionApproachDistance(const uint mission_code, const float success_distance, const "
       "bool is_route_last)",
       asFUNCTION(SuccessApproachDistance)},
      {"void CMissionSetSuccessConditionPlayAction(const uint mission_code, const uint action_type)",
       asFUNCTION(SuccessPlayAction)},
      {"void CMissionSetSuccessConditionGameFlag(const uint mission_code, const uint flag_num, const uint flag0, const "
       "uint flag1, const uint flag2, const uint flag3, const uint flag4, const uint flag5, const uint flag6, const "
       "uint flag7, const uint flag8)",
       asFUNCTION(SuccessGameFlag)},
      {"void CMissionSetSuccessConditionCloseTutorialWindow(const uint mission_code)",
       asFUNCTION(SuccessCloseTutorialWindow)},
      {"void CMissionSetSuccessConditionCloseTutorialMenu(const uint mission_code)",
       asFUNCTION(SuccessCloseTutorialMenu)},
      {"void CMissionSetSuccessAdditionalConditionHaveItem(const uint mission_code, const uint item_id0, const uint "
       "item_num0, const uint item_id1, const uint item_num1, const uint item_id2, const uint item_num2)",
       asFUNCTION(SuccessHaveItem)},
      {"void CMissionSetFailureConditionTimeOver(const uint mission_code)", asFUNCTION(FailureTimeOver)},
      {"void CMissionSetFailureConditionExitArea(const uint mission_code, const uint failure_id, const uint "
       "warning_id)",
       asFUNCTION(FailureExitArea)},
      {"void CMissionSetFailureConditionAwayDistance(const uint mission_code, const float failure_distance, const "
       "float warning_distance)",
       asFUNCTION(FailureAwayDistance)},
      {"void CMissionSetFailureConditionDiscovered(const uint mission_code, const uint discovered_id)",
       asFUNCTION(FailureDiscovered)},
      {"void CMissionSetFailureConditionAccessGimmick(const uint mission_code, const uint failure_id, const uint "
       "gimmick_num, const uint warning_severe_num, const uint warning_mild_num)",
       asFUNCTION(FailureAccessGimmick)},
      {"void CMissionSetFailureConditionRetireFellowCharacter(const uint mission_code)",
       asFUNCTION(FailureRetireFellow)},
      {"void CMissionSetFailureConditionNotEnoughItem(const uint mission_code, const uint item_id, const uint "
       "item_num)",
       asFUNCTION(FailureNotEnoughItem)},
      {"void CMissionSetFailureConditionNotEnoughDefeatEnemy(const uint mission_code, const uint enemy_num, const uint "
       "group_id0, const uint group_id1, const uint group_id2, const uint group_id3, const uint group_id4, const uint "
       "group_id5, const uint group_id6, const uint group_id7, const uint group_id8)",
       asFUNCTION(FailureNotEnoughDefeat)},
      {"void CMissionSetFailureConditionNotEnoughTime(const uint mission_code, const uint time)",
       asFUNCTION(FailureNotEnoughTime)},
      {"void CMissionSetEvaluationConditionAcquireItem(const uint mission_code, const uint num0, const uint num1, "
       "const uint num2, const uint num3, const uint num4)",
       asFUNCTION(Evaluation<kEvaluationAcquireItem>)},
      {"void CMissionSetEvaluationConditionDefeatEnemy(const uint mission_code, const uint num0, const uint num1, "
       "const uint num2, const uint num3, const uint num4)",
       asFUNCTION(Evaluation<kEvaluationDefeatEnemy>)},
      {"void CMissionSetEvaluationConditionShortElapseTime(const uint mission_code, const uint time0, const uint "
       "time1, const uint time2, const uint time3, const uint time4)",
       asFUNCTION(Evaluation<kEvaluationShortTime>)},
      {"void CMissionSetEvaluationConditionLongElapseTime(const uint mission_code, const uint time0, const uint time1, "
       "const uint time2, const uint time3, const uint time4)",
       asFUNCTION(EvaluationLongTime)},
      {"void CMissionSetEvaluationConditionFellowCharacterHP(const uint mission_code, const uint hp0, const uint hp1, "
       "const uint hp2, const uint hp3, const uint hp4)",
       asFUNCTION(Evaluation<kEvaluationFellowHp>)},
      {"uint CMissionGetEvaluateRewardIndex(const uint mission_code)", asFUNCTION(GetEvaluateRewardIndex)},
  };
  return RegisterAll(engine, entries, std::size(entries));
}

int RegisterMissionMenuScriptFunctions(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  static const Entry entries[] = {
      {"int get_mission_num()", asFUNCTION(GetMissionNum)},
      {"vptr get_mission_name(int)", asFUNCTION(GetMissionName)},
      {"vptr get_mission_ex_text(int)", asFUNCTION(GetMissionExText)},
      {"int get_mission_difficulty(int)", asFUNCTION(GetMissionDifficulty)},
      {"int get_mission_evaluation_num(int)", asFUNCTION(GetMissionEvaluationNum)},
      {"int get_mission_purpose_num(int)", asFUNCTION(GetMissionPurposeNum)},
      {"vptr get_mission_purpose_text(int,int)", asFUNCTION(GetMissionPurposeText)},
      {"bool is_mission_purpose_clear(int,int)", asFUNCTION(IsMissionPurposeClear)},
      {"uint get_mission_treasure_map(int)", asFUNCTION(GetMissionTreasureMap)},
      {"bool is_mission_open(int)", asFUNCTION(IsMissionOpen)},
      {"bool is_mission_clear(int)", asFUNCTION(IsMissionClear)},
      {"bool is_mission_main(int)", asFUNCTION(IsMissionMain)},
      {"bool is_mission_main_side(int)", asFUNCTION(IsMissionMainSide)},
      {"bool is_mission_challenge(int)", asFUNCTION(IsMissionChallenge)},
      {"bool is_mission_tutorial(int)", asFUNCTION(IsMissionTutorial)},
      {"bool is_mission_add_on(int)", asFUNCTION(IsMissionAddOn)},
      {"bool is_mission_activatable(int)", asFUNCTION(IsMissionActivatable)},
      {"uint get_active_mission_index()", asFUNCTION(GetActiveMissionIndex)},
      {"void set_active_mission_index(int)", asFUNCTION(SetActiveMissionIndex)},
      {"bool get_mission_reward_info(int, int, bool &out,vptr &out, bool &out,int &out)",
       asFUNCTION(GetMissionRewardInfo)},
      {"bool get_mission_reward_data(int,int,int,vptr &out,int &out,int &out)", asFUNCTION(GetMissionRewardData)},
      {"bool get_challenge_mission_record(int,int,uint &out,uint &out,uint &out,uint &out,uint &out)",
       asFUNCTION(GetChallengeRecord)},
      {"bool get_challenge_mission_latest_record(int,uint &out,uint &out,uint &out,uint &out,uint &out)",
       asFUNCTION(GetChallengeLatestRecord)},
      {"int get_mission_accept_position_param_num()", asFUNCTION(GetAcceptPositionNum)},
      {"bool get_mission_accept_position_param(int,bool &out,uint &out,uint &out,float &out,float &out,float &out)",
       asFUNCTION(GetAcceptPosition)},
      {"bool is_in_retirable_mission()", asFUNCTION(IsInRetirableMission)},
      {"bool is_fast_travel_warning_for_mission()", asFUNCTION(IsFastTravelWarningForMission)},
      {"void retire_mission()", asFUNCTION(RetireMission)},
      {"void retry_mission()", asFUNCTION(RetryMission)},
      {"bool get_tutorial_text(uint,vptr &out,vptr &out)", asFUNCTION(GetTutorialText)},
      {"bool get_tutorial_image(uint,uint &out,uint &out)", asFUNCTION(GetTutorialImage)},
      {"bool is_tutorial_open(uint)", asFUNCTION(IsTutorialOpen)},
      {"bool is_tutorial_continuous(uint)", asFUNCTION(IsTutorialContinuous)},
      {"int get_tutorial_num()", asFUNCTION(GetTutorialNum)},
      {"uint get_tutorial_id(int)", asFUNCTION(GetTutorialId)},
      {"uint get_tutorial_index_for_loading()", asFUNCTION(GetTutorialIndexForLoading)},
      {"void set_displayed_tutorial_for_loading(uint)", asFUNCTION(SetDisplayedTutorialForLoading)},
      {"uint get_current_tutorial_id()", asFUNCTION(GetCurrentTutorialId)},
      {"uint get_tutorial_menu_id()", asFUNCTION(GetTutorialMenuId)},
      {"void notify_tutorial_menu_end()", asFUNCTION(NotifyTutorialMenuEnd)},
      {"uint set_next_tutorial(uint)", asFUNCTION(SetNextTutorial)},
  };
  return RegisterAll(engine, entries, std::size(entries));
}

}  // namespace app::game::action
