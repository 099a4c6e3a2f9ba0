#pragma once
// The player actions missions wait for (kinds 0-13): which of the kinds in a mission's
// watch mask the player has played this tick, in the order the missions are told.
#include <cstdint>

namespace app::game::action {

inline constexpr uint32_t kMissionActionKindCount = 14;

// What the world reads of the control manager and the player for the watch (the world
// fills it every behaviour tick, see ActionWorld::WatchMissionActions).
struct MissionActionInputs {
  float gauges[3] = {};        // the control manager's three action gauges
  bool action_flag = false;    // the control manager's action flag
  bool action_states[5] = {};  // the player is in action state A, B, C, D, E
  uint32_t last_form = 0;      // the player's form at the previous tick (0 = none)
  uint32_t current_form = 0;
  bool other_mode = false;   // an active mode entry other than the form modes
  bool form_mode = false;    // form mode F1 or F2
  bool special_mode = false;  // one of the mode entries G1-G4
  bool extra_mode = false;    // the extra-mode control component is active
};

// Fills `kinds` with the played kinds of `mask` in the missions' order (0-7, 13, 8-12) and
// returns how many.
inline uint32_t CollectPlayedMissionActions(uint32_t mask, const MissionActionInputs& in,
                                            uint32_t (&kinds)[kMissionActionKindCount]) {
  constexpr uint32_t kOrder[kMissionActionKindCount] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11, 12};
  uint32_t n = 0;
  for (uint32_t kind : kOrder) {
    if ((mask & (1u << kind)) == 0) continue;
    bool played = false;
    switch (kind) {
      case 0: played = in.gauges[0] >= 0.5f; break;
      case 1: played = in.gauges[1] >= 1.0f; break;
      case 2: played = in.gauges[2] >= 1.0f; break;
      case 3: played = in.action_states[0] && in.gauges[1] > 0.0f; break;
      case 4: played = in.action_states[1]; break;
      case 5: played = in.action_flag; break;
      case 6: played = in.action_states[2]; break;
      case 7: played = in.action_states[3]; break;
      case 13: played = in.action_states[4]; break;
      case 8: played = in.last_form != 0 && in.last_form != in.current_form; break;
      case 9: played = in.other_mode; break;
      case 10: played = in.form_mode; break;
      case 11: played = in.special_mode; break;
      case 12: played = in.extra_mode; break;
      default: break;
    }
    if (played) kinds[n++] = kind;
  }
  return n;
}

}  // namespace app::game::action
