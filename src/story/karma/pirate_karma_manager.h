#pragma once
// The player's karma: categories of achievements (a play statistic reached, an enemy
// defeated or attacked often enough, an item obtained, a game flag set). Each event the
// Database records tests only the achievements still waiting on its trigger kind; a
// changed state recomputes the categories' percentages and the overall karma, sets the
// reward flags the thresholds unlock and queues progress notices for the interface.
//
// The records are read in place from the Database's tables, which outlive the manager.
#include <cstdint>
#include <vector>

#include "game_data/game_record_hooks.h"
#include "game_data/param_view.h"
#include "runtime/async/critical_section.h"

namespace app::system {
class Database;
}

namespace app::game::action {

// A progress notice: kind 0 the category's progress went up, 1 it reached 100 percent.
struct KarmaUIQueue {
  uint32_t category_value = 0;  // the category's name message id
  uint8_t kind = 0;
};

class PirateKarmaManager final : public app::system::KarmaTriggerHooks {
 public:
  static constexpr uint32_t kTriggerCount = 13;

  struct Achievement {
    app::system::ParamView record;
    uint32_t key = 0;
    uint32_t unlock_flag = 0;  // the category's unlock flag, 0 once it is set
    uint32_t message_id() const { return record.U32(0); }
    uint32_t enemy_key() const { return record.U32(4); }
    uint32_t sub_key() const { return record.U32(8); }
    uint32_t item_key() const { return record.U32(12); }
    uint32_t threshold() const { return record.U32(16); }
    uint32_t game_flag() const { return record.U32(20); }
    uint32_t display_order() const { return record.U32(32); }
    uint8_t record_index() const { return record.U8(36); }
    uint8_t trigger() const { return record.U8(37); }
  };
  struct Category {
    app::system::ParamView record;
    std::vector<uint32_t> achievements;  // indices, sorted by display order
    uint32_t id = 0;
    uint32_t percent = 0;
    uint32_t name_id() const { return record.U32(0); }
    uint32_t second_id() const { return record.U32(4); }
    uint32_t unlock_flag() const { return record.U32(8); }
    uint32_t threshold(uint32_t k) const { return record.U32(12 + 4 * k); }
    uint32_t reward_flag(uint32_t k) const { return record.U32(36 + 4 * k); }
    uint32_t display_order() const { return record.U32(60); }
  };

  // `achieved` and `completed` are the saved, ascending key lists. Builds the categories
  // from the Database's tables and ends with a silent progress pass.
  PirateKarmaManager(app::system::Database* database, const uint32_t* achieved, uint32_t achieved_count,
                     const uint32_t* completed, uint32_t completed_count);
  ~PirateKarmaManager() override = default;
  PirateKarmaManager(const PirateKarmaManager&) = delete;
  PirateKarmaManager& operator=(const PirateKarmaManager&) = delete;

  // Once a frame: flag changes, then the satisfied achievements leave their trigger
  // lists and, when anything changed, the progress pass queues its notices.
  void Update();

  // The Database's triggers (after it recorded the event).
  void OnItemRecorded(uint32_t item_key) override;
  void OnTrigger12(uint32_t enemy_key, uint32_t unused) override;
  void OnDefeatRecorded(uint32_t enemy_key, uint32_t record_index) override;
  void OnTrigger1And2() override;
  void OnTrigger3() override;
  void OnTrigger4() override;
  void OnTrigger5() override;

  // Removes the head notice into the outs; false with an empty queue (outs untouched).
  // True only when the removed notice and the new head are both of kind 0.
  bool PopUIQueue(uint32_t* category_value, uint8_t* kind);
  // The counter of the achievement at `position` of category `category`'s sorted list.
  uint32_t GetAchievementProgress(uint32_t category, uint32_t position) const;
  // The percent of the category with that id; 0 when none has it.
  uint32_t GetKarma(uint32_t category_id) const;

  uint32_t category_count() const { return static_cast<uint32_t>(categories_.size()); }
  const Category& category(uint32_t i) const { return categories_[i]; }
  uint32_t achievement_count() const { return static_cast<uint32_t>(achievements_.size()); }
  const Achievement& achievement(uint32_t i) const { return achievements_[i]; }
  bool IsSatisfied(uint32_t i) const { return Bit(satisfied_, i); }
  bool IsCompleted(uint32_t i) const { return Bit(completed_, i); }
  // Under the lock: the keys of the achieved and of the completed achievements.
  void CollectKeys(std::vector<uint32_t>* achieved, std::vector<uint32_t>* completed) const;
  // Under the lock: every achieved achievement of category `category` is completed.
  void SetCategoryCompleted(uint32_t category);
  uint32_t overall_karma() const { return overall_; }
  uint32_t waiting(uint32_t trigger) const { return static_cast<uint32_t>(triggers_[trigger].size()); }
  uint32_t queued() const { return static_cast<uint32_t>(queue_.size()); }

 private:
  static bool Bit(const std::vector<uint32_t>& set, uint32_t i) {
    return i / 32 < set.size() && (set[i / 32] >> (i % 32) & 1u) != 0;
  }
  static void SetBit(std::vector<uint32_t>& set, uint32_t i) {
    if (i / 32 < set.size()) set[i / 32] |= 1u << (i % 32);
  }
  bool FlagSet(uint32_t flag) const;
  void Rebuild();
  template <class Predicate>
  void EvaluateTrigger(uint32_t kind, Predicate holds);
  void BuildProgressQueue(bool silent);

  app::system::Database* database_;
  mutable qor::async::CriticalSection lock_{4000};
  std::vector<Achievement> achievements_;
  std::vector<Category> categories_;
  std::vector<uint32_t> satisfied_;
  std::vector<uint32_t> completed_;
  uint32_t overall_ = 1;
  std::vector<uint32_t> triggers_[kTriggerCount];
  std::vector<uint32_t> trigger_capacity_ = std::vector<uint32_t>(kTriggerCount, 0);
  std::vector<KarmaUIQueue> queue_;  // front is the head
  uint32_t dirty_ = 0;
  uint32_t last_flag_count_ = 0;
};

}  // namespace app::game::action
