#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_shell/engine.h"
#include "app_shell/engine_scheme.h"
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/layer_for_copyright.h"
#include "app_shell/layer_for_game_root.h"
#include "app_shell/layer_for_title.h"
#include "app_shell/layer_for_title_bootup.h"
#include "app_shell/screen_fades.h"
#include "engine/assets/asset_services.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "world/action/action_world.h"
#include "platform/save_testing.h"
#include "runtime/async/thread.h"
#include "support/scratch_folder.h"

namespace app {
namespace {

// An engine without a device whose views 1 and 3 have fade layers, so that the screens'
// fades run and can be stepped by hand.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.views().resize(4);
    for (zk::EngineView& view : engine_.views())
      for (zk::FadeLayer& layer : view.fades) layer.mesh = &fade_quad_;
  }
  void StepFades(float seconds) {
    for (uint32_t view = 0; view < 4; ++view) engine_.UpdateViewFades(view, seconds);
  }
  const zk::FadeSlot& Overlay() { return engine_.views()[3].fades[1].slots[1]; }

  int fade_quad_ = 0;
  EngineSchemeExtension extension_{kProductTitle, nullptr};
  EngineScheme scheme_{&extension_};
  Engine engine_{&scheme_};
};

using CopyrightTest = ScreenTest;

TEST_F(CopyrightTest, ASkipDuringTheFadeInWaitsForItThenTheNextRowFadesInOverAShortTime) {
  game::LayerForCopyright copyright;
  EXPECT_EQ(engine_.views()[3].fades[1].slots[1].target[0], 0.0f) << "the overlay starts black";
  EXPECT_EQ(engine_.views()[1].fades[0].slots[1].target[0], 1.0f) << "the cover starts white";
  ASSERT_TRUE(copyright.StepSequence(0.1f, false));
  EXPECT_FLOAT_EQ(Overlay().duration, -0.5f) << "row 1 fades in over its own time";
  // A decide input during the fade-in is not taken: the sequence waits for the fade.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(copyright.StepSequence(0.1f, true));
    EXPECT_EQ(copyright.sub_state(), 1u);
    EXPECT_FALSE(copyright.skipping());
    StepFades(0.1f);
  }
  StepFades(0.3f);
  ASSERT_TRUE(copyright.StepSequence(0.1f, false));
  EXPECT_EQ(copyright.sub_state(), 2u);
  // Now a decide skips: the fade-out starts and does not hold the next row back.
  ASSERT_TRUE(copyright.StepSequence(0.1f, true));
  EXPECT_EQ(copyright.sub_state(), 3u);
  EXPECT_GT(Overlay().duration, 0.0f);
  ASSERT_TRUE(copyright.StepSequence(0.1f, false));
  EXPECT_EQ(copyright.row(), 2u);
  ASSERT_TRUE(copyright.StepSequence(0.1f, false));
  EXPECT_FLOAT_EQ(Overlay().duration, -game::LayerForCopyright::kSkipFadeInSeconds);
  StepFades(0.05f);
  ASSERT_TRUE(copyright.StepSequence(0.1f, false));
  EXPECT_FALSE(copyright.skipping()) << "cleared once the new row is on screen";

  // Without input each remaining row shows for its second and the sequence ends.
  int steps = 0;
  while (copyright.StepSequence(1.0f / 60.0f, false) && steps < 2000) {
    StepFades(1.0f / 60.0f);
    ++steps;
  }
  EXPECT_EQ(copyright.row(), 5u);
  EXPECT_GT(steps, 3 * 60) << "rows 2-4 each stay a second";
}

