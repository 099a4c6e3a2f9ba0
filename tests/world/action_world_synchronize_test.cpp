// The running world's synchronize step over a small Database: the player's death with and
// without a retry, the fall's revive, the field state bits and the add-on message that ends
// a scenario without its add-ons.
#include "support/bare_action_world.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "characters/character_status.h"
#include "characters/playable_character.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "formats/qmsg_writer.h"
#include "game_data/param_disc.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "support/fake_engine_link.h"
#include "support/fake_story_services.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"

namespace app::game::action {
namespace {

// The missions' answer to the Database's retry question.
class RetryAnswer : public system::WorldQueryHooks {
 public:
  bool IsFieldMenuOpen() override { return retry; }
  bool IsInRetirableMission() override { return retry; }
  void OnEnemyDefeated(uint32_t, uint32_t) override {}
  bool retry = false;
};

class WorldSynchronize : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    zk::CreateTickManager();
    WriteResidentTables();
    WriteTable("game_flag",
               "record hash:flag_first_start\nrecord hash:flag_first_engagement\nrecord hash:indexed_flags\nu32 0\n");
    StartDatabase();
    ASSERT_TRUE(FrameUntil([&] { return db_->loaded(); }));
    // Not a first start: the exit code stays none.
    db_->SetGameFlag(qor::util::NameHashConst("flag_first_start"));
    db_->SetWorldQueryHooks(&answer);
    ActionWorldServices services;
    services.database = db_.get();
    world = new ActionWorld(services, 0);
    world->CreateUnder(nullptr);
    ASSERT_TRUE(FrameUntil([&] {
      world->StepSystem(kTick);
      return world->IsReady();
    }));
    world->Start();
    ASSERT_TRUE(world->running());
    ASSERT_NE(world->playable(), nullptr);
    ASSERT_NE(world->playable()->character_status(), nullptr);
    // A player without character data: it is given its hit points here.
    world->playable()->character_status()->hit_points.max = 100;
    world->playable()->character_status()->hit_points.current = 100;
    ASSERT_EQ(ExitCode(), 0x80000000u);
  }
  void TearDown() override {
    if (world != nullptr) {
      if (!world->shutdown_requested()) world->RequestShutdown();
      world->Update();
      for (int tick = 0; tick < 10 && !world->finished(); ++tick) world->StepSystem(kTick);
      test_support::DestroyActionWorld(world);
    }
    if (db_ != nullptr) db_->SetWorldQueryHooks(nullptr);
    ParamDiscTest::TearDown();
    zk::DeleteTickManager();
  }
  void Sync() { world->synchronize_ticker()->Tick(kTick); }
  void Kill() { world->playable()->character_status()->hit_points.current = 0; }
  uint32_t ExitCode() {
    qor::async::ScopedCriticalSection hold(db_->lock());
    return db_->save_data().exit_code;
  }
  uint32_t FieldState() {
    qor::async::ScopedCriticalSection hold(db_->lock());
    return db_->save_data().menu_block;
  }
  int Logged(const std::string& call) const { return static_cast<int>(std::count(link.log.begin(), link.log.end(), call)); }

  static constexpr zk::TickArgument kTick{~uint64_t{0}, 1.0f / 60, 2};
  system::testing::FakeEngineLink link;
  testing::FakeStoryServices story;
  RetryAnswer answer;
  ActionWorld* world = nullptr;
};

// Dead, the player blocks everything; once its death has played out the missions' answer
// decides: no retry returns to the title, a retry asks for the failure dialog once.
class WorldDeath : public WorldSynchronize, public ::testing::WithParamInterface<bool> {};

TEST_P(WorldDeath, ADeadPlayerReturnsToTheTitleOrGetsTheFailureDialogOnce) {
  const bool retry = GetParam();
  answer.retry = retry;
  Kill();
  world->SetMenuRequest(true);  // a pause asked for: the death comes first
  Sync();
  EXPECT_EQ(world->block_code(), kBlockPlayerDead);
  EXPECT_EQ(world->requested_menu_id(), 0u) << "no menu for a dead player";
  EXPECT_FALSE(world->shutdown_requested()) << "the death has not played out";
  world->SetMenuRequest(false);

  // The death has played out once the player's lying has set its reaction-timeout flag.
  world->playable()->reaction_timeout = 1;
  ::testing::internal::CaptureStdout();
  Sync();
  EXPECT_EQ(world->block_code(), kBlockPlayerDead);
  EXPECT_EQ(world->shutdown_requested(), !retry);
  EXPECT_EQ(ExitCode(), retry ? 0x80000000u : 0x80000001u);
  EXPECT_EQ(world->failure_dialog_requested(), retry);
  EXPECT_EQ(world->requested_menu_id(), retry ? kMissionFailureDialogId : 0u);
  Sync();
  EXPECT_EQ(world->block_code(), retry ? kBlockMenuRequest : kBlockPlayerDead) << "the dialog is outstanding";
  EXPECT_EQ(world->shutdown_requested(), !retry);
  Sync();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string line = retry ? "veldrake: hero defeated (mission failure)\n" : "veldrake: hero defeated (back to the title)\n";
  EXPECT_EQ(printed, line) << "one line for the death, however many ticks follow it";
}

