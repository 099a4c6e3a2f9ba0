#pragma once
// The achievement service: records each achievement's progress and unlocks it on the
// platform once the platform's statistics have arrived. One per process, main thread.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::system {

// Writes the platform's name of an achievement id into out (capacity 32).
using AchievementNameProvider = void (*)(uint32_t achievement_id, char* out, uint32_t capacity);

class Achievement {
 public:
  // The progress table's slots come from the allocator.
  Achievement(AchievementNameProvider names, memory::AllocatorBase* allocator);
  ~Achievement();
  Achievement(const Achievement&) = delete;
  Achievement& operator=(const Achievement&) = delete;

  // Sets the id's progress to 100 unless it is there already, and unlocks the
  // achievement on the platform when the statistics are ready. Returns the progress
  // value (valid until the next new id is added); null when the table cannot grow.
  uint32_t* Unlock(uint32_t achievement_id);
  // Sends the unlocks to the platform's store when ready and something changed.
  void StoreStats();

  // The id's progress, 0 when it has none.
  uint32_t Progress(uint32_t achievement_id) const;
  bool ready() const { return ready_; }
  bool dirty() const { return dirty_; }
  uint32_t slot_count() const { return slot_count_; }
  uint32_t longest_probe() const { return longest_probe_; }

 private:
  static constexpr uint32_t kSlotEmpty = 0;
  static constexpr uint32_t kSlotUsed = 1;

  struct Slot {
    uint32_t state;
    uint32_t id;
    uint32_t progress;
  };

  static void OnPlatformCallback(void* self, int callback_id, const void* payload);
  void OnStatsReceived(uint64_t game_id, int32_t result);
  // Tells the platform of one unlocked id unless it already has it.
  void SendUnlock(uint32_t achievement_id);

  const Slot* Find(uint32_t id) const;
  Slot* Insert(uint32_t id);
  bool Grow(uint32_t min_slots);

  AchievementNameProvider names_;
  memory::AllocatorBase* allocator_;
  Slot* slots_ = nullptr;
  uint32_t slot_count_ = 0;
  uint32_t count_ = 0;
  uint32_t longest_probe_ = 0;
  uint32_t platform_id_;
  bool ready_ = false;
  bool dirty_ = false;
};

// Creates the process's service (from the given allocator, else the default one),
// registers its platform callbacks and asks for the current statistics when the
// user is logged on.
Achievement* CreateAchievementService(AchievementNameProvider names, memory::AllocatorBase* allocator = nullptr);
void DestroyAchievementService();
Achievement* GetAchievementService();

}  // namespace qor::system
