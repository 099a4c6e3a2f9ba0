// The story's adapters over a real action world, as the running game installs them: the
// missions' world (route ends, progress restriction), the talks' world (the talk's
// effects) and the world's save of the game clear with the story's save step.
#include <gtest/gtest.h>

#include <memory>

#include "characters/character.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "effects_sound/effect_service_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "story/story_managers.h"
#include "story/talk/talk_manager.h"
#include "story/talk_world_adapter.h"
#include "world/action/action_world.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace story_test {
namespace {

using app::game::action::ActionWorld;
using app::game::action::ActionWorldServices;
using app::game::action::StoryManagers;

constexpr uint32_t kScenario = 0x20;

// An action world with a Database, brought through the steps that make its character
// and game managers, with the story managers installed as its story services.
class StoryWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::EntitySystem::SetInstance(&entities_);
    zk::CreateTickManager();
    managers_.Install();
    ActionWorldServices services;
    services.database = &database_;
    services.sound = &sound_;
    world_ = std::make_unique<ActionWorld>(services, kScenario);
    app::system::LayerStepKey key = app::game::action::kStepAttachStage;
    world_->GetNextStep(key, 3);  // the character managers
    world_->GetNextStep(key, 3);  // the game managers
    ASSERT_NE(world_->control(), nullptr);
    ASSERT_NE(managers_.mission_manager(), nullptr);
    ASSERT_NE(managers_.mission_world(), nullptr);
  }
  void TearDown() override {
    world_.reset();
    character_.reset();
    managers_.Uninstall();
    zk::DeleteTickManager();
    core::EntitySystem::SetInstance(nullptr);
  }

  core::EntitySystem entities_{nullptr};
  app::system::Database database_{qor::memory::StaticAllocator()};
  app::system::GameSoundController sound_{nullptr, nullptr};
  StoryManagers managers_{nullptr};
  std::unique_ptr<ActionWorld> world_;
  std::unique_ptr<app::actor::Character> character_;
};

// The story's save step writes the current mission's code (0 here) into the saved-mission
// word; the game clear's epilogue mission is written after it and is what the save keeps.
TEST_F(StoryWorldTest, TheGameClearSavesTheEpiloguesMission) {
  world_->ClearGame();
  {
    qor::async::ScopedCriticalSection hold(database_.lock());
    const app::system::UserDataForGeneralPurpose& general = database_.save_data().slot_data().general;
    EXPECT_EQ(general.saved_mission, 0xD8C30BE7u);
    EXPECT_EQ(general.retire_stage, 0xA7FF8368u);
  }
  EXPECT_EQ(world_->save_requests(), 1u);
  EXPECT_TRUE(world_->shutdown_requested());
  // An ordinary save still records the current mission.
  world_->SaveGame(true, false, false);
  qor::async::ScopedCriticalSection hold(database_.lock());
  EXPECT_EQ(database_.save_data().slot_data().general.saved_mission, 0u);
}

// Any NPC controller of the world's control manager that reached its route's end answers
// the missions' route-end query.
TEST_F(StoryWorldTest, TheMissionsSeeAnNpcControllersRouteEnd) {
  app::game::action::MissionWorld* missions = managers_.mission_world();
  EXPECT_FALSE(missions->IsNpcRouteEnded()) << "no controller";
  character_ = std::make_unique<app::actor::Character>("npc", 0);
  app::game::action::CharacterControlManager* control = world_->control();
  app::game::action::NonPlayableCharacterController* controller =
      control->CreateController(nullptr, character_.get(), app::game::action::ControllerCreation{0, 0, app::game::action::kControllerEnemy, 0});
  ASSERT_NE(controller, nullptr);
  control->UpdateBehavior(1.0f / 60.0f);
  ASSERT_EQ(control->controller_count(), 1u);
  EXPECT_FALSE(missions->IsNpcRouteEnded()) << "still on its way";
  controller->flags_c |= app::game::action::NonPlayableCharacterController::kCRouteEnd;
  EXPECT_TRUE(missions->IsNpcRouteEnded());
  control->DestroyController(controller);
  control->UpdateBehavior(1.0f / 60.0f);
  EXPECT_FALSE(missions->IsNpcRouteEnded()) << "the controller is gone";
}

