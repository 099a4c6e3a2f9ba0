#include "story/karma/pirate_karma_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/util/binary_search.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"

namespace app::game::action {
namespace {

using app::system::ParamView;

// The play-log statistics the triggers read.
constexpr uint32_t kStatDistance = 1;
constexpr uint32_t kStatAirTime = 5;
constexpr uint32_t kStatExtraModeTime = 6;
constexpr uint32_t kStatTravel = 7;
constexpr uint32_t kStatItems = 10;
constexpr uint32_t kStatFifteen = 15;

ParamView EntryView(const qor::util::ArchiveReader& reader, uint32_t i) {
  uint32_t size = 0;
  const void* data = reader.GetEntryData(i, &size);
  return ParamView(data, size);
}

}  // namespace

PirateKarmaManager::PirateKarmaManager(app::system::Database* database, const uint32_t* achieved,
                                       uint32_t achieved_count, const uint32_t* completed, uint32_t completed_count)
    : database_(database) {
  // 1-3. Categories with a non-empty achievement archive, by display order; their
  // achievements numbered in that order, each category's list by display order.
  const qor::util::ArchiveReader* table = database_ != nullptr ? database_->GetPirateKarmaCategoryParam() : nullptr;
  struct Kept {
    Category category;
    ParamView archive;
  };
  std::vector<Kept> kept;
  for (uint32_t i = 0; table != nullptr && i < table->GetEntryCount(); ++i) {
    const uint32_t id = table->GetEntryKey(i);
    const ParamView archive = database_->GetPirateKarmaAchievementParam(id);
    qor::util::ArchiveReader reader;
    if (!archive || !reader.Attach(const_cast<uint8_t*>(archive.data()), archive.size())) continue;
    if (reader.GetEntryCount() == 0) continue;
    Kept k;
    k.category.record = EntryView(*table, i);
    k.category.id = id;
    k.archive = archive;
    kept.push_back(std::move(k));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept& a, const Kept& b) { return a.category.display_order() < b.category.display_order(); });
  for (Kept& k : kept) {
    qor::util::ArchiveReader reader;
    reader.Attach(const_cast<uint8_t*>(k.archive.data()), k.archive.size());
    for (uint32_t e = 0; e < reader.GetEntryCount(); ++e) {
      Achievement a;
      a.record = EntryView(reader, e);
      a.key = reader.GetEntryKey(e);
      a.unlock_flag = k.category.unlock_flag();
      k.category.achievements.push_back(static_cast<uint32_t>(achievements_.size()));
      achievements_.push_back(a);
    }
    std::stable_sort(k.category.achievements.begin(), k.category.achievements.end(), [&](uint32_t a, uint32_t b) {
      return achievements_[a].display_order() < achievements_[b].display_order();
    });
    categories_.push_back(std::move(k.category));
  }
  // 4. The saved states.
  const uint32_t total = achievement_count();
  const size_t words = total == 0 ? 1 : (total - 1) / 32 + 1;
  satisfied_.assign(words, 0);
  completed_.assign(words, 0);
  for (uint32_t i = 0; i < total; ++i) {
    if (zk::BinarySearchU32(achievements_[i].key, achieved, achieved_count) != 0xFFFFFFFFu) SetBit(satisfied_, i);
    if (zk::BinarySearchU32(achievements_[i].key, completed, completed_count) != 0xFFFFFFFFu) SetBit(completed_, i);
  }
  // 5. Each trigger list holds exactly its kind's achievements.
  for (const Achievement& a : achievements_)
    if (a.trigger() < kTriggerCount) ++trigger_capacity_[a.trigger()];
  // The flag counter seen stays 0: the first update tests the flag achievements against
  // the flags set before the manager was made.
  Rebuild();
}

bool PirateKarmaManager::FlagSet(uint32_t flag) const { return database_ != nullptr && database_->IsGameFlagSet(flag); }

void PirateKarmaManager::Rebuild() {
  for (std::vector<uint32_t>& list : triggers_) list.clear();
  for (uint32_t i = 0; i < achievement_count(); ++i) {
    Achievement& a = achievements_[i];
    if (a.unlock_flag != 0 && FlagSet(a.unlock_flag)) a.unlock_flag = 0;
    const uint8_t kind = a.trigger();
    if (IsSatisfied(i) || kind >= kTriggerCount) continue;
    if (triggers_[kind].size() < trigger_capacity_[kind]) triggers_[kind].push_back(i);
  }
  BuildProgressQueue(true);
}

