#pragma once
// The running world's per-tick decision whether a game event or a menu may start, and
// the blocking code it leaves for the gameplay update. The synchronize step gathers the
// inputs from the player, the managers and the Database and performs what the decision
// asks (starting the event through the callback, requesting the menu, the failure dialog
// or the return to the title).
#include <cstdint>

namespace app::game::action {

enum ActionWorldBlockCode : uint32_t {
  kBlockNone = 0,
  kBlockMenuRequest = 1,
  kBlockRespawn = 2,
  kBlockFastTravel = 3,
  kBlockPlayerDead = 4,
  kBlockPlayerFell = 5,
  kBlockEventStarted = 6,
  kBlockPauseMenu = 7,
  kBlockGameMenu = 8,
};

// The player mode a queued event's category waits for; 0 when none.
uint32_t RequiredPlayerMode(uint32_t category);

struct BlockInputs {
  bool running = true;
  bool menu_request_outstanding = false;
  uint32_t respawn_state = 7;       // 7 = idle
  uint32_t fast_travel_state = 14;  // 14 = idle
  bool player_dead = false;
  bool death_finished = false;
  bool retry_offered = false;  // the mission manager offers a retry
  bool failure_dialog_requested = false;
  bool player_fell = false;
  bool events_allowed = true;  // no event script held and no mission busy
  bool event_queued = false;
  uint32_t event_category = 0;
  bool script_system_idle = true;
  bool has_control_manager = true;
  uint32_t player_mode = 0;
  bool menus_forbidden = false;  // the player's busy word
  bool event_hold = false;       // the control manager holds the player for an event
  bool pause_forbidden = false;  // system option bit 0
  uint8_t pause_request_bits = 0;
  bool pause_pressed = false;
  bool scenario_selected = true;
  bool menu_word_set = false;
  bool menu_forbidden = false;  // system option bit 15
  bool menu_pressed = false;
  // Starts the queued event; false when it refused.
  bool (*take_event)(void* context) = nullptr;
  void* context = nullptr;
};

enum class MenuRequest : uint32_t { kNone, kPauseMenu, kGameMenu };

struct BlockDecision {
  ActionWorldBlockCode code = kBlockNone;
  MenuRequest menu = MenuRequest::kNone;
  bool request_failure_dialog = false;
  bool return_to_title = false;  // exit code 0x80000001 and the shutdown
};

BlockDecision DecideBlockCode(const BlockInputs& in);

// The missions progress this tick: nothing blocks, the player fell (a revive) or a game
// event starts; a menu request, a respawn, a fast travel, the player's death and the two
// menu codes hold them.
inline bool MissionsMayProgress(uint32_t code) {
  return code == kBlockNone || code == kBlockPlayerFell || code == kBlockEventStarted;
}

}  // namespace app::game::action