// The purpose music plays on slot 5; its stop sets the slot's stop bit so that the
// controller gives the slot up, and a slot nobody requested is left alone.
TEST_F(StoryWorldTest, ThePurposeMusicsStopGivesSlotFiveUp) {
  constexpr uint32_t kSlot5 = 1u << 5;
  app::game::action::MissionWorld* missions = managers_.mission_world();
  missions->StopPurposeMusic();
  EXPECT_EQ(sound_.release_mask() & kSlot5, 0u) << "not requested: nothing to stop";
  missions->PlayPurposeMusic(0x77);
  EXPECT_EQ(sound_.requested_mask() & kSlot5, kSlot5);
  missions->StopPurposeMusic();
  EXPECT_EQ(sound_.release_mask() & kSlot5, kSlot5);
  sound_.Update(1.0f);
  EXPECT_EQ(sound_.requested_mask() & kSlot5, 0u) << "given up once no longer in use";
  missions->PlayPurposeMusic(0x78);
  EXPECT_EQ(sound_.requested_mask() & kSlot5, kSlot5);
  EXPECT_EQ(sound_.release_mask() & kSlot5, 0u) << "playing again clears the stop bit";
}

// The mission manager hands a change of the progress-restricted flag to its world: the
// running game's adapter hides the mission-controlled event objects and shows them again
// when the restriction ends; other event objects stay as they are.
TEST_F(StoryWorldTest, ProgressRestrictionSwitchesTheMissionsEventObjects) {
  app::system::CreateGameEventHolder();
  app::system::GameEventManager* events = app::system::GetGameEventManager();
  ASSERT_NE(events, nullptr);
  constexpr uint32_t kMissionObject = 0x501, kPlainObject = 0x502;
  events->EnableEventObject(kMissionObject, 1, 0, true, true);
  events->EnableEventObject(kPlainObject, 1, 0, false, true);
  const auto enabled = [events](uint32_t id) {
    app::system::EventObjectEntry entry{};
    return events->FindEventObject(id, &entry) && entry.enabled != 0;
  };
  app::game::action::MissionWorld* missions = managers_.mission_world();
  missions->SetProgressRestricted(true);
  EXPECT_FALSE(enabled(kMissionObject));
  EXPECT_TRUE(enabled(kPlainObject));
  missions->SetProgressRestricted(false);
  EXPECT_TRUE(enabled(kMissionObject));
  EXPECT_TRUE(enabled(kPlainObject));
  app::system::DestroyGameEventHolder();
}

// The talk flow's end stops the effects of the talk's group at once, the records' voices
// among them, and only those.
class TalkEffectsTest : public app::system::test::EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    effects_ = EffectFileAsset("effects/common.qefc", {app::system::test::Record(kEndless)});
    RegisterEffects(0, app::system::test::kCommon, effects_);
  }
  app::system::EffectHandle Play(uint64_t group_mask) {
    app::system::EffectHandle handle;
    auto set = [](void* mask, app::system::EffectPlayOptions* o) { o->group_mask = *static_cast<uint64_t*>(mask); };
    service_->PlayEffectEx(handle, 0, kEndless, app::system::test::kOrigin, app::system::test::kNoTurn,
                           {&group_mask, set});
    return handle;
  }
  bool StopRequested(app::system::EffectHandle h) {
    app::system::EffectReference ref = service_->GetInstance(h);
    return ref && (ref->flags & app::system::kEffectStopRequested) != 0;
  }

  static constexpr uint32_t kEndless = 0x200;
  zk::AssetHandle effects_ = 0;
};

TEST_F(TalkEffectsTest, TheTalksEndStopsTheTalkGroupsEffects) {
  core::EntitySystem entities(nullptr);
  core::EntitySystem::SetInstance(&entities);
  zk::CreateTickManager();
  {
    ActionWorldServices services;
    services.effects = service_.get();
    ActionWorld world(services, 0);
    app::game::action::TalkWorldAdapter talk(&world);
    // A record's voice, as the talk manager plays it.
    app::system::EffectHandle voice;
    service_->PlayEffectEx(voice, 0, kEndless, app::system::test::kOrigin, app::system::test::kNoTurn,
                           app::game::action::TalkVoiceOptions());
    const app::system::EffectHandle other = Play(0x1u);
    ASSERT_FALSE(voice.null());
    ASSERT_FALSE(other.null());
    Frame();
    talk.StopTalkEffects();
    EXPECT_TRUE(StopRequested(voice));
    EXPECT_FALSE(StopRequested(other));
  }
  zk::DeleteTickManager();
  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
}  // namespace story_test
