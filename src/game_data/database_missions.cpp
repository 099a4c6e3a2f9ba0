// The database's mission, talk, challenge, ability and music-player records.
#include <algorithm>
#include <cassert>

#include "game_data/challenge_records.h"
#include "game_data/database.h"
#include "game_data/sorted_ids.h"
#include "host/os/clock.h"
#include "platform/achievement.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

uint32_t Today() {
  const host::os::CalendarTime t = host::os::LocalNow();
  return ChallengeDateWord(t.year, t.month, t.day);
}

}  // namespace

bool DatabaseMissions::AddClearedMission(uint32_t id) {
  Scope scope(lock_);
  UserDataForMission& m = save_data_.slot_data().mission;
  return SortedInsert(m.cleared, m.cleared_count, UserDataForMission::kClearedCapacity, id);
}

void DatabaseMissions::RemoveClearedMission(uint32_t id) {
  Scope scope(lock_);
  UserDataForMission& m = save_data_.slot_data().mission;
  m.cleared_count = std::min(m.cleared_count, UserDataForMission::kClearedCapacity);
  uint32_t* end = m.cleared + m.cleared_count;
  uint32_t* at = std::lower_bound(m.cleared, end, id);
  if (at == end || *at != id) return;
  std::copy(at + 1, end, at);
  --m.cleared_count;
}

bool DatabaseMissions::IsMissionCleared(uint32_t id) const {
  Scope scope(lock_);
  const UserDataForMission& m = save_data_.slot_data().mission;
  return SortedContains(m.cleared, m.cleared_count, UserDataForMission::kClearedCapacity, id);
}

GameRecord* DatabaseMissions::FindRecordLocked(uint32_t kind, uint32_t id) {
  UserDataForGameRecord& r = save_data_.slot_data().records;
  const uint32_t n = std::min(r.record_count, UserDataForGameRecord::kRecordCapacity);
  for (uint32_t i = 0; i < n; ++i)
    if (r.records[i].kind == kind && r.records[i].id == id) return &r.records[i];
  return nullptr;
}

GameRecord* DatabaseMissions::AddRecordLocked(uint32_t kind, uint32_t id) {
  if (GameRecord* found = FindRecordLocked(kind, id)) return found;
  UserDataForGameRecord& r = save_data_.slot_data().records;
  if (r.record_count >= UserDataForGameRecord::kRecordCapacity) return nullptr;
  GameRecord* added = &r.records[r.record_count++];
  *added = {kind, id, 0};
  return added;
}

bool DatabaseMissions::IsGameRecordSet(uint32_t kind, uint32_t id) const {
  Scope scope(lock_);
  return const_cast<DatabaseMissions*>(this)->FindRecordLocked(kind, id) != nullptr;
}

void DatabaseMissions::RecordTalkPlayed(uint32_t talk_id, uint32_t result) {
  {
    Scope scope(lock_);
    if (GameRecord* played = AddRecordLocked(kRecordTalkPlayed, talk_id))
      played->count = std::min(played->count + 1, kTalkPlayCountCap);
    if (result == 0) AddRecordLocked(kRecordTalkPlayedClean, talk_id);
  }
  if (MissionEventHooks* hooks = mission_hooks_.load(std::memory_order_acquire)) hooks->OnTalkPlayed(talk_id, result);
}

uint32_t DatabaseMissions::GetTalkPlayCount(uint32_t talk_id) const {
  Scope scope(lock_);
  const GameRecord* played = const_cast<DatabaseMissions*>(this)->FindRecordLocked(kRecordTalkPlayed, talk_id);
  return played != nullptr ? played->count : 0;
}

void DatabaseMissions::RecordEnemyGroupDefeat(uint32_t group_id) {
  {
    Scope scope(lock_);
    AddRecordLocked(kRecordDefeatedGroup, group_id);
  }
  if (MissionEventHooks* hooks = mission_hooks_.load(std::memory_order_acquire)) hooks->OnEnemyGroupDefeated(group_id);
}

int32_t DatabaseMissions::CountEnemyLocked(uint32_t base, uint32_t enemy_key, uint32_t kind) {
  if (kind >= kEnemyCounterKinds) return -1;
  GameRecord* record = AddRecordLocked(base | kind << 8, enemy_key);
  if (record == nullptr) return -1;
  if (record->count != UINT32_MAX) ++record->count;
  return static_cast<int32_t>(record - save_data_.slot_data().records.records);
}

uint32_t DatabaseMissions::EnemyCount(uint32_t base, uint32_t enemy_key, uint32_t kind) const {
  if (kind >= kEnemyCounterKinds) return 0;
  Scope scope(lock_);
  const GameRecord* record = const_cast<DatabaseMissions*>(this)->FindRecordLocked(base | kind << 8, enemy_key);
  return record != nullptr ? record->count : 0;
}

