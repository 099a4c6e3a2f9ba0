// Wait modes of a yielded event script and the script pause.
#include <gtest/gtest.h>

#include "support/fake_story_services.h"

#include <functional>

#include "event_fixture.h"
#include "host/os/testing.h"
#include "game_data/database.h"
#include "script/event/event_control_api.h"
#include "script/ui/ui_manager.h"
#include "support/bare_action_world.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/game_world/world_notifications.h"
#include "world/game_world/game_scene_manager.h"

namespace {

using app::system::script::CutSceneLink;
using app::system::script::kScriptWaitingForEvent;
using app::system::script::kScriptWaitPauseGranted;
using app::system::script::Script;
using app::system::script::ScriptValue;
using script_test::EventScriptFixture;
using Fakes = app::system::testing::FakeScriptEngineLink;

constexpr uint32_t kWaiter = 0x40;
constexpr uint32_t kRemote = 0x41;

// Installed as the story services for the test's lifetime.
class FakeStory : public app::game::action::testing::FakeStoryServicesOn<app::system::ScriptStoryServices> {
 public:
  bool IsMissionEntryPending() override { return pending; }
  bool IsMissionWaiting() override { return waiting; }
  bool IsTalking(uint32_t id) override { return talking && id == 3; }
  bool IsTalkActive(uint32_t id) override { return active && id == 3; }
  void LoadMessageTable(uint32_t) override {}
  void UnloadMessageTable(uint32_t) override {}
  bool pending = false, waiting = false, talking = false, active = false;
};

class FakePlayer : public CutSceneLink {
 public:
  void Reset() override { log.push_back("Reset"); }
  bool IsStarted() override { return true; }
  void LoadCutSceneScript(uint32_t, uint32_t) override { log.push_back("Load"); }
  void RunCutSceneScript(uint32_t, uint32_t) override {}
  void UnloadCutSceneScript(uint32_t) override { log.push_back("Unload"); }
  bool IsCutSceneScriptFinished(uint32_t) override { return finished; }
  bool IsCutSceneScriptLoaded(uint32_t id) override { return loaded || id == 0; }
  bool finished = true, loaded = true;
  std::vector<std::string> log;
};

class NoTargets : public app::system::ScenePauseTargets {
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

class ScriptWaitsTest : public EventScriptFixture {
 public:
  ScriptSystem* system() { return system_.get(); }

 protected:
  void BeginWaits() {
    // Waits with the mode and parameter of system variables 1 and 2, then traces 100.
    AddSource(kWaiter, R"(
      int main() { CYieldSetWaitMode(CSystemVariableGet(1)); CYieldSetWaitParam(CSystemVariableGet(2)); yield();
                   trace(100); return 0; })");
    // Parks; each wake-up (Awake from the test) waits for its mode, then traces local 1.
    AddSource(kRemote, R"(
      int main() { for (int i = 0; i < 1000; i++) { CYieldSetWaitMode(12); yield(); trace(CVariableGet(1)); }
                   return 0; })");
    Begin();
  }
  Script* Waiter(int32_t mode, int32_t parameter) {
    system_->ClearSystemVariable(1);
    system_->ClearSystemVariable(2);
    system_->SetOrLoadSystemVariable(1, ScriptValue::Integer(mode));
    system_->SetOrLoadSystemVariable(2, ScriptValue::Integer(parameter));
    return Add(kWaiter);
  }
  Script* Remote(int32_t tag) {
    Script* s = Add(kRemote);
    s->variables().SetOrLoad(1, ScriptValue::Integer(tag));
    Pass();
    EXPECT_EQ(s->state(), kScriptWaitingForEvent);
    return s;
  }
  bool Traced(int value) {
    const std::vector<int> t = TraceNow();
    return std::find(t.begin(), t.end(), value) != t.end();
  }
  // Passes until the waiter has traced 100; 0 when it has not after `limit` passes.
  int PassesUntilResumed(int limit = 40) {
    for (int pass = 1; pass <= limit; ++pass) {
      Pass();
      if (Traced(100)) return pass;
    }
    return 0;
  }

