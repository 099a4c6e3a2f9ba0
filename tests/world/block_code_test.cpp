#include <gtest/gtest.h>

#include "world/action/block_code.h"

namespace app::game::action {
namespace {

bool Accept(void*) { return true; }
bool Refuse(void*) { return false; }

TEST(BlockCode, TheFirstBlockingStateDecidesAndEventsWinOverMenus) {
  struct Case {
    const char* name;
    void (*set)(BlockInputs&);
    ActionWorldBlockCode code;
    MenuRequest menu;
  } cases[] = {
      {"nothing", [](BlockInputs&) {}, kBlockNone, MenuRequest::kNone},
      {"not running", [](BlockInputs& i) { i.running = false; i.pause_pressed = true; }, kBlockNone, MenuRequest::kNone},
      {"menu outstanding", [](BlockInputs& i) { i.menu_request_outstanding = true; i.respawn_state = 1; }, kBlockMenuRequest,
       MenuRequest::kNone},
      {"respawn", [](BlockInputs& i) { i.respawn_state = 1; i.fast_travel_state = 2; }, kBlockRespawn, MenuRequest::kNone},
      {"fast travel", [](BlockInputs& i) { i.fast_travel_state = 2; i.player_dead = true; }, kBlockFastTravel,
       MenuRequest::kNone},
      {"dead", [](BlockInputs& i) { i.player_dead = true; i.pause_pressed = true; }, kBlockPlayerDead, MenuRequest::kNone},
      {"fell", [](BlockInputs& i) { i.player_fell = true; }, kBlockPlayerFell, MenuRequest::kNone},
      {"event starts, pause press ignored",
       [](BlockInputs& i) { i.event_queued = true; i.event_category = 3; i.take_event = Accept; i.pause_pressed = true; },
       kBlockEventStarted, MenuRequest::kNone},
      {"mission busy: no menu", [](BlockInputs& i) { i.events_allowed = false; i.pause_pressed = true; }, kBlockNone,
       MenuRequest::kNone},
      {"refused event, pause", [](BlockInputs& i) { i.event_queued = true; i.take_event = Refuse; i.pause_pressed = true; },
       kBlockPauseMenu, MenuRequest::kPauseMenu},
      {"pause over game menu", [](BlockInputs& i) { i.pause_pressed = true; i.menu_pressed = true; }, kBlockPauseMenu,
       MenuRequest::kPauseMenu},
      {"suspended asks for pause", [](BlockInputs& i) { i.pause_request_bits = 2; }, kBlockPauseMenu, MenuRequest::kPauseMenu},
      {"pause forbidden", [](BlockInputs& i) { i.pause_request_bits = 2; i.pause_forbidden = true; i.menu_pressed = true; },
       kBlockGameMenu, MenuRequest::kGameMenu},
      {"menu without scenario", [](BlockInputs& i) { i.menu_pressed = true; i.scenario_selected = false; }, kBlockNone,
       MenuRequest::kNone},
      {"menu forbidden", [](BlockInputs& i) { i.menu_pressed = true; i.menu_forbidden = true; }, kBlockNone,
       MenuRequest::kNone},
      {"event hold", [](BlockInputs& i) { i.pause_pressed = true; i.event_hold = true; }, kBlockNone, MenuRequest::kNone},
  };
  for (const Case& c : cases) {
    BlockInputs in;
    c.set(in);
    const BlockDecision out = DecideBlockCode(in);
    EXPECT_EQ(out.code, c.code) << c.name;
    EXPECT_EQ(out.menu, c.menu) << c.name;
  }
}

TEST(BlockCode, QueuedEventsWaitForTheirPlayerModeAndADeathPlayedOutEndsOrOffersRetry) {
  struct Case {
    uint32_t category, mode;
    bool starts;
  } cases[] = {{0, 6, true}, {0, 5, false}, {6, 6, true}, {1, 5, true}, {7, 6, false}, {8, 7, true}, {8, 0, false},
               {3, 0, true}};
  for (const Case& c : cases) {
    BlockInputs in;
    in.event_queued = true;
    in.event_category = c.category;
    in.player_mode = c.mode;
    in.take_event = Accept;
    EXPECT_EQ(DecideBlockCode(in).code == kBlockEventStarted, c.starts) << c.category << " " << c.mode;
  }
  BlockInputs in;
  in.event_queued = true;
  in.event_category = 0;
  in.has_control_manager = false;
  in.take_event = Accept;
  EXPECT_EQ(DecideBlockCode(in).code, kBlockEventStarted) << "no control manager: no mode to wait for";

  BlockInputs dead;
  dead.player_dead = true;
  dead.death_finished = true;
  EXPECT_TRUE(DecideBlockCode(dead).return_to_title);
  dead.retry_offered = true;
  EXPECT_TRUE(DecideBlockCode(dead).request_failure_dialog);
  dead.failure_dialog_requested = true;
  EXPECT_FALSE(DecideBlockCode(dead).request_failure_dialog) << "requested once";
}

}  // namespace
}  // namespace app::game::action
