// The menus over the field: the kind-8 pause a menu waits for, the state machine that opens
// and closes it with its fades, the dropped grant, the unknown id, the input lock, the
// photo editor's round trip and the waiting message's second.
#include "support/bare_action_world.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "formats/qmsg_writer.h"
#include "game_data/database.h"
#include "runtime/message/message_manager.h"
#include "runtime/memory/allocator.h"
#include "support/fake_engine_link.h"
#include "support/fake_script_services.h"
#include "support/fake_story_services.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {

using system::LayerStepKey;

// Pauses that stop nothing.
class QuietTargets : public system::ScenePauseTargets {
 public:
  void PauseEffects(uint64_t) override {}
  void ResumeEffects(uint64_t) override {}
  void HideEffects(uint64_t) override {}
  void ShowEffects(uint64_t) override {}
  void SetCameraPauseMask(uint64_t) override {}
  void SetRunMasks(uint64_t) override {}
  void SetRenderingSuspended(bool) override {}
  void SetActorCollisionSuspended(bool) override {}
  void SetEntityTimeScale(float) override {}
};

class ActionWorldMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    zk::CreateTickManager();
    ActionWorldServices services;
    services.database = &database;
    world = new ActionWorld(services, 0);
    world->CreateUnder(nullptr);
    world->AttachSceneManager(&scenes);
    world->set_clock(&Clock::Read, &clock);
    // The game managers (the missions' busy count) and the field screens.
    LayerStepKey key = kStepCreateCharacterManagers;
    world->GetNextStep(key, system::kWorldPhaseLoad);
    key = kStepSpawnPlayer;
    system::StepPoll poll = world->GetNextStep(key, system::kWorldPhaseLoad);
    ASSERT_NE(poll, nullptr);
    ASSERT_TRUE(poll(world, 0.0f));
  }
  void TearDown() override {
    while (!world->StepEnd(-1.0f)) {
    }
    test_support::DestroyActionWorld(world);
    zk::DeleteTickManager();
  }
  // One tick: the scene manager's update, then the menus' step.
  void Tick() {
    scenes.Update(1.0f);
    world->StepMenus(1.0f / 60.0f);
  }
  int MessageFades() const {
    return static_cast<int>(std::count_if(link.started_fades.begin(), link.started_fades.end(),
                                          [](const auto& f) { return f.view == 3 && f.layer == 1 && f.slot == 1; }));
  }
  // The pause menu hands over to the photo editor, whose waiting message runs.
  void OpenPhotoEditor() {
    ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
    Tick();
    Tick();
    scripts.outcome.photo_mode = true;
    scripts.CloseMenus();
    for (int i = 0; i < 8; ++i) Tick();
    ASSERT_EQ(world->menu_state(), 6u);
    ASSERT_EQ(world->wait_message_state(), 4u);
  }
  int Opened(const std::string& call) const {
    return static_cast<int>(std::count(scripts.log.begin(), scripts.log.end(), call));
  }
  static int FadesOf(const std::vector<system::testing::FakeEngineLink::Fade>& fades, uint32_t view, float seconds) {
    return static_cast<int>(std::count_if(fades.begin(), fades.end(), [&](const auto& f) {
      return f.view == view && f.layer == 0 && f.slot == 1 && std::abs(f.duration - seconds) < 1e-6f;
    }));
  }

  struct Clock {
    int64_t now = 1;
    static int64_t Read(void* c) { return static_cast<Clock*>(c)->now; }
  } clock;
  // The Database's exit code and requested slot words.
  uint32_t ExitCode() {
    qor::async::ScopedCriticalSection hold(database.lock());
    return database.save_data().exit_code;
  }
  uint32_t RequestedSlot() {
    qor::async::ScopedCriticalSection hold(database.lock());
    return database.save_data().requested_slot;
  }

  system::Database database{qor::memory::StaticAllocator()};
  system::testing::FakeEngineLink link;
  testing::FakeStoryServices story;
  testing::FakeScriptServices scripts;
  QuietTargets targets;
  system::GameSceneManager scenes{&targets};
  ActionWorld* world = nullptr;
};