  FakeStory story_;
  FakePlayer player_;
  NoTargets targets_;
  app::system::GameSceneManager scenes_{&targets_};
};

struct WaitCase {
  const char* name;
  int32_t mode;
  int32_t parameter;
  // Called with true before the first pass and with false before the fourth; null = no condition.
  std::function<void(ScriptWaitsTest&, Fakes&, FakeStory&, FakePlayer&, Script*, bool)> hold;
  int resumed_in_pass;  // 0 = never
};

TEST_F(ScriptWaitsTest, EveryWaitModeResumesWhenItsConditionHolds) {
  BeginWaits();
  const auto fade = [](uint32_t view, int32_t layer, int32_t slot) {
    return [=](ScriptWaitsTest&, Fakes& e, FakeStory&, FakePlayer&, Script*, bool on) {
      if (on) e.to_colour.insert(Fakes::Key(view, layer, slot));
      else e.to_colour.clear();
    };
  };
  const WaitCase cases[] = {
      {"0 next pass", 0, 0, nullptr, 2},
      {"11 next pass", 11, 0, nullptr, 2},
      {"20 next pass", 20, 0, nullptr, 2},
      {"18 at once", 18, 0, nullptr, 1},
      {"2 without a world", 2, 0, nullptr, 1},
      {"10 without a world", 10, 0, nullptr, 1},
      {"17 without a movie", 17, 0, nullptr, 1},
      {"19 without a world", 19, 0, nullptr, 1},
      {"22 23 26 without a world", 22, 0, nullptr, 1},
      {"3 with 0", 3, 0, nullptr, 1},
      {"6 waits one pass", 6, 0, nullptr, 2},
      {"21 counts 30 tests", 21, 0, nullptr, 32},
      {"27 never", 27, 0, nullptr, 0},
      {"-1 never", -1, 0, nullptr, 0},
      {"4 cut scene finished", 4, 0,
       [](ScriptWaitsTest& t, Fakes&, FakeStory&, FakePlayer& p, Script*, bool on) {
         t.system()->SetCutScenePlayer(&p);
         p.finished = !on;
       },
       4},
      {"5 cut scene loaded", 5, 0,
       [](ScriptWaitsTest& t, Fakes&, FakeStory&, FakePlayer& p, Script* s, bool on) {
         t.system()->SetCutScenePlayer(&p);
         if (on) s->LoadCutScene(9);
         p.loaded = !on;
       },
       4},
      {"1 waits for the cut scene's module", 1, 0,
       [](ScriptWaitsTest& t, Fakes&, FakeStory&, FakePlayer& p, Script* s, bool on) {
         t.system()->SetCutScenePlayer(&p);
         if (on) s->LoadCutScene(9);
         p.loaded = !on;
       },
       4},
      {"6 mission entry pending", 6, 0,
       [](ScriptWaitsTest&, Fakes&, FakeStory& st, FakePlayer&, Script*, bool on) { st.pending = on; }, 4},
      {"7 talk running", 7, 3,
       [](ScriptWaitsTest&, Fakes&, FakeStory& st, FakePlayer&, Script*, bool on) { st.talking = on; }, 5},
      {"8 talk running and not active", 8, 3,
       [](ScriptWaitsTest&, Fakes&, FakeStory& st, FakePlayer&, Script*, bool on) {
         st.talking = true;
         st.active = !on;
       },
       5},
      {"24 mission waiting", 24, 0,
       [](ScriptWaitsTest&, Fakes&, FakeStory& st, FakePlayer&, Script*, bool on) { st.waiting = on; }, 4},
      {"9 script fade", 9, 0, fade(2, 0, 1), 4},
      {"16 closing fade", 16, 0, fade(1, 1, 1), 4},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    system_ = std::make_unique<ScriptSystem>(scripts_.get());
    story_.pending = story_.waiting = story_.talking = story_.active = false;
    player_.finished = player_.loaded = true;
    engine_.to_colour.clear();
    ASSERT_TRUE(Settle());
    ClearTrace();
    Script* s = Waiter(c.mode, c.parameter);
    if (c.hold) {
      c.hold(*this, engine_, story_, player_, s, true);
      Pass(3);
      EXPECT_FALSE(Traced(100));
      c.hold(*this, engine_, story_, player_, s, false);
      const int more = PassesUntilResumed();
      EXPECT_EQ(more == 0 ? 0 : more + 3, c.resumed_in_pass);
    } else {
      EXPECT_EQ(PassesUntilResumed(), c.resumed_in_pass);
    }
    system_.reset();
  }
}

// An action world that has no stage holds wait 19 (26 reads its camera target table, which
// it has none of yet); without it the wait ends.
TEST_F(ScriptWaitsTest, TheStageWaitHoldsWhileTheActionWorldHasNoStage) {
  BeginWaits();
  app::game::action::ActionWorld world(app::game::action::ActionWorldServices{}, 0);
  for (const int32_t mode : {19, 26}) {
    SCOPED_TRACE(mode);
    system_ = std::make_unique<ScriptSystem>(scripts_.get());
    ASSERT_TRUE(Settle());
    ClearTrace();
    engine_.world = &world;
    Waiter(mode, 0);
    Pass(3);
    EXPECT_EQ(Traced(100), mode == 26);
    engine_.world = nullptr;
    if (mode != 26) {
      EXPECT_EQ(PassesUntilResumed(), 1);
    }
    system_.reset();
  }
}

// Wait 23 holds while the world's enemy manager is busy (an annihilation until a tick
// finds nothing left to do). Wait 10 reads the world's step state: met while no fast
// travel is under way, before Start and once the end sequence has begun alike, and held
// while one is.
TEST_F(ScriptWaitsTest, TheEnemyAndStepWaitsFollowTheActionWorld) {
  BeginWaits();
  test_support::BareActionWorld world{app::game::action::ActionWorldServices{}};
  app::system::LayerStepKey key = app::game::action::kStepAttachStage;
  world->GetNextStep(key, 3);
  app::game::action::EnemyManager* enemies = world->enemies();
  ASSERT_NE(enemies, nullptr);
  engine_.world = world.get();
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  enemies->Annihilate(origin, 1.0f, 1.0f);
  ASSERT_TRUE(Settle());
  ClearTrace();
  Waiter(23, 0);
  Pass(3);
  EXPECT_FALSE(Traced(100)) << "the enemy manager is busy";
  enemies->Update(1.0f / 60.0f);
  EXPECT_EQ(PassesUntilResumed(), 1);

  const auto wait_step = [&](const char* what, int resumed_in_pass) {
    SCOPED_TRACE(what);
    system_ = std::make_unique<ScriptSystem>(scripts_.get());
    ASSERT_TRUE(Settle());
    ClearTrace();
    Waiter(10, 0);
    EXPECT_EQ(PassesUntilResumed(4), resumed_in_pass);
  };
  wait_step("not started", 1);
  world->Start();
  world->RequestShutdown();
  world->Update();
  ASSERT_TRUE(world->stopping());
  wait_step("the end sequence has begun", 1);
  world->RequestFastTravel(0, origin, 0.0f, true);
  ASSERT_NE(world->fast_travel_state(), 14u);
  wait_step("a fast travel is under way", 0);
  system_.reset();
  engine_.world = nullptr;
}

// Wait 19's settings half: a changed settings record holds the wait until the Database's
// next update has taken its word over.
TEST_F(ScriptWaitsTest, TheStageWaitHoldsUntilTheDatabaseTookOverTheSettingsWord) {
  BeginWaits();
  app::system::Database db(qor::memory::StaticAllocator());
  app::system::UIManager::SetDatabase(&db);
  db.RaiseSettingsWord();
  Waiter(19, 0);
  Pass(3);
  EXPECT_FALSE(Traced(100));
  db.Update();
  Pass();
  EXPECT_TRUE(Traced(100));
  app::system::UIManager::SetDatabase(nullptr);
}

TEST_F(ScriptWaitsTest, TimeWaitsCountFromTheFirstTestOrFromStartTimeCount) {
  BeginWaits();
  host::os::testing::ScopedManualClock clock;
  host::os::testing::AdvanceClockMs(1000);
  Waiter(3, 100);
  Pass(2);
  host::os::testing::AdvanceClockMs(99);
  Pass();
  EXPECT_FALSE(Traced(100));
  host::os::testing::AdvanceClockMs(1);
  Pass();
  EXPECT_TRUE(Traced(100));

  // A count started earlier is what the wait measures from.
  ClearTrace();
  Script* s = Remote(7);
  app::system::script::SetCurrentScript(s);
  app::system::script_api::CStartTimeCount();
  app::system::script::SetCurrentScript(nullptr);
  host::os::testing::AdvanceClockMs(60);
  s->Awake(3, 50);
  Pass();
  EXPECT_TRUE(Traced(7));
}

TEST_F(ScriptWaitsTest, TheScreenWaitOpensTheLoadedScreensAndTidiesUpWhenTheyClose) {
  BeginWaits();
  engine_.screens_ready = false;
  engine_.pause_byte = 1;
  Waiter(25, 0);
  Pass(2);
  EXPECT_TRUE(engine_.log.empty());
  engine_.screens_ready = true;
  engine_.screen_open = true;
  Pass(3);
  EXPECT_EQ(engine_.log, (std::vector<std::string>{"EffectsPaused", "CreateLoadedScreens", "ShowCursor(2)"}));
  EXPECT_FALSE(Traced(100));
  engine_.screen_open = false;
  Pass();
  EXPECT_TRUE(Traced(100));
  EXPECT_EQ(engine_.log.back(), "ResetScreenRequest");
  EXPECT_EQ(engine_.pause_byte, 0);
}

TEST_F(ScriptWaitsTest, TheClosingMovieFadeTakesHalfASecondAfterASkip) {
  BeginWaits();
  system_->AllowSkip();
  system_->set_skip_window(true);
  const uint32_t words[3] = {2, 0, 0};
  system_->OnNotification({app::kWorldNotifyCutScene, words});
  ASSERT_TRUE(system_->IsSkipRequested());
  Waiter(16, 0);
  Pass();
  ASSERT_FALSE(engine_.fades.empty());
  EXPECT_EQ(engine_.fades.back(), (Fakes::Fade{"StartFade", 1, 1, 1, 0.5f, 1.0f}));
  EXPECT_FALSE(system_->IsSkipRequested());
  EXPECT_FALSE(system_->skip_window());
}

TEST_F(ScriptWaitsTest, TwoScriptsAskingForThePauseTakeItInTurn) {
  BeginWaits();
  system_->SetGameSceneManager(&scenes_);
  Script* a = Remote(1);
  Script* b = Remote(2);
  a->Awake(14, 4);
  Pass();
  scenes_.Update(1.0f);
  Pass();
  EXPECT_TRUE(Traced(1));
  EXPECT_EQ(system_->pause_owner(), a);

  b->Awake(14, 5);
  Pass();
  scenes_.Update(1.0f);  // granted: kind 5 stacks on kind 4
  Pass(2);
  EXPECT_EQ(b->state(), kScriptWaitPauseGranted);
  EXPECT_NE(b->flags() & Script::kPauseGranted, 0u);
  EXPECT_FALSE(Traced(2));

  a->Awake(15, 0);
  Pass();
  scenes_.Update(1.0f);  // the release completes
  Pass();  // b is stepped before a clears the owner
  EXPECT_FALSE(Traced(2));
  Pass();
  EXPECT_TRUE(Traced(2));
  EXPECT_EQ(system_->pause_owner(), b);
  EXPECT_EQ(scenes_.active_count(), 1u);
  EXPECT_EQ(scenes_.newest_active_kind(), 5u);
}

TEST_F(ScriptWaitsTest, ModeFourteenWithZeroGivesBackTheHeldPauseAndTakesTheFreeOwnerSlot) {
  BeginWaits();
  system_->SetGameSceneManager(&scenes_);
  Script* a = Remote(1);
  a->Awake(14, 4);
  Pass();
  scenes_.Update(1.0f);
  Pass();
  ASSERT_EQ(system_->pause_owner(), a);
  ClearTrace();
  a->Awake(14, 0);
  Pass();
  EXPECT_TRUE(Traced(1));
  EXPECT_EQ(system_->pause_owner(), a);
  scenes_.Update(1.0f);
  EXPECT_EQ(scenes_.active_count(), 0u);
  EXPECT_EQ(scenes_.pending_count(), 0u);
}

TEST_F(ScriptWaitsTest, ADeliveredPauseIsGivenBackByTheReceiverUnderTheDeliveredId) {
  BeginWaits();
  system_->SetGameSceneManager(&scenes_);
  Script* a = Remote(1);
  Script* b = Remote(2);
  a->Awake(14, 4);
  Pass();
  scenes_.Update(1.0f);
  Pass();
  ASSERT_EQ(system_->pause_owner(), a);

  system_->DeliverPause(a, 0x77);
  EXPECT_EQ(a->hand_over(), Script::kPauseOffered);
  system_->ReceivePause(b, 0x78);  // another kind: no hand-over
  EXPECT_EQ(b->stored_pause_id(), 0u);
  system_->ReceivePause(b, 0x77);  // still offered? the wrong kind cleared nothing
  EXPECT_EQ(a->hand_over(), Script::kPauseTakenOver);
  EXPECT_NE(b->stored_pause_id(), 0u);

  ClearTrace();
  a->Awake(15, 0);  // taken over: neither releases nor owns it afterwards
  Pass();
  EXPECT_TRUE(Traced(1));
  EXPECT_EQ(system_->pause_owner(), nullptr);
  EXPECT_EQ(scenes_.active_count(), 1u);

  b->Awake(15, 0);
  Pass();
  EXPECT_EQ(system_->pause_owner(), b);
  scenes_.Update(1.0f);
  EXPECT_EQ(scenes_.active_count(), 0u);
  Pass();
  EXPECT_TRUE(Traced(2));
  EXPECT_EQ(system_->pause_owner(), nullptr);
}

TEST_F(ScriptWaitsTest, AnOfferNobodyTookIsTakenBackAndReleasedByItsOwner) {
  BeginWaits();
  system_->SetGameSceneManager(&scenes_);
  Script* a = Remote(1);
  a->Awake(14, 4);
  Pass();
  scenes_.Update(1.0f);
  Pass();
  system_->DeliverPause(a, 0x77);
  ClearTrace();
  a->Awake(15, 0);
  Pass();
  EXPECT_EQ(a->hand_over(), Script::kOwnPause);
  scenes_.Update(1.0f);
  EXPECT_EQ(scenes_.active_count(), 0u);
  Pass();
  EXPECT_TRUE(Traced(1));
  EXPECT_EQ(system_->pause_owner(), nullptr);
}

TEST_F(ScriptWaitsTest, ADeletedScriptGivesBackItsPauseAndUnloadsItsCutScene) {
  BeginWaits();
  system_->SetGameSceneManager(&scenes_);
  system_->SetCutScenePlayer(&player_);
  Script* a = Remote(1);
  a->Awake(14, 4);
  Pass();
  scenes_.Update(1.0f);
  Pass();
  ASSERT_EQ(system_->pause_owner(), a);
  a->LoadCutScene(5);
  system_->DeleteScript(a);
  EXPECT_EQ(system_->pause_owner(), nullptr);
  scenes_.Update(1.0f);
  EXPECT_EQ(scenes_.active_count(), 0u);
  EXPECT_EQ(player_.log, (std::vector<std::string>{"Load", "Reset", "Unload"}));
}

TEST_F(ScriptWaitsTest, TheSkipWindowClosesAfterThreeSecondsOfFrames) {
  BeginWaits();
  engine_.frame = 1.0f;
  system_->AllowSkip();
  system_->set_skip_window(true);
  Pass(2);
  EXPECT_TRUE(system_->skip_window());
  Pass();
  EXPECT_FALSE(system_->skip_window());
  system_->set_skip_window(true);
  system_->ResetSkipState();  // movie no longer active: the timer stops
  Pass(4);
  EXPECT_TRUE(system_->skip_window());
}

}  // namespace