// The screens' fade reset sets the overlay at once unless it is fading without heading
// for its colour: clearing, or covering with the colour a finished fade left there.
TEST_F(ScreenTest, FadeResetKeepsAClearingOrCoveringOverlayAndSetsItOtherwise) {
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  struct Case {
    const char* name;
    float fade_in;    // seconds of a fade to white first; 0: none
    float stepped;    // seconds the fades then run
    float clear;      // seconds of a clear started after that; 0: none
    bool kept;        // the overlay is left as it is
  };
  const Case cases[] = {
      {"idle", 0.0f, 0.0f, 0.0f, false},
      {"fading to white", 1.0f, 0.5f, 0.0f, false},
      {"covered white", 0.5f, 1.0f, 0.0f, true},
      {"clearing", 0.5f, 1.0f, 1.0f, true},
  };
  for (const Case& c : cases) {
    for (zk::EngineView& view : engine_.views())
      for (zk::FadeLayer& layer : view.fades) layer.slots[0] = layer.slots[1] = zk::FadeSlot{};
    if (c.fade_in > 0.0f) engine_.StartFade(3, 1, 1, c.fade_in, white);
    StepFades(c.stepped);
    if (c.clear > 0.0f) {
      engine_.EndFade(3, 1, 1, c.clear);
      StepFades(0.25f);
    }
    const zk::FadeSlot before = Overlay();
    ResetScreenFades(engine_, true, false);
    if (c.kept) {
      EXPECT_EQ(Overlay().duration, before.duration) << c.name;
      EXPECT_EQ(Overlay().progress, before.progress) << c.name;
      EXPECT_EQ(Overlay().target[0], 1.0f) << c.name << ": still white";
    } else {
      EXPECT_EQ(Overlay().target[0], 0.0f) << c.name << ": set black";
      EXPECT_EQ(Overlay().target[3], 1.0f) << c.name;
      EXPECT_EQ(Overlay().progress, 0.0f) << c.name << ": a new fade at once";
    }
    EXPECT_EQ(engine_.views()[1].fades[0].slots[1].target[0], 1.0f) << c.name << ": the cover is white";
  }
}

// The root layer without its start step's services (the user-interface managers need a
// graphics device).
class DevicelessRoot : public system::LayerForGameRoot {
 public:
  void Start() override {}
};

// The root layer's choice of its one child, over an engine without a device.
class RootChoiceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    zk::CreateEngineLayer();
    database_ = std::make_unique<system::Database>(qor::memory::StaticAllocator());
    engine_.set_database(database_.get());
    root_ = new DevicelessRoot();
    root_layer_ = new zk::Layer(root_);
    root_layer_->AddChild(zk::EngineLayer::Get()->game_layer());
    root_layer_->Start();
  }
  void TearDown() override {
    engine_.set_action_world(nullptr);
    root_layer_->Destroy();
    engine_.set_database(nullptr);
    zk::EngineLayer::Get()->ReleaseDiscardedObjects(true);
    zk::DestroyEngineLayer();
  }
  void SetStartRequest(uint32_t request) {
    database_->lock().Enter();
    database_->save_data().requested_slot = request;
    database_->lock().Leave();
  }
  zk::LayerProxy* Child() {
    zk::Layer* child = root_layer_->first_child();
    EXPECT_TRUE(child == nullptr || child->next_sibling() == nullptr) << "one child at most";
    return child != nullptr ? child->proxy() : nullptr;
  }

  std::unique_ptr<system::Database> database_;
  system::LayerForGameRoot* root_ = nullptr;
  zk::Layer* root_layer_ = nullptr;
};

TEST_F(RootChoiceTest, AStartRequestInTheFirstUpdateMakesTheActionWorldDirectly) {
  SetStartRequest(0);
  root_->Update();
  zk::LayerProxy* child = Child();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsA(&system::GameWorld::kTypeTag));
  ASSERT_NE(engine_.action_world(), nullptr);
  EXPECT_EQ(static_cast<zk::LayerProxy*>(engine_.action_world()), child);
  EXPECT_EQ(engine_.current_world(), engine_.action_world());
  EXPECT_NE(engine_.action_world()->layer_at(10), nullptr) << "the world built its layers";
  EXPECT_EQ(engine_.action_world()->services().database, database_.get()) << "the world borrows the engine's services";
  EXPECT_EQ(engine_.action_world()->services().effects, engine_.effect_service());
  // While the child exists nothing changes, whatever is asked for.
  SetStartRequest(0x80000000u);
  root_->Update();
  EXPECT_EQ(Child(), child);
}

