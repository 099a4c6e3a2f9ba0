#pragma once
// The Database's questions about the current world, answered by its mission manager: the
// Database asks them for the menus (the mission-failure dialog, the retire entry) and the
// world asks the first when the player's death has played out.
#include "game_data/game_record_hooks.h"

namespace app::game::action {

class MissionManager;

class MissionWorldQueries final : public app::system::WorldQueryHooks {
 public:
  explicit MissionWorldQueries(MissionManager* missions) : missions_(missions) {}

  // The current purpose holds on failure, or the current mission is a challenge.
  bool IsInRetirableMission() override;
  // One of the manager's two retry flags is set. Our own reading of the two flags: the two
  // answers above, the cases in which a failed mission can be tried again.
  bool IsFieldMenuOpen() override { return IsInRetirableMission(); }
  // No screen shows the world's defeat notification: left empty on purpose.
  void OnEnemyDefeated(uint32_t /*enemy_key*/, uint32_t /*second_id*/) override {}

 private:
  MissionManager* missions_;
};

}  // namespace app::game::action