template <class Predicate>
void PirateKarmaManager::EvaluateTrigger(uint32_t kind, Predicate holds) {
  bool any = false;
  for (uint32_t i : triggers_[kind]) {
    if (IsSatisfied(i) || !holds(achievements_[i])) continue;
    SetBit(satisfied_, i);
    any = true;
  }
  if (any) dirty_ |= 1u << kind;
}

void PirateKarmaManager::Update() {
  bool unlocked = false;
  // 1. Game flags changed since the last look.
  const uint32_t count = database_ != nullptr ? database_->game_flag_change_count() : 0;
  if (count != last_flag_count_) {
    last_flag_count_ = count;
    qor::async::ScopedCriticalSection hold(lock_);
    for (Achievement& a : achievements_) {
      if (a.unlock_flag != 0 && FlagSet(a.unlock_flag)) {
        a.unlock_flag = 0;
        unlocked = true;
      }
    }
    EvaluateTrigger(0, [&](const Achievement& a) { return FlagSet(a.game_flag()); });
  }
  // 2. Satisfied achievements leave their lists (the last entry takes the slot).
  bool pruned = false;
  {
    qor::async::ScopedCriticalSection hold(lock_);
    if (dirty_ != 0) pruned = true;
    for (uint32_t kind = 0; kind < kTriggerCount; ++kind) {
      if ((dirty_ >> kind & 1u) == 0) continue;
      std::vector<uint32_t>& list = triggers_[kind];
      for (size_t p = 0; p < list.size();) {
        if (IsSatisfied(list[p])) {
          list[p] = list.back();
          list.pop_back();
        } else {
          ++p;
        }
      }
    }
    dirty_ = 0;
  }
  // 3. Something changed: the progress pass with its notices.
  if (pruned || unlocked) {
    qor::async::ScopedCriticalSection hold(lock_);
    BuildProgressQueue(false);
  }
}

void PirateKarmaManager::BuildProgressQueue(bool silent) {
  uint32_t sum = 0;
  uint32_t with_progress = 0;
  bool all_complete = !categories_.empty();
  bool any_complete = false;
  for (Category& c : categories_) {
    const bool locked = c.unlock_flag() != 0 && !FlagSet(c.unlock_flag());
    bool complete = false;
    if (!locked) {
      uint32_t satisfied = 0;
      for (uint32_t i : c.achievements) satisfied += IsSatisfied(i) ? 1 : 0;
      const uint32_t n = static_cast<uint32_t>(c.achievements.size());
      if (satisfied != 0 && n != 0) {
        const uint32_t old = c.percent;
        complete = satisfied >= n;
        c.percent = complete ? 100 : satisfied * 100 / n;
        sum += c.percent;
        ++with_progress;
        if (!silent) {
          if (old < c.percent) queue_.push_back({c.name_id(), 0});
          if (old < 100 && c.percent == 100) queue_.push_back({c.name_id(), 1});
        }
      }
    }
    any_complete = any_complete || complete;
    all_complete = all_complete && complete;
    // Reward flags, also of locked categories from their stored percent.
    for (uint32_t k = 0; k < 6; ++k) {
      const uint32_t flag = c.reward_flag(k), threshold = c.threshold(k);
      if (flag != 0 && threshold > 0 && !FlagSet(flag) && c.percent >= threshold && database_ != nullptr)
        database_->SetGameFlag(flag);
    }
  }
  if (categories_.empty() || with_progress == 0) {
    overall_ = 1;
  } else if (all_complete) {
    overall_ = 100;
  } else {
    const float average = static_cast<float>(sum) / static_cast<float>(categories_.size());
    const uint32_t rounded = static_cast<uint32_t>(std::ceil(average));
    overall_ = std::clamp(rounded, 1u, 99u);
  }
  if (!silent && database_ != nullptr) database_->ReportKarmaAchievements(overall_, any_complete);
}

void PirateKarmaManager::OnItemRecorded(uint32_t item_key) {
  qor::async::ScopedCriticalSection hold(lock_);
  EvaluateTrigger(8, [&](const Achievement& a) { return a.item_key() == item_key; });
  if (database_ == nullptr) return;
  const uint32_t items = database_->GetPlayLogStat(kStatItems);
  EvaluateTrigger(6, [&](const Achievement& a) { return items >= a.threshold(); });
  const uint32_t summary = database_->GetPlayLogSummaryValue();
  EvaluateTrigger(7, [&](const Achievement& a) { return summary >= a.threshold(); });
}