TEST_F(RootChoiceTest, NoStartRequestGivesTheCopyrightOnTheFirstBootAndTheTitleLater) {
  struct Case {
    uint32_t boot_state;
    bool user_changed;
    uint32_t request;
    const zk::TypeTag* child;
    uint32_t exit_code = 0x80000000u;
  };
  const Case cases[] = {
      {0, false, 0x80000000u, &game::LayerForCopyright::kTypeTag},
      {4, false, 0x80000000u, &game::LayerForTitle::kTypeTag},
      // A changed user at the title withdraws the start request.
      {4, true, 0, &game::LayerForTitle::kTypeTag},
      // A world that ended with an exit code is followed by the title, whatever slot the
      // requested slot word still names.
      {4, false, 20, &game::LayerForTitle::kTypeTag, 0x80000001u},
      {4, false, 3, &game::LayerForTitle::kTypeTag, 0x90000000u},
  };
  for (const Case& c : cases) {
    engine_.set_boot_state(c.boot_state);
    engine_.set_user_changed(c.user_changed);
    SetStartRequest(c.request);
    database_->lock().Enter();
    database_->save_data().exit_code = c.exit_code;
    database_->lock().Leave();
    root_->Update();
    zk::LayerProxy* child = Child();
    ASSERT_NE(child, nullptr) << c.boot_state;
    EXPECT_TRUE(child->IsA(c.child)) << c.boot_state;
    EXPECT_EQ(engine_.action_world(), nullptr);
    database_->lock().Enter();
    EXPECT_EQ(database_->save_data().exit_code, 0x80000000u) << "taken";
    database_->lock().Leave();
    // Once the child is gone the next update chooses again.
    child->Close();
    zk::EngineLayer::Get()->ReleaseDiscardedObjects(true);
  }
}

TEST_F(RootChoiceTest, TheFinishedCopyrightMakesTheTitleInItsPlace) {
  root_->Update();
  auto* copyright = static_cast<game::LayerForCopyright*>(Child());
  ASSERT_TRUE(copyright->IsA(&game::LayerForCopyright::kTypeTag));
  copyright->layer()->Start();
  EXPECT_TRUE(engine_.notice_suppressed());
  int frames = 0;
  while (root_layer_->first_child() == copyright->layer() && frames++ < 2000) {
    copyright->Update();
    StepFades(1.0f / 30.0f);
    // The frame time comes from "Database::Update".
    Engine::OnGameFrameTime(&engine_, 1.0f / 30.0f);
  }
  zk::LayerProxy* child = Child();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsA(&game::LayerForTitle::kTypeTag));
}

// The title's steps: boot-up, movie, menu; the menu ending with the step at 3 starts the game.
TEST_F(RootChoiceTest, TitleRunsBootupMovieAndMenuThenStartsTheGameInItsPlace) {
  engine_.set_boot_state(4);
  root_->Update();
  auto* title = static_cast<game::LayerForTitle*>(Child());
  ASSERT_TRUE(title->IsA(&game::LayerForTitle::kTypeTag));
  title->layer()->Start();
  const zk::TypeTag* expected[] = {&game::LayerForTitleBootup::kTypeTag, &game::LayerForTitleMovie::kTypeTag,
                                   &game::LayerForTitleMenu::kTypeTag};
  for (const zk::TypeTag* tag : expected) {
    title->Update();
    zk::Layer* child = title->layer()->first_child();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->proxy()->IsA(tag));
    title->Update();
    EXPECT_EQ(title->layer()->first_child(), child) << "one child at a time";
    child->proxy()->Close();
  }
  EXPECT_EQ(title->step(), 3u);
  title->Update();
  EXPECT_TRUE(title->start_game());
  zk::LayerProxy* child = Child();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsA(&system::GameWorld::kTypeTag)) << "the action world follows the title";
  EXPECT_EQ(static_cast<zk::LayerProxy*>(engine_.action_world()), child);
}

