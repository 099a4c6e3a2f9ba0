#include "world/action/block_code.h"

namespace app::game::action {

uint32_t RequiredPlayerMode(uint32_t category) {
  switch (category) {
    case 0:
    case 6:
      return 6;
    case 1:
    case 7:
      return 5;
    case 8:
      return 7;
    default:
      return 0;
  }
}

BlockDecision DecideBlockCode(const BlockInputs& in) {
  BlockDecision out;
  if (!in.running) return out;
  if (in.menu_request_outstanding) {
    out.code = kBlockMenuRequest;
    return out;
  }
  if (in.respawn_state != 7) {
    out.code = kBlockRespawn;
    return out;
  }
  if (in.fast_travel_state != 14) {
    out.code = kBlockFastTravel;
    return out;
  }
  if (in.player_dead) {
    out.code = kBlockPlayerDead;
    if (in.death_finished) {
      if (!in.retry_offered) out.return_to_title = true;
      else if (!in.failure_dialog_requested) out.request_failure_dialog = true;
    }
    return out;
  }
  if (in.player_fell) {
    out.code = kBlockPlayerFell;
    return out;
  }
  // Without events no menu opens either.
  if (!in.events_allowed) return out;
  if (in.event_queued && in.script_system_idle) {
    const uint32_t mode = RequiredPlayerMode(in.event_category);
    const bool may_start = mode == 0 || !in.has_control_manager || in.player_mode == mode;
    if (may_start && in.take_event != nullptr && in.take_event(in.context)) {
      out.code = kBlockEventStarted;
      return out;
    }
  }
  if (in.menus_forbidden || !in.has_control_manager || in.event_hold) return out;
  const bool pause = !in.pause_forbidden && (in.pause_request_bits != 0 || in.pause_pressed);
  bool menu = false;
  if (in.scenario_selected) menu = in.menu_word_set || (!in.menu_forbidden && in.menu_pressed);
  if (pause) {
    out.menu = MenuRequest::kPauseMenu;
    out.code = kBlockPauseMenu;
  } else if (menu) {
    out.menu = MenuRequest::kGameMenu;
    out.code = kBlockGameMenu;
  }
  return out;
}

}  // namespace app::game::action
