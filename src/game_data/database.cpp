#include "game_data/database.h"

#include <cstdio>

#include "game_data/addon_lists.h"
#include "platform/achievement.h"
#include "runtime/archive/archive_reader.h"

namespace app::system {

using Scope = qor::async::ScopedCriticalSection;

const char* DatabaseTables::ResidentSlotName(uint32_t slot) { return ResidentTableName(static_cast<ResidentTable>(slot)); }

DatabaseTables::DatabaseTables(qor::memory::AllocatorBase* memory)
    : tables_(kParamTableCount, &ParamTableName, memory), resident_(kResidentTableCount, &ResidentSlotName, memory) {
  Scope scope(lock_);
  for (uint32_t i = 0; i < kResidentTableCount; ++i) resident_.AddLoad(i);
}

DatabaseTables::~DatabaseTables() = default;

Database::Database(qor::memory::AllocatorBase* memory) : DatabaseMusicAndAddons(memory) {}

Database::~Database() = default;

void DatabaseTables::PollResident() {
  if (loaded()) return;
  resident_.PollAll();
  bool all = true;
  for (uint32_t i = 0; i < kResidentTableCount; ++i) {
    const ParamTableStore::State state = resident_.state(i);
    if (state == ParamTableStore::State::kFailed && failed_resident_.load(std::memory_order_relaxed) == nullptr) {
      failed_resident_.store(resident_.name(i), std::memory_order_release);
#ifndef NDEBUG
      std::fprintf(stderr, "Database: the parameter table \"%s\" did not load\n", resident_.name(i));
#endif
    }
    all = all && state == ParamTableStore::State::kReady;
  }
  if (!all) return;
  const qor::util::ArchiveReader* flags = resident_.Find(static_cast<uint32_t>(ResidentTable::kGameFlag));
  if (!flags_.ready()) flags_.Build(*flags);
  ApplyScenarioTable();
  loaded_.store(1, std::memory_order_release);
}

void DatabaseTables::ApplyScenarioTable() {
  const ParamView record = FindResidentRecord(ResidentTable::kGameSystemParam, kScenarioTableKey);
  if (!record.Covers(0, 4 * kScenarioCount)) return;
  uint32_t ids[kScenarioCount];
  for (uint32_t i = 0; i < kScenarioCount; ++i) ids[i] = record.U32(4 * i);
  save_data_.SetScenarioTable(ids);
}

void Database::Update() {
  {
    Scope scope(lock_);
    tables_.CollectRetired();
    PollResident();
    tables_.PollAll();
    if (table_set_request_.load(std::memory_order_acquire) != 0) {
      tables_.Apply();
      table_set_request_.store(0, std::memory_order_release);
    }
  }
  applied_settings_word_.store(settings_word_.load(std::memory_order_acquire), std::memory_order_release);
  if (!talk_in_progress()) flag_change_copy_.store(flags_.change_counter(), std::memory_order_release);
  // The player's factors are asked for outside the lock and stored under it.
  if (PlayerStatusSource* source = player_source_.load(std::memory_order_acquire)) {
    const PlayerFactors factors = source->GetFactors();
    Scope scope(lock_);
    player_factors_ = factors;
  }
  save_data_.Update();
  StepAddonLists();
}

void DatabaseTables::LoadParamTable(uint32_t index) {
  Scope scope(lock_);
  tables_.AddLoad(index);
}

void DatabaseTables::ReleaseParamTable(uint32_t index) {
  Scope scope(lock_);
  tables_.DropLoad(index);
}

void DatabaseTables::LoadParamTables(const uint32_t* list, uint32_t count) {
  Scope scope(lock_);
  for (uint32_t i = 0; list != nullptr && i < count; ++i) tables_.AddLoad(list[i]);
}

void DatabaseTables::ReleaseParamTables(const uint32_t* list, uint32_t count) {
  Scope scope(lock_);
  for (uint32_t i = 0; list != nullptr && i < count; ++i) tables_.DropLoad(list[i]);
}

bool DatabaseTables::IsParamTableLoading(uint32_t index) {
  Scope scope(lock_);
  return tables_.Poll(index) == ParamTableStore::State::kLoading;
}

bool DatabaseTables::AreParamTablesLoading(const uint32_t* list, uint32_t count) {
  Scope scope(lock_);
  bool loading = false;
  for (uint32_t i = 0; list != nullptr && i < count; ++i) {
    loading = tables_.Poll(list[i]) == ParamTableStore::State::kLoading || loading;
  }
  return loading;
}

void DatabaseTables::RetainParamTables(const uint32_t* list, uint32_t count) {
  Scope scope(lock_);
  for (uint32_t i = 0; list != nullptr && i < count; ++i) tables_.AddHold(list[i]);
  table_set_request_.store(1, std::memory_order_release);
}

void DatabaseTables::DropParamTables(const uint32_t* list, uint32_t count) {
  Scope scope(lock_);
  for (uint32_t i = 0; list != nullptr && i < count; ++i) tables_.DropHold(list[i]);
  table_set_request_.store(1, std::memory_order_release);
}

const qor::util::ArchiveReader* DatabaseTables::Table(ParamTableStore& store, uint32_t slot) const {
  if (const qor::util::ArchiveReader* reader = store.Find(slot)) return reader;
  if (slot >= store.slot_count()) return nullptr;
  Scope scope(lock_);
  store.Poll(slot);
  return store.Find(slot);
}

ParamView DatabaseTables::FindIn(const qor::util::ArchiveReader* table, uint32_t id) const {
  if (table == nullptr || id == 0) return {};
  uint32_t size = 0;
  const void* data = table->FindByKey(id, &size);
  return {data, size};
}

const void* DatabaseTables::FindParamRecord(uint32_t table, uint32_t id, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (id == 0 || table >= kParamTableCount) return nullptr;
  const qor::util::ArchiveReader* reader = Table(tables_, table);
  return reader != nullptr ? reader->FindByKey(id, size) : nullptr;
}

ParamView DatabaseTables::FindParamView(uint32_t table, uint32_t id) const {
  if (id == 0 || table >= kParamTableCount) return {};
  return FindIn(Table(tables_, table), id);
}

ParamView DatabaseTables::FindResidentRecord(ResidentTable table, uint32_t id) const {
  if (id == 0) return {};
  return FindIn(FindResidentTable(table), id);
}

const qor::util::ArchiveReader* DatabaseTables::FindParamTable(uint32_t table) const {
  return table < kParamTableCount ? Table(tables_, table) : nullptr;
}

const qor::util::ArchiveReader* DatabaseTables::FindResidentTable(ResidentTable table) const {
  return Table(resident_, static_cast<uint32_t>(table));
}

StageBaseParam DatabaseTables::GetStageBaseParam(uint32_t stage_id) const {
  return StageBaseParam(FindParamView(kStageBaseParam, stage_id));
}
ParamView DatabaseTables::GetStageGimmickBaseParam(uint32_t id) const { return FindParamView(kStageGimmickBaseParam, id); }
ParamView DatabaseTables::GetStageLocationParam(uint32_t id) const { return FindParamView(kStageLocationParam, id); }
ParamView DatabaseTables::GetPlayableParam(uint32_t id) const { return FindParamView(kPlayableParam, id); }
ParamView DatabaseTables::GetCameraParam(uint32_t id) const { return FindParamView(kCameraParam, id); }
CameraTargetParam DatabaseTables::GetCameraTargetParam(uint32_t id) const {
  return CameraTargetParam(FindParamView(kCameraTargetParam, id));
}
ParamView DatabaseTables::GetCharacterSenseParam(uint32_t id) const { return FindParamView(kCharacterSenseParam, id); }

ParamView DatabaseTables::FindGraph(uint32_t key, uint32_t id) const {
  if (id == 0) return {};
  const qor::util::ArchiveReader* table = FindParamTable(kCharacterController);
  if (table == nullptr) return {};
  uint32_t size = 0;
  void* image = table->FindByKey(key, &size);
  // Attaching checks the sub-table's entries again; controllers look graphs up when
  // they are created, not every frame.
  qor::util::ArchiveReader graph;
  if (image == nullptr || !graph.Attach(image, size)) return {};
  return FindIn(&graph, id);
}

ParamView DatabaseTables::GetBattleControllerGraph(uint32_t id) const { return FindGraph(kBattleGraphKey, id); }
ParamView DatabaseTables::GetCalmControllerGraph(uint32_t id) const { return FindGraph(kCalmGraphKey, id); }
ParamView DatabaseTables::GetFellowControllerGraph(uint32_t id) const { return FindGraph(kFellowGraphKey, id); }

ParamView DatabaseTables::GetPirateKarmaAchievementParam(uint32_t category_id) const {
  return FindParamView(kPirateKarmaAchievementParam, category_id);
}

GameSystemParams DatabaseTables::GetGameSystemParams() const {
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kGameSystemParam);
  if (table == nullptr) return {};
  uint32_t size = 0;
  GameSystemParams params;
  const void* general = table->GetEntryData(0, &size);
  params.general = GameSystemParamRecord(ParamView(general, size));
  const void* gauge = table->GetEntryData(1, &size);
  params.gauge = GameSystemGaugeRecord(ParamView(gauge, size));
  const void* blow = table->FindByKey(GameSystemBlowRecord::kKey, &size);
  params.blow = GameSystemBlowRecord(ParamView(blow, blow != nullptr ? size : 0));
  const void* bases = table->FindByKey(GameSystemBaseStageRecord::kKey, &size);
  params.base_stages = GameSystemBaseStageRecord(ParamView(bases, bases != nullptr ? size : 0));
  return params;
}