using BootupTest = RootChoiceTest;

TEST_F(BootupTest, TheOpeningNoticeSkipsAfterOneSecondOnlyAndEndsAtFive) {
  struct Case {
    float skip_at;  // seconds into the notice; negative: never
    float ends_by;
  };
  for (const Case c : {Case{0.5f, 5.0f}, Case{1.5f, 1.5f}, Case{-1.0f, 5.0f}}) {
    engine_.set_boot_state(0);
    engine_.StepUserState();  // the first frame: a user is present
    game::LayerForTitleBootup bootup;
    ASSERT_EQ(bootup.boot_step(), 0u);
    bootup.Step(0.1f, false);
    EXPECT_EQ(engine_.system_message_record().text[0] != u'\0', true);
    EXPECT_EQ(engine_.system_message_request().requests, 1u);
    bootup.Step(0.1f, false);
    EXPECT_EQ(bootup.sub_state(), 1u) << "waits for the message to be on screen";
    engine_.system_message_request().state = 4;
    bootup.Step(0.1f, false);
    EXPECT_TRUE(engine_.spinner().requested());
    float t = 0.0f;
    while (bootup.sub_state() == 2 && t < 10.0f) {
      t += 0.125f;
      const bool skip = c.skip_at >= 0.0f && t >= c.skip_at && t < c.skip_at + 0.2f;
      bootup.Step(0.125f, skip);
    }
    EXPECT_EQ(t, c.ends_by) << c.skip_at;
    EXPECT_EQ(engine_.boot_state(), 4u);
    EXPECT_FALSE(engine_.spinner().requested());
    StepFades(1.0f);
    bootup.Step(0.1f, false);
    EXPECT_EQ(engine_.system_message_request().requests, 0u) << "hidden";
    EXPECT_EQ(bootup.boot_step(), 1u) << "a user is present: the saved-data check follows";
    engine_.system_message_request() = ScreenRequest{};
  }
}

TEST_F(BootupTest, WithoutSavedDataTheCheckEndsWithoutAnAutomaticSave) {
  engine_.set_boot_state(0);
  engine_.StepUserState();
  game::LayerForTitleBootup bootup;
  bootup.Step(0.1f, false);
  engine_.system_message_request().state = 4;
  for (int i = 0; i < 80 && bootup.boot_step() == 0; ++i) {
    bootup.Step(0.1f, false);
    StepFades(0.1f);
  }
  ASSERT_EQ(bootup.boot_step(), 1u);
  engine_.system_message_request() = ScreenRequest{};
  // No save worker: the load finds nothing.
  for (int i = 0; i < 20 && bootup.boot_step() == 1; ++i) {
    bootup.Step(0.1f, false);
    database_->Update();
    StepFades(0.1f);
  }
  EXPECT_EQ(bootup.boot_step(), 2u);
  EXPECT_EQ(bootup.loads(), 1u);
  EXPECT_EQ(engine_.system_message_request().requests, 0u) << "no saving message was shown";
  database_->lock().Enter();
  EXPECT_EQ(database_->save_data().requested_slot, 0x80000002u) << "no automatic save was asked for";
  database_->lock().Leave();
}