void DatabaseMissions::RecordEnemyDefeat(uint32_t enemy_key, uint32_t second_id, uint32_t kind) {
  int32_t index = -1;
  {
    Scope scope(lock_);
    index = CountEnemyLocked(kRecordEnemyDefeat, enemy_key, kind);
    AddStatisticLocked(kStatEnemyDefeats, 1);
  }
  if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire))
    hooks->OnDefeatRecorded(enemy_key, index >= 0 ? static_cast<uint32_t>(index) : 0xFFFFFFFFu);
  if (MissionEventHooks* missions = mission_hooks_.load(std::memory_order_acquire))
    missions->OnEnemyDefeatRecorded(second_id, 1);
  if (WorldQueryHooks* world = world_hooks_.load(std::memory_order_acquire)) world->OnEnemyDefeated(enemy_key, second_id);
}

void DatabaseMissions::RecordEnemyAttack(uint32_t enemy_key, uint32_t kind) {
  {
    Scope scope(lock_);
    if (CountEnemyLocked(kRecordEnemyAttack, enemy_key, kind) < 0) return;
  }
  if (KarmaTriggerHooks* hooks = karma_hooks_.load(std::memory_order_acquire)) hooks->OnTrigger12(enemy_key, kind);
}

uint32_t DatabaseMissions::GetEnemyDefeatCount(uint32_t enemy_key, uint32_t kind) const {
  return EnemyCount(kRecordEnemyDefeat, enemy_key, kind);
}

uint32_t DatabaseMissions::GetEnemyAttackCount(uint32_t enemy_key, uint32_t kind) const {
  return EnemyCount(kRecordEnemyAttack, enemy_key, kind);
}