ItemParam DatabaseTables::GetItemParam(uint32_t item_id) const {
  return ItemParam(FindResidentRecord(ResidentTable::kItemParam, item_id));
}
TutorialParam DatabaseTables::GetTutorialParam(uint32_t id) const {
  return TutorialParam(FindResidentRecord(ResidentTable::kTutorialParam, id));
}
AccessoryAbilityParam DatabaseTables::GetAccessoryAbilityParam(uint32_t id) const {
  return AccessoryAbilityParam(FindResidentRecord(ResidentTable::kAccessoryAbilityParam, id));
}
ParamView DatabaseTables::GetAccessoryPerformanceParam(uint32_t item_id) const {
  return FindResidentRecord(ResidentTable::kAccessoryPerformanceParam, item_id);
}
ParamView DatabaseTables::GetScenarioSummaryParam(uint32_t playable_id) const {
  return FindResidentRecord(ResidentTable::kScenarioSummaryParam, playable_id);
}
CharacterFormParams DatabaseTables::GetCharacterFormParams(uint32_t form_id) const {
  return CharacterFormParams(FindResidentRecord(ResidentTable::kCharacterFormParam, form_id));
}

ParamView DatabaseTables::GetCharacterAbilityParam() const {
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kCharacterAbilityParam);
  if (table == nullptr || table->GetImageSize() > UINT32_MAX) return {};
  return {table->GetImage(), static_cast<uint32_t>(table->GetImageSize())};
}