// Damaged saved data: the message (closed by the user), a backup of the file, then a new
// automatic save. A failing save asks; answer 0 goes on without saving, another retries.
class SavedDataTest : public BootupTest {
 protected:
  static constexpr size_t kBlockDataByte = 12;
  void SetUp() override {
    BootupTest::SetUp();
    // Saved data is read through the file system.
    services_.InitAssets(3, 8, 16, VELDRAKE_DISC_DIR);
    ASSERT_TRUE(services_.file_system_ready());
    ASSERT_FALSE(scratch_.path().empty());
    folder_ = scratch_.path() + "/";
    ASSERT_TRUE(database_->save_data().Open(folder_.c_str()));
    // A good file first, then one byte of it damaged.
    SaveNow();
    const std::string file = folder_ + system::kSaveFileName;
    std::vector<uint8_t> bytes = test_support::ScratchFolder::Read(file);
    ASSERT_GT(bytes.size(), 64u);
    bytes[kBlockDataByte] ^= 0x5A;  // inside the header block's data
    damaged_ = bytes;
    ASSERT_TRUE(test_support::ScratchFolder::Write(file, bytes));
  }
  void TearDown() override {
    qor::system::testing::SetSaveHooks(nullptr);
    BootupTest::TearDown();
    database_.reset();  // its save worker goes before the file system
    services_.StopArchives();
    services_.ShutdownAssets();
  }
  void SaveNow() {
    database_->lock().Enter();
    database_->save_data().requested_slot = 0x80000003u;
    database_->lock().Leave();
    database_->RequestAutoSave(false);
    for (int i = 0; i < 5000 && database_->IsBusy(); ++i) {
      database_->Update();
      qor::async::Sleep(1);
    }
  }
  // Steps the boot-up (and the database) until `done` or 30 s.
  template <typename Done>
  void RunUntil(game::LayerForTitleBootup& bootup, Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      bootup.Step(0.1f, false);
      database_->Update();
      StepFades(0.1f);
      qor::async::Sleep(1);
    }
  }
  // Saves fail from here on; the boot-up runs until it asks about the failed save.
  void RunUntilTheSaveQuestion(game::LayerForTitleBootup& bootup) {
    failing_.before_block_write = [](int32_t) { return false; };
    qor::system::testing::SetSaveHooks(&failing_);
    RunUntil(bootup, [&] { return engine_.system_message_record().parameter == 2; });
  }
  zk::AssetServices services_;
  test_support::ScratchFolder scratch_;
  std::string folder_;
  std::vector<uint8_t> damaged_;
  qor::system::testing::SaveHooks failing_;
};

TEST_F(SavedDataTest, DamagedDataIsBackedUpThenSavedAnew) {
  engine_.set_boot_state(4);  // straight to the checks: step 1 by hand
  game::LayerForTitleBootup bootup;
  bootup.set_boot_step_for_test(1);
  RunUntil(bootup, [&] { return bootup.sub_state() == 5; });
  ASSERT_EQ(bootup.sub_state(), 5u);
  EXPECT_EQ(database_->save_data().save_state(), system::kSaveStateDamaged);
  EXPECT_EQ(engine_.system_message_record().parameter, 1u) << "closed by the user";
  EXPECT_EQ(test_support::ScratchFolder::Read(folder_ + game::kSaveBackupName), damaged_);
  RunUntil(bootup, [&] { return bootup.boot_step() != 1; });
  EXPECT_EQ(bootup.boot_step(), 2u);
  EXPECT_EQ(database_->save_data().save_state(), system::kSaveStateNone) << "saved";
  EXPECT_NE(test_support::ScratchFolder::Read(folder_ + system::kSaveFileName), damaged_);
}