TEST_F(ActionWorldMenus, ThePauseMenuOpensAndClosesUnderOneKindEightPauseWithBothFades) {
  ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
  EXPECT_FALSE(world->RequestMenu(kGameMenuId)) << "menus never stack";
  Tick();
  EXPECT_EQ(scenes.newest_active_kind(), 8u);
  EXPECT_EQ(world->current_menu_id(), kPauseMenuId);
  EXPECT_EQ(Opened("OpenMenuScreen(PauseMenu,0,lock)"), 1);
  EXPECT_TRUE(link.menu_input_lock);
  EXPECT_EQ(FadesOf(link.started_fades, 2, 0.13333333f), 1) << "the fade to black at opening";
  Tick();
  EXPECT_EQ(world->menu_state(), 4u);
  EXPECT_NE(link.cursor & 2u, 0u) << "a locking menu shows the cursor";
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(world->menu_state(), 4u) << "open while its screen is";
  EXPECT_EQ(FadesOf(link.fades, 2, 0.13333333f), 0);

  scripts.CloseMenus();
  Tick();
  EXPECT_EQ(FadesOf(link.fades, 2, 0.13333333f), 1) << "back to clear at closing";
  EXPECT_EQ(world->menu_state(), 0u);
  Tick();
  EXPECT_EQ(scenes.active_count(), 0u) << "the kind-8 pause is released";
  EXPECT_EQ(world->requested_menu_id(), 0u);
  EXPECT_EQ(world->current_menu_id(), 0u);
  EXPECT_FALSE(link.menu_input_lock);
  EXPECT_EQ(link.cursor & 2u, 0u);
  EXPECT_EQ(link.icon_refreshes, 1) << "the button icons are bound again once";
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Opened("OpenMenuScreen(PauseMenu,0,lock)"), 1) << "opened once";
  EXPECT_TRUE(world->RequestMenu(kGameMenuId)) << "the next menu may be asked for";
}

TEST_F(ActionWorldMenus, AGrantWhileAMissionIsBusyIsDroppedAndLeavesNoRequest) {
  story.mission_busy = true;
  ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
  Tick();
  Tick();
  EXPECT_EQ(scenes.active_count(), 0u);
  EXPECT_EQ(world->requested_menu_id(), 0u);
  EXPECT_EQ(Opened("OpenMenuScreen(PauseMenu,0,lock)"), 0);
  // Another menu than the pause and game menus opens all the same.
  ASSERT_TRUE(world->RequestMenu(kCreationMenuId));
  Tick();
  EXPECT_EQ(Opened("OpenMenuScreen(CreationMenu,0,lock)"), 1);
}

TEST_F(ActionWorldMenus, AnIdOutsideTheTableOpensNothingAndIsWithdrawn) {
  ASSERT_TRUE(world->RequestMenu(0x12345678u));
  Tick();
  EXPECT_EQ(world->menu_state(), 0u);
  Tick();
  EXPECT_EQ(world->requested_menu_id(), 0u) << "released through its release callback";
  EXPECT_EQ(scenes.active_count(), 0u);
  EXPECT_TRUE(world->RequestMenu(kPauseMenuId));
  Tick();
  EXPECT_EQ(Opened("OpenMenuScreen(PauseMenu,0,lock)"), 1);
}

