#pragma once
// The controllers of one enemy or crowd group: attack tokens (at most `token_limit`
// members attack at once), territory areas, the alert decay timing of the members, the
// group state that sums up their modes, and a discovery notice when a member starts
// fighting.
#include <atomic>
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace app::game::action {

class NonPlayableCharacterController;

// 24 bytes, read in place from the enemy group's placement record.
struct TerritoryArea {
  float x, y, z;
  float radius;
  float half_height;
  uint32_t reserved;
  bool Contains(const float p[3]) const {
    const float dy = p[1] - y, dx = p[0] - x, dz = p[2] - z;
    return (dy < 0 ? -dy : dy) <= half_height && dx * dx + dz * dz <= radius * radius;
  }
};
static_assert(sizeof(TerritoryArea) == 24);

// The member list's node, kept in each controller.
struct ControllerListNode {
  ControllerListNode* prev = nullptr;
  ControllerListNode* next = nullptr;
  NonPlayableCharacterController* controller = nullptr;
};

class NonPlayableCharacterControllerGroup {
 public:
  static constexpr uint32_t kStateFighting = 0;
  static constexpr uint32_t kStateSearching = 1;
  static constexpr uint32_t kStateCalm = 4;
  explicit NonPlayableCharacterControllerGroup(uint8_t token_limit);
  virtual ~NonPlayableCharacterControllerGroup() = default;

  void AddMember(NonPlayableCharacterController* controller);
  void RemoveMember(NonPlayableCharacterController* controller);
  // The group pass of one frame; `hold` is the flag handed to every member. A change from
  // not fighting to fighting with a discovery code tells the missions (control world hooks).
  void Update(bool hold);

  // Tokens: true when one was taken.
  bool TakeToken();
  void ReturnToken();
  uint8_t tokens_in_use() const { return tokens_in_use_; }
  uint8_t token_limit() const { return token_limit_; }

  void SetAreas(const TerritoryArea* areas, uint8_t count) { areas_ = areas, area_count_ = count; }
  const TerritoryArea* areas() const { return areas_; }
  uint8_t area_count() const { return area_count_; }
  uint32_t state() const { return state_; }
  uint32_t member_count();

  // Manager bookkeeping: index in its list (-1 not yet added, -2 removed before).
  int32_t index = -1;
  std::atomic<uint8_t> destroy_queued{0};

  uint32_t group_id = 0xFFFFFFFFu;
  // Calm wait, calm rate, pursuit wait, pursuit rate.
  float decay[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t hold_id = 0;
  uint32_t discovery_code = 0;
  uint32_t fighter_profile = 0;
  uint32_t fighter_actor_id = 0;

 private:
  qor::async::CriticalSection lock_{4000};
  ControllerListNode* head_ = nullptr;
  ControllerListNode* tail_ = nullptr;
  uint32_t state_ = kStateCalm;
  const TerritoryArea* areas_ = nullptr;
  uint8_t area_count_ = 0;
  std::atomic<uint32_t> token_lock_{0};
  uint8_t tokens_in_use_ = 0;
  uint8_t token_limit_;
};

}  // namespace app::game::action