TEST_F(SavedDataTest, AFailedSaveAsksAndAnswerZeroGoesOnWithoutSaving) {
  engine_.set_boot_state(4);
  game::LayerForTitleBootup bootup;
  bootup.set_boot_step_for_test(1);
  // The damaged message, then the automatic save, which fails: the question.
  RunUntilTheSaveQuestion(bootup);
  ASSERT_EQ(engine_.system_message_record().parameter, 2u);
  EXPECT_EQ(database_->save_data().save_state(), system::kSaveStateFailed);
  // Answer 1: the save is tried again (and now works).
  engine_.system_message_record().result = 1;
  qor::system::testing::SetSaveHooks(nullptr);
  RunUntil(bootup, [&] { return bootup.boot_step() != 1; });
  EXPECT_EQ(bootup.boot_step(), 2u);
  EXPECT_EQ(database_->save_data().save_state(), system::kSaveStateNone);

  // Failing again, answered 0: no save, the "no saving" bit, and step 3's notice next.
  ASSERT_TRUE(test_support::ScratchFolder::Write(folder_ + system::kSaveFileName, damaged_));
  game::LayerForTitleBootup again;
  again.set_boot_step_for_test(1);
  RunUntilTheSaveQuestion(again);
  engine_.system_message_record().result = 0;
  RunUntil(again, [&] { return again.boot_step() != 1; });
  EXPECT_EQ(again.boot_step(), 3u);
  database_->lock().Enter();
  EXPECT_NE(database_->save_data().state_flags & 0x40000000u, 0u);
  database_->save_data().state_flags |= 0x30000003u;  // game-state bits 0, 1, 28, 29
  database_->lock().Leave();
  // Step 3's notice, closed by the user, resets the user data and the game state: its
  // flag bits go, the "no saving" bit stays.
  again.Step(0.1f, false);
  engine_.system_message_request().state = 4;
  RunUntil(again, [&] { return again.sub_state() == 2; });
  engine_.system_message_request().state = 0;
  RunUntil(again, [&] { return again.boot_step() != 3; });
  EXPECT_EQ(again.boot_step(), 2u);
  database_->lock().Enter();
  EXPECT_EQ(database_->save_data().state_flags & 0x30000003u, 0u);
  EXPECT_NE(database_->save_data().state_flags & 0x40000000u, 0u) << "saving stays off";
  database_->lock().Leave();
}

// A question closed without an answer (the program hid it, or no screen answered) is not
// "continue without saving": the save is tried again.
TEST_F(SavedDataTest, AnUnansweredSaveQuestionTriesTheSaveAgain) {
  engine_.set_boot_state(4);
  game::LayerForTitleBootup bootup;
  bootup.set_boot_step_for_test(1);
  RunUntilTheSaveQuestion(bootup);
  ASSERT_EQ(engine_.system_message_record().parameter, 2u);
  ASSERT_EQ(engine_.system_message_record().result, -1);
  qor::system::testing::SetSaveHooks(nullptr);
  RunUntil(bootup, [&] { return bootup.boot_step() != 1; });
  EXPECT_EQ(bootup.boot_step(), 2u) << "saved on the retry, not step 3's notice";
  EXPECT_EQ(database_->save_data().save_state(), system::kSaveStateNone);
  database_->lock().Enter();
  EXPECT_EQ(database_->save_data().state_flags & 0x40000000u, 0u) << "saving stays on";
  database_->lock().Leave();
}

TEST_F(BootupTest, TheAddonCheckShowsItsMessageForASecondWhileTheListIsRebuilt) {
  engine_.set_boot_state(4);
  game::LayerForTitleBootup bootup;
  ASSERT_EQ(bootup.boot_step(), 2u);
  bootup.Step(0.1f, false);
  EXPECT_EQ(Overlay().target[3], 1.0f) << "covered at once";
  EXPECT_EQ(engine_.system_message_record().kind, 1u);
  EXPECT_EQ(engine_.system_message_record().parameter, 0u) << "hidden by the program";
  bootup.Step(0.1f, false);
  EXPECT_EQ(bootup.sub_state(), 1u) << "waits for the message";
  engine_.system_message_request().state = 4;
  float t = 0.0f;
  while (bootup.boot_step() == 2 && t < 5.0f) {
    bootup.Step(0.1f, false);
    StepFades(0.1f);
    t += 0.1f;
  }
  EXPECT_EQ(bootup.boot_step(), 6u) << "the layer closed itself";
  EXPECT_GE(t, 1.0f);
  EXPECT_LT(t, 2.0f);
  EXPECT_EQ(engine_.system_message_request().requests, 0u);
  database_->addon_lock().Enter();
  EXPECT_EQ(database_->addon_information_list().state(), system::AddonContents::kReady) << "rebuilt";
  database_->addon_lock().Leave();
}