TEST_F(ActionWorldMenus, TheFailureDialogAndTheTutorialWindowLeaveTheInputLockOff) {
  struct Row {
    uint32_t id;
    const char* call;
    bool lock;
  };
  const Row rows[] = {
      {kMissionFailureDialogId, "OpenMenuScreen(MissionFailureDialog,0,free)", false},
      {kTutorialWindowId, "OpenMenuScreen(TutorialWindow,0,free)", false},
      {kGameMenuId, "OpenMenuScreen(GameMenu,0,lock)", true},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(world->RequestMenu(row.id)) << row.call;
    Tick();
    EXPECT_EQ(Opened(row.call), 1);
    EXPECT_EQ(link.menu_input_lock, row.lock) << row.call;
    const int broadcasts = scripts.menu_broadcasts;
    Tick();
    EXPECT_EQ(scripts.menu_broadcasts, broadcasts + 1) << row.call << ": its screens are created, locked or not";
    scripts.CloseMenus();
    Tick();
    Tick();
    EXPECT_EQ(world->requested_menu_id(), 0u) << row.call;
  }
  // The tutorial requests map onto the game, creation and exploration menus.
  EXPECT_FALSE(world->RequestTutorialMenu(99));
  ASSERT_TRUE(world->RequestTutorialMenu(kTutorialMenuRequests[4]));
  EXPECT_EQ(world->requested_menu_id(), kExplorationMenuId);
}

TEST_F(ActionWorldMenus, TheMissionsFailureAndTutorialsOpenTheirMenusFromTheGameplayStep) {
  story.mission_manager = true;
  auto close = [&] {
    Tick();
    Tick();
    scripts.CloseMenus();
    Tick();
    Tick();
    ASSERT_EQ(world->requested_menu_id(), 0u);
  };
  // A failure while a menu is open waits in the missions and is asked for once it closed.
  ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
  story.mission_failure = 1;
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_EQ(story.mission_failure, 1u);
  EXPECT_FALSE(world->failure_dialog_requested());
  close();
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_EQ(world->requested_menu_id(), kMissionFailureDialogId);
  EXPECT_TRUE(world->failure_dialog_requested());
  EXPECT_EQ(story.mission_failure, 0u) << "taken once asked for";
  close();
  EXPECT_EQ(Opened("OpenMenuScreen(MissionFailureDialog,0,free)"), 1);
  EXPECT_FALSE(world->failure_dialog_requested()) << "the open dialog clears it";

  // A tutorial window is asked for under a kind-8 pause; a tutorial menu waits behind it.
  story.tutorial_window = 5;
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_EQ(world->requested_menu_id(), kTutorialWindowId);
  EXPECT_TRUE(world->tutorial_pending());
  story.tutorial_menu = kTutorialMenuRequests[3];
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_EQ(world->requested_menu_id(), kTutorialWindowId);
  story.tutorial_window = 0;  // the window's script takes it
  close();
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_EQ(world->requested_menu_id(), kCreationMenuId);
  story.tutorial_menu = 0;
  close();

  // A failure that returns to the title ends the world with its exit code.
  story.mission_failure = 2;
  world->UpdateGameplay(1.0f / 60.0f);
  EXPECT_TRUE(world->shutdown_requested());
  EXPECT_EQ(ExitCode(), 0x90000000u);
  EXPECT_EQ(story.mission_failure, 0u);
  EXPECT_EQ(world->requested_menu_id(), 0u);
  EXPECT_EQ(story.mission_progress, std::vector<bool>(6, true)) << "nothing blocked the missions";
}

// The return to the title sets the exit code that gives the title after the world; the
// manager's exit code is its user-data slot request (a retire), which the requested slot
// word takes. Either ends the world once the menu has closed, and the outcome is reset.
class ActionWorldMenuOutcome : public ActionWorldMenus, public ::testing::WithParamInterface<bool> {};

TEST_P(ActionWorldMenuOutcome, EndsTheWorldWhenTheMenuCloses) {
  const bool to_title = GetParam();
  ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
  Tick();
  Tick();
  if (to_title) {
    scripts.outcome.return_to_title = true;
  } else {
    scripts.outcome.exit_code = system::kSlotRetire;
  }
  Tick();
  EXPECT_FALSE(world->shutdown_requested()) << "not while the menu is open";
  scripts.CloseMenus();
  Tick();
  EXPECT_TRUE(world->shutdown_requested());
  EXPECT_EQ(ExitCode(), to_title ? system::kExitToTitle : system::kExitNone);
  EXPECT_EQ(RequestedSlot(), to_title ? system::kSlotNone : system::kSlotRetire);
  EXPECT_FALSE(scripts.outcome.return_to_title) << "the outcome is reset";
  EXPECT_EQ(scripts.outcome.exit_code, 0x80000000u);
}