INSTANTIATE_TEST_SUITE_P(RetryOffered, WorldDeath, ::testing::Bool());

TEST_F(WorldSynchronize, AFallStartsTheReviveOnceAndTheTravelBlocksAfterwards) {
  Sync();
  EXPECT_EQ(world->block_code(), kBlockNone);
  world->playable()->SetStateBits(actor::PlayableCharacter::kStateFell, true);
  Sync();
  EXPECT_EQ(world->block_code(), kBlockPlayerFell);
  EXPECT_EQ(world->fast_travel_state(), 0u) << "the revive started";
  Sync();
  EXPECT_EQ(world->block_code(), kBlockFastTravel);
}

// The field state bits follow the player every tick, also while a travel blocks, and leave
// the word's other bits alone; the in-mission bit is a living player's during a busy mission.
TEST_F(WorldSynchronize, TheFieldStateFollowsDeathAndTheMissionsEveryTick) {
  {
    qor::async::ScopedCriticalSection hold(db_->lock());
    db_->save_data().menu_block = 0x10000u | ActionWorld::kFieldEngaged;
  }
  struct Case {
    bool dead, busy, travelling;
    uint32_t bits;
    uint8_t in_mission;
    int32_t max = 100;
  } cases[] = {
      {false, false, false, 0, 0},
      {false, true, false, ActionWorld::kFieldMissionBusy, 1},
      {true, true, false, ActionWorld::kFieldPlayerDead | ActionWorld::kFieldMissionBusy, 0},
      {true, false, false, 0, 0, 0},  // never given hit points: not dead by them
      {false, false, false, 0, 0},
      {true, false, true, ActionWorld::kFieldPlayerDead, 0},  // the travel blocks from here on
  };
  actor::PlayableCharacterStatus* status = world->playable()->playable_status();
  ASSERT_NE(status, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dead << c.busy << c.travelling);
    status->hit_points.max = c.max;
    status->hit_points.current = c.dead ? 0 : 100;
    story.mission_busy = c.busy;
    if (c.travelling) {
      const float position[3] = {10.0f, 0.0f, 10.0f};
      world->RequestFastTravel(1, position, 0.0f, true);
    }
    Sync();
    EXPECT_EQ(FieldState(), 0x10000u | c.bits);
    EXPECT_EQ(status->in_mission, c.in_mission);
    if (c.travelling) {
      EXPECT_EQ(world->block_code(), kBlockFastTravel);
    }
  }
  EXPECT_FALSE(db_->IsGameFlagSet(ActionWorld::kFirstEngagementFlag)) << "no group engaged the player";
}

// A scenario without its add-ons: the message, its answer, the fade and the end, with
// nothing else handled meanwhile.
TEST_F(WorldSynchronize, TheAddonMessageRunsAloneAndEndsTheWorld) {
  // The message's text is the engine's system message table's required-content text.
  formats::QmsgWriter writer(1u << 1);
  writer.Set(0x13, 1, {u"Content is missing."});
  const std::vector<uint8_t> bytes = writer.Build();
  qor::util::MessageManager system_table(1, nullptr);
  ASSERT_TRUE(system_table.AddTable(bytes.data(), bytes.size()));
  link.tables.system = &system_table;
  world->set_dialog_state(1);
  Kill();
  world->playable()->reaction_timeout = 1;
  world->SetMenuRequest(true);
  link.message_shown = false;
  link.message_answered = false;
  link.fading = true;
  const size_t fades_before = link.started_fades.size();
  Sync();
  EXPECT_EQ(Logged("ShowSystemMessage"), 1);
  EXPECT_EQ(link.shown_message, u"Content is missing.");
  EXPECT_EQ(world->dialog_state(), 2u) << "until the message shows";
  link.message_shown = true;
  Sync();
  EXPECT_EQ(world->dialog_state(), 3u) << "until it is answered";
  EXPECT_EQ(link.started_fades.size(), fades_before);
  link.message_answered = true;
  Sync();
  EXPECT_EQ(world->dialog_state(), 4u);
  ASSERT_EQ(link.started_fades.size(), fades_before + 1);
  EXPECT_EQ(link.started_fades.back().view, 3u);
  EXPECT_EQ(link.started_fades.back().layer, 1);
  EXPECT_EQ(link.started_fades.back().slot, 1);
  EXPECT_FLOAT_EQ(link.started_fades.back().duration, 0.26666667f);
  EXPECT_FALSE(world->shutdown_requested()) << "while the fade runs";
  link.fading = false;
  Sync();
  EXPECT_EQ(world->dialog_state(), 5u);
  EXPECT_TRUE(world->shutdown_requested());
  EXPECT_EQ(Logged("HideSystemMessage"), 1);
  Sync();
  EXPECT_EQ(Logged("ShowSystemMessage"), 1) << "shown once";
  EXPECT_EQ(world->block_code(), kBlockNone) << "the dead player was never looked at";
  EXPECT_EQ(world->requested_menu_id(), 0u);
  EXPECT_EQ(ExitCode(), 0x80000000u);
  link.tables.system = nullptr;
  EXPECT_EQ(FieldState() & ActionWorld::kFieldPlayerDead, 0u);
}

}  // namespace
}  // namespace app::game::action