TEST_F(BootupTest, ALaterTitleRunsOnlyTheAddonCheckAndAChangedUserGetsTheTerminalNotice) {
  engine_.set_boot_state(4);
  {
    game::LayerForTitleBootup bootup;
    EXPECT_EQ(bootup.boot_step(), 2u);
  }
  engine_.set_user_changed(true);
  game::LayerForTitleBootup bootup;
  EXPECT_EQ(bootup.boot_step(), 4u);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(ScreenItems, TheSpinnerFadesInStaysASecondAndFadesOut) {
  LoadingSpinner spinner;
  const LoadingSpinner::Layout layout{64.0f, 32.0f, 0.5f, 540.0f};
  spinner.Step(0.1f, layout);
  EXPECT_FALSE(spinner.visible()) << "not requested";
  spinner.set_requested(true);
  spinner.Step(0.1f, layout);
  ASSERT_EQ(spinner.state(), 1u);
  spinner.Step(0.1f, layout);
  EXPECT_NEAR(spinner.alpha(), 0.6f, 1e-5f);
  spinner.Step(0.1f, layout);
  EXPECT_EQ(spinner.state(), 2u);
  EXPECT_EQ(spinner.alpha(), 1.0f);
  EXPECT_FLOAT_EQ(spinner.centre_x(), (32.0f + 20.0f) * 0.5f);
  EXPECT_FLOAT_EQ(spinner.centre_y(), 540.0f - 16.0f * 0.5f);
  // Dropped at once, it still stays for its minimum second.
  spinner.set_requested(false);
  float shown = 0.0f;
  while (spinner.state() == 2 && shown < 5.0f) {
    spinner.Step(0.1f, layout);
    shown += 0.1f;
  }
  EXPECT_NEAR(shown, 1.0f, 0.11f);
  for (int i = 0; i < 2; ++i) spinner.Step(0.1f, layout);
  EXPECT_EQ(spinner.state(), 0u);
  EXPECT_FALSE(spinner.visible());
}

TEST(ScreenItems, NoticeOneSlidesInFromTheRightAndNoticeZeroFades) {
  const Notice::Screen screen{1920.0f, 1080.0f, 1.0f};
  Notice slide;
  slide.Build(1, u"Mounting", 200.0f, 24.0f, screen);
  EXPECT_EQ(slide.state(), 1u);
  slide.Step(1.0f / 60.0f, true, true, screen);
  EXPECT_EQ(slide.timer(), Notice::kNotStarted) << "suppressed: waits";
  slide.Step(1.0f / 12.0f, true, false, screen);
  EXPECT_FLOAT_EQ(slide.background().left, 1920.0f - (-0.125f + 1.0f) * 264.0f);
  EXPECT_FLOAT_EQ(slide.background().right - slide.background().left, 274.0f);
  EXPECT_FLOAT_EQ(slide.background().top, 70.0f);
  slide.Step(1.0f / 12.0f, true, false, screen);
  EXPECT_EQ(slide.state(), 2u);
  EXPECT_FLOAT_EQ(slide.background().left, 1920.0f - 264.0f);
  slide.set_dismiss(true);
  slide.Step(0.1f, true, false, screen);
  EXPECT_EQ(slide.state(), 3u);
  slide.Step(0.2f, true, false, screen);
  EXPECT_EQ(slide.state(), 0u);
  EXPECT_FALSE(slide.visible());

  Notice fade;
  fade.Build(0, u"Notice", 300.0f, 24.0f, screen);
  EXPECT_EQ(fade.state(), 4u);
  fade.Step(1.0f / 12.0f, true, false, screen);
  EXPECT_FLOAT_EQ(fade.alpha(), 0.5f);
  EXPECT_FLOAT_EQ(fade.text_x(), (1920.0f - 300.0f) / 2.0f);
  EXPECT_FLOAT_EQ(fade.text_y(), 540.0f + 320.0f);
  EXPECT_FLOAT_EQ(fade.background().right, 1920.0f);
  fade.Step(0.1f, true, false, screen);
  EXPECT_EQ(fade.state(), 5u);
  fade.Step(0.1f, false, false, screen);  // the request is gone
  EXPECT_EQ(fade.state(), 6u);
}

}  // namespace
}  // namespace app