INSTANTIATE_TEST_SUITE_P(TitleOrRetire, ActionWorldMenuOutcome, ::testing::Bool());

TEST_F(ActionWorldMenus, PhotoModeClosesThePauseMenuOpensTheEditorUnderKindNineAndReturns) {
  // The waiting message's text is the engine's system message table's.
  formats::QmsgWriter writer(1u << 1);
  writer.Set(0x12, 1, {u"Please wait."});
  const std::vector<uint8_t> bytes = writer.Build();
  qor::util::MessageManager system_table(1, nullptr);
  ASSERT_TRUE(system_table.AddTable(bytes.data(), bytes.size()));
  link.tables.system = &system_table;
  ASSERT_TRUE(world->RequestMenu(kPauseMenuId));
  Tick();
  Tick();
  scripts.outcome.photo_mode = true;
  scripts.CloseMenus();
  Tick();
  EXPECT_EQ(world->menu_state(), 5u);
  EXPECT_EQ(FadesOf(link.fades, 2, 0.13333333f), 0) << "the screen stays black for the editor";
  Tick();
  EXPECT_EQ(Opened("OpenMenuScreen(PhotoEditMenu,2,lock)"), 1);
  EXPECT_EQ(Opened("FieldInactive"), 1);
  Tick();
  EXPECT_EQ(scenes.newest_active_kind(), 9u);
  EXPECT_TRUE(world->photo_pause_held());
  // The waiting message stays a second even though the photo list needs no loading.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(world->menu_state(), 6u);
  EXPECT_EQ(world->wait_message_state(), 4u);
  EXPECT_EQ(MessageFades(), 1) << "the message's view faded to black";
  clock.now += 1000;
  Tick();
  EXPECT_EQ(world->menu_state(), 7u);
  EXPECT_EQ(world->wait_message_state(), 0u);
  EXPECT_EQ(std::count(link.log.begin(), link.log.end(), "ShowSystemMessage"), 1);
  EXPECT_EQ(link.shown_message, u"Please wait.");
  link.tables.system = nullptr;

  scripts.CloseMenus();
  Tick();
  Tick();
  EXPECT_EQ(world->menu_state(), 8u);
  EXPECT_EQ(Opened("FieldActive"), 1);
  Tick();
  Tick();
  EXPECT_FALSE(world->photo_pause_held());
  EXPECT_EQ(scenes.newest_active_kind(), 8u) << "the menu's pause again";
  EXPECT_EQ(Opened("OpenMenuScreen(PauseMenu,0,lock)"), 2) << "the pause menu opens again";
  scripts.outcome = {};
  scripts.CloseMenus();
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(scenes.active_count(), 0u);
  EXPECT_EQ(world->requested_menu_id(), 0u);
}

// The waiting message fades its view to black unless a fade already covers it; the fade
// out of the message is started in either case.
TEST_F(ActionWorldMenus, TheWaitingMessageKeepsAFadeThatAlreadyCoversTheView) {
  link.covering = true;
  OpenPhotoEditor();
  EXPECT_EQ(MessageFades(), 0) << "the covering fade is kept";
  clock.now += 1000;
  Tick();
  EXPECT_EQ(MessageFades(), 1);
  EXPECT_EQ(world->wait_message_state(), 0u);
}

TEST_F(ActionWorldMenus, TheFieldScreensFollowThePauseWishOnlyOnChange) {
  world->MuteEventChannel();
  Tick();
  Tick();
  EXPECT_EQ(Opened("Pause(FieldDyingCaution,1)"), 1);
  EXPECT_EQ(Opened("Pause(FieldMissionInfo,1)"), 1);
  EXPECT_TRUE(world->field_screens_paused());
}

}  // namespace
}  // namespace app::game::action