uint32_t DatabaseMissions::GetPlayLogTotal(uint32_t kind) const {
  if (kind >= kEnemyCounterKinds) return 0;
  Scope scope(lock_);
  const UserDataForGameRecord& r = save_data_.slot_data().records;
  const uint32_t n = std::min(r.record_count, UserDataForGameRecord::kRecordCapacity);
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (r.records[i].kind == (kRecordEnemyDefeat | kind << 8)) total += r.records[i].count;
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t DatabaseMissions::GetPlayLogRecordCount(uint32_t record, uint32_t kind) const {
  uint32_t enemy_key = 0;
  {
    Scope scope(lock_);
    const UserDataForGameRecord& r = save_data_.slot_data().records;
    if (record >= std::min(r.record_count, UserDataForGameRecord::kRecordCapacity)) return 0;
    if ((r.records[record].kind & 0xFFu) != kRecordEnemyDefeat || (r.records[record].kind >> 8) >= kEnemyCounterKinds)
      return 0;
    enemy_key = r.records[record].id;
  }
  return GetEnemyDefeatCount(enemy_key, kind);
}

bool DatabaseMissions::IsFieldMenuOpen() const {
  WorldQueryHooks* world = world_hooks_.load(std::memory_order_acquire);
  return world != nullptr && world->IsFieldMenuOpen();
}

bool DatabaseMissions::IsInRetirableMission() const {
  WorldQueryHooks* world = world_hooks_.load(std::memory_order_acquire);
  return world != nullptr && world->IsInRetirableMission();
}

void DatabaseMissions::RecordChallengeResult(uint32_t mission_code, uint32_t kind, uint32_t score) {
  if (kind == 0 || score == 0) return;
  const DateSource source = date_source_.load(std::memory_order_acquire);
  const uint32_t date = source != nullptr ? source() : Today();
  Scope scope(lock_);
  UserDataForMission& m = save_data_.slot_data().mission;
  m.challenge_count = std::min(m.challenge_count, UserDataForMission::kChallengeCapacity);
  ChallengeEntry* entry = const_cast<ChallengeEntry*>(m.FindChallenge(mission_code));
  if (entry == nullptr) {
    if (m.challenge_count == UserDataForMission::kChallengeCapacity) return;
    entry = &m.challenges[m.challenge_count++];
    *entry = {mission_code, kind, {}, {}};
  }
  if (entry->kind != kind) *entry = {mission_code, kind, {}, {}};  // a new kind starts a new list
  const ChallengeResult result{score, date};
  entry->latest = result;
  // After the equal results already there; an empty slot (date 0) takes it at once.
  uint32_t at = 0;
  while (at < 5 && entry->best[at].date != 0 && ChallengeAtLeastAsGood(kind, entry->best[at].value, score)) ++at;
  if (at == 5) return;
  std::copy_backward(entry->best + at, entry->best + 4, entry->best + 5);
  entry->best[at] = result;
}

uint32_t DatabaseMissions::LookupChallengeRecord(uint8_t* new_record, uint32_t mission_code, uint32_t kind,
                                         uint32_t score) const {
  Scope scope(lock_);
  const ChallengeEntry* entry = save_data_.slot_data().mission.FindChallenge(mission_code);
  bool beaten = false;
  if (entry != nullptr && entry->kind == kind) {
    for (const ChallengeResult& r : entry->best)
      if (r.date != 0 && ChallengeAtLeastAsGood(kind, r.value, score)) beaten = true;
  }
  if (new_record != nullptr) *new_record = beaten ? 0 : 1;
  return ChallengeValueFormat(kind);
}

bool DatabaseFlagsAndStatistics::IsAbilityLearned(uint32_t id) const {
  Scope scope(lock_);
  const UserDataForCharacterAbility& a = save_data_.slot_data().ability;
  return SortedContains(a.learned, a.learned_count, UserDataForCharacterAbility::kLearnedCapacity, id);
}

bool DatabaseFlagsAndStatistics::AddLearnedAbility(uint32_t id, uint32_t learnable) {
  bool complete = false;
  {
    Scope scope(lock_);
    UserDataForCharacterAbility& a = save_data_.slot_data().ability;
    if (!SortedInsert(a.learned, a.learned_count, UserDataForCharacterAbility::kLearnedCapacity, id)) return false;
    complete = learnable != 0 && a.learned_count == learnable;
  }
  if (complete) {
    if (qor::system::Achievement* service = qor::system::GetAchievementService())
      service->Unlock(kAllAbilitiesAchievement);
  }
  return true;
}

uint32_t DatabaseFlagsAndStatistics::GetAbilityPoints() const {
  assert(lock_.IsHeldByCurrentThread() && "GetAbilityPoints needs the database lock");
  return save_data_.slot_data().ability.ability_points;
}

void DatabaseFlagsAndStatistics::AddAbilityPoints(uint32_t points) {
  Scope scope(lock_);
  uint32_t& p = save_data_.slot_data().ability.ability_points;
  p = points >= kMoneyCap - std::min(p, kMoneyCap) ? kMoneyCap : p + points;
}

void DatabaseFlagsAndStatistics::SubtractAbilityPoints(uint32_t points) {
  Scope scope(lock_);
  uint32_t& p = save_data_.slot_data().ability.ability_points;
  p = points >= p ? 0 : p - points;
}

Database::MusicPlaylist DatabaseMusicAndAddons::GetMusicPlaylist() const {
  qor::memory::ThreadScratchAllocator* scratch = qor::memory::ThreadScratchAllocator::Current();
  Scope scope(lock_);
  const UserDataForMusicPlayer& music = save_data_.slot_data().music;
  MusicPlaylist out;
  out.on = (music.mode & 1) != 0;
  out.shuffle = (music.mode & 2) != 0;
  const uint32_t n = std::min(music.playlist_count, UserDataForMusicPlayer::kPlaylistCapacity);
  if (n == 0 || scratch == nullptr) return out;
  auto* ids = scratch->AllocateArray<uint32_t>(n);
  if (ids == nullptr) return out;
  std::copy(music.playlist, music.playlist + n, ids);
  out.ids = ids;
  out.count = n;
  return out;
}

std::vector<DatabaseMissions::ClimaxEntry> DatabaseMissions::ReadClimaxFile(const uint8_t* bytes, uint64_t size) {
  std::vector<ClimaxEntry> entries;
  if (bytes == nullptr || size < 4) return entries;
  const auto word = [bytes](uint64_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  };
  const uint64_t count = word(0);
  if (count > (size - 4) / 12) return entries;
  entries.resize(count);
  for (uint64_t i = 0; i < count; ++i) entries[i] = {word(4 + 12 * i), word(8 + 12 * i), word(12 + 12 * i)};
  return entries;
}

uint32_t DatabaseMissions::ApplyClimaxEntries(const ClimaxEntry* entries, uint32_t count) {
  Scope scope(lock_);
  UserDataForMission& mission = save_data_.slot_data().mission;
  mission.marker_x = mission.marker_y = 0.0f;
  mission.marker_area = 0;
  if (entries == nullptr) return 0;
  uint32_t applied = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ClimaxEntry& e = entries[i];
    if (e.kind == 0 || e.id == 0) continue;
    GameRecord* record = AddRecordLocked(e.kind, e.id);
    if (record == nullptr) break;  // the section is full
    record->count = std::max(record->count, e.count);
    ++applied;
  }
  return applied;
}

}  // namespace app::system