const qor::util::ArchiveReader* DatabaseTables::GetPirateKarmaCategoryParam() const {
  return FindResidentTable(ResidentTable::kPirateKarmaCategoryParam);
}

uint32_t DatabaseTables::GetFormTableCount() const {
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kCharacterFormList);
  return table != nullptr ? table->GetEntryCount() : 0;
}

ParamView DatabaseTables::GetFormTableEntry(uint32_t i) const {
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kCharacterFormList);
  if (table == nullptr) return {};
  uint32_t size = 0;
  const void* data = table->GetEntryData(i, &size);
  return {data, size};
}

uint32_t DatabaseTables::GetFormTableKey(uint32_t i) const {
  const qor::util::ArchiveReader* table = FindResidentTable(ResidentTable::kCharacterFormList);
  return table != nullptr ? table->GetEntryKey(i) : 0;
}

uint32_t DatabaseTables::FindKeyboardInformationColumn(uint32_t column, uint32_t key) const {
  const ParamView record = FindResidentRecord(ResidentTable::kKeyboardInformationParam, key);
  return record.U32(uint64_t{column} * 4);
}

void DatabaseFlagsAndStatistics::SetGameFlagAndUnlock(uint32_t id) {
  flags_.Set(id);
  const uint32_t achievement = flags_.AchievementOf(id);
  if (achievement == 0) return;
  if (qor::system::Achievement* service = qor::system::GetAchievementService()) service->Unlock(achievement);
}

}  // namespace app::system