void PirateKarmaManager::OnDefeatRecorded(uint32_t enemy_key, uint32_t record_index) {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  EvaluateTrigger(9, [&](const Achievement& a) { return database_->GetPlayLogTotal(a.sub_key()) >= a.threshold(); });
  EvaluateTrigger(10, [&](const Achievement& a) {
    return a.record_index() == record_index &&
           database_->GetPlayLogRecordCount(record_index, a.sub_key()) >= a.threshold();
  });
  EvaluateTrigger(11, [&](const Achievement& a) {
    return a.enemy_key() == enemy_key && database_->GetEnemyDefeatCount(enemy_key, a.sub_key()) >= a.threshold();
  });
}

void PirateKarmaManager::OnTrigger12(uint32_t enemy_key, uint32_t) {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  EvaluateTrigger(12, [&](const Achievement& a) {
    return a.enemy_key() == enemy_key && database_->GetEnemyAttackCount(enemy_key, a.sub_key()) >= a.threshold();
  });
}

void PirateKarmaManager::OnTrigger1And2() {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  const uint32_t extra = database_->GetPlayLogStat(kStatExtraModeTime) / 1000;
  const uint32_t air = database_->GetPlayLogStat(kStatAirTime) / 1000;
  EvaluateTrigger(1, [&](const Achievement& a) { return extra >= a.threshold(); });
  EvaluateTrigger(2, [&](const Achievement& a) { return air >= a.threshold(); });
}

void PirateKarmaManager::OnTrigger3() {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  const uint32_t value = database_->GetPlayLogStat(kStatTravel) / 1000;
  EvaluateTrigger(3, [&](const Achievement& a) { return value >= a.threshold(); });
}

void PirateKarmaManager::OnTrigger4() {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  const uint32_t value = database_->GetPlayLogStat(kStatFifteen);
  EvaluateTrigger(4, [&](const Achievement& a) { return value >= a.threshold(); });
}

void PirateKarmaManager::OnTrigger5() {
  if (database_ == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  const uint32_t value = database_->GetPlayLogStat(kStatDistance) / 100;
  EvaluateTrigger(5, [&](const Achievement& a) { return value >= a.threshold(); });
}

bool PirateKarmaManager::PopUIQueue(uint32_t* category_value, uint8_t* kind) {
  // The lock costs nothing on the interface's thread and keeps the pass's appends apart.
  qor::async::ScopedCriticalSection hold(lock_);
  if (queue_.empty()) return false;
  const KarmaUIQueue head = queue_.front();
  queue_.erase(queue_.begin());
  *category_value = head.category_value;
  *kind = head.kind;
  return head.kind == 0 && !queue_.empty() && queue_.front().kind == 0;
}

uint32_t PirateKarmaManager::GetAchievementProgress(uint32_t category, uint32_t position) const {
  if (category >= categories_.size() || position >= categories_[category].achievements.size() || database_ == nullptr)
    return 0;
  const Achievement& a = achievements_[categories_[category].achievements[position]];
  switch (a.trigger()) {
    case 1: return database_->GetPlayLogStat(kStatExtraModeTime) / 1000;
    case 2: return database_->GetPlayLogStat(kStatAirTime) / 1000;
    case 3: return database_->GetPlayLogStat(kStatTravel) / 1000;
    case 4: return database_->GetPlayLogStat(kStatFifteen);
    case 5: return database_->GetPlayLogStat(kStatDistance) / 100;
    case 6: return database_->GetPlayLogStat(kStatItems);
    case 7: return database_->GetPlayLogSummaryValue();
    case 9: return database_->GetPlayLogTotal(a.sub_key());
    case 10: return database_->GetPlayLogRecordCount(a.record_index(), a.sub_key());
    case 11: return database_->GetEnemyDefeatCount(a.enemy_key(), a.sub_key());
    case 12: return database_->GetEnemyAttackCount(a.enemy_key(), a.sub_key());
    default: return 0;
  }
}

uint32_t PirateKarmaManager::GetKarma(uint32_t category_id) const {
  // The missions ask from their own step while the progress pass may write the percents.
  qor::async::ScopedCriticalSection hold(lock_);
  for (const Category& c : categories_)
    if (c.id == category_id) return c.percent;
  return 0;
}

void PirateKarmaManager::CollectKeys(std::vector<uint32_t>* achieved, std::vector<uint32_t>* completed) const {
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < achievement_count(); ++i) {
    if (IsSatisfied(i)) achieved->push_back(achievements_[i].key);
    if (IsCompleted(i)) completed->push_back(achievements_[i].key);
  }
}

void PirateKarmaManager::SetCategoryCompleted(uint32_t category) {
  if (category >= categories_.size()) return;
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i : categories_[category].achievements)
    if (IsSatisfied(i)) SetBit(completed_, i);
}

}  // namespace app::game::action
