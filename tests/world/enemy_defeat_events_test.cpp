// Defeat events of fallen enemies: one scene pause over the queued events, a fade to
// black before each, cut scenes at the nearest location point, talks, cancellation when
// the player dies, and events dropped when their group leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "formats/enemy_placement_writer.h"
#include "stage/streaming/location_point_slots.h"
#include "support/fake_engine_link.h"
#include "support/fake_script_services.h"
#include "support/fake_story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {

class Characters : public EnemyCharacterFactory {
 public:
  actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, int32_t index, uint32_t group,
                           uint8_t byte, uint32_t flag) override {
    auto* c = new actor::EnemyCharacter(name, hash, id, static_cast<uint32_t>(index), group, byte, flag);
    c->character_status()->hit_points.current = 100;
    return c;
  }
  bool IsLoaded(const actor::Character*) const override { return true; }
  void Discard(actor::Character* c) override { delete c; }
};

class NoTargets : public system::ScenePauseTargets {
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

constexpr uint32_t kIdle = EnemyManager::kEventIdle;

class EnemyDefeatEventsTest : public ::testing::Test {
 protected:
  EnemyDefeatEventsTest() : scenes(&targets), player("Player", 0, 0, 0, 0, 0, 0) {
    player.character_status()->hit_points.current = 100;
    services.factory = &factory;
    services.scenes = &scenes;
    services.location_points = &points;
    services.player = [](void* self) -> actor::Character* { return &static_cast<EnemyDefeatEventsTest*>(self)->player; };
    services.context = this;
    story.cut_scene_player = true;
  }
  void Start(const std::vector<formats::EnemyGroupSpec>& groups) {
    manager = std::make_unique<EnemyManager>(services);
    image = formats::BuildEnlc(groups);
    const float zero[3] = {0, 0, 0};
    ASSERT_TRUE(manager->AddLocatedGroups(image.data(), image.size(), zero));
    Tick(4);
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) manager->Update(1.0f / 60);
  }
  static void Kill(actor::Character* c) { c->character_status()->hit_points.current = 0; }
  static formats::EnemyMemberSpec Member(float x, uint32_t kind, uint32_t id) {
    formats::EnemyMemberSpec m;
    m.position[0] = x;
    m.character_id = 7;
    m.event_kind = kind;
    m.event_id = id;
    return m;
  }
  int Count(const std::vector<std::string>& log, const std::string& prefix) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }

  Characters factory;
  NoTargets targets;
  system::GameSceneManager scenes;
  game::LocationPointSlots points;
  system::testing::FakeEngineLink link;
  testing::FakeStoryServices story;
  testing::FakeScriptServices scripts;
  actor::EnemyCharacter player;
  EnemyManagerServices services;
  std::vector<uint8_t> image;
  std::unique_ptr<EnemyManager> manager;
};

TEST_F(EnemyDefeatEventsTest, TwoCutScenesUnderOnePauseWithAFadeBeforeEach) {
  const game::LocationPoint spots[2] = {{-5, 0, 0, std::bit_cast<uint32_t>(1.5f)}, {6, 0, 0, std::bit_cast<uint32_t>(0.5f)}};
  ASSERT_TRUE(points.Register(1, 2, spots));
  formats::EnemyGroupSpec g;
  g.members = {Member(4, 3, 31), Member(-3, 3, 32), Member(0, 0, 0)};
  Start({g});
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->active.size(), 3u);
  Kill(group->active[0]->character);
  Kill(group->active[1]->character);
  Tick();
  EXPECT_EQ(manager->queued_event_count(), 2u);
  EXPECT_EQ(group->active.size(), 3u) << "the fallen stay active until their events ran";
  Tick();
  EXPECT_EQ(manager->event_state(), 1u) << "waiting for the pause";
  EXPECT_EQ(scenes.pending_count(), 1u);
  Tick(3);
  EXPECT_EQ(manager->event_state(), 1u);
  EXPECT_TRUE(link.started_fades.empty());
  scenes.Update(1.0f);
  EXPECT_EQ(scenes.newest_active_kind(), system::kScenePauseEnemyDefeat);

  link.fading = true;
  Tick();
  ASSERT_EQ(link.started_fades.size(), 1u);
  EXPECT_EQ(link.started_fades[0].view, 2u);
  EXPECT_EQ(link.started_fades[0].slot, 1);
  EXPECT_FLOAT_EQ(link.started_fades[0].duration, 0.5f);
  EXPECT_EQ(Count(scripts.log, "StartCutSceneScript"), 0) << "not before the screen is black";
  link.fading = false;
  Tick();
  // The first member fell at x = 4: the point at x = 6 is nearer.
  ASSERT_EQ(scripts.log.size(), 1u);
  EXPECT_EQ(scripts.log[0].rfind("StartCutSceneScript(31,6,0,0,1,0,", 0), 0u) << scripts.log[0];
  Tick(2);
  EXPECT_TRUE(link.fades.empty()) << "the fade clears only once the cut scene started";
  story.active_cut_scene = 31;
  story.cut_scene_started = true;
  Tick();
  EXPECT_EQ(link.fades.size(), 1u);
  story.cut_scene_ended = true;
  story.cut_scene_started = false;
  Tick();
  EXPECT_EQ(group->down.size(), 1u) << "retired once its event ran";
  EXPECT_EQ(link.started_fades.size(), 2u) << "the next event fades out anew";
  ASSERT_EQ(scripts.log.size(), 2u);
  EXPECT_EQ(scripts.log[1].rfind("StartCutSceneScript(32,-5,", 0), 0u) << scripts.log[1];
  EXPECT_EQ(scenes.pending_count(), 0u) << "still the one pause";
  EXPECT_EQ(scenes.active_count(), 1u);

  story.active_cut_scene = 32;
  story.cut_scene_started = true;
  Tick();
  EXPECT_EQ(group->down.size(), 2u);
  EXPECT_EQ(manager->event_state(), 7u) << "waiting for the release";
  scenes.Update(1.0f);
  EXPECT_EQ(scenes.active_count(), 0u);
  Tick();
  EXPECT_EQ(manager->event_state(), kIdle);
  EXPECT_EQ(link.fades.size(), 3u) << "two for the cut scenes, one fade in";
  EXPECT_EQ(group->active.size(), 1u);
}

TEST_F(EnemyDefeatEventsTest, NoGroupActivatesWhileAnEventRunsAndSpawningGoesOn) {
  formats::EnemyGroupSpec first;
  first.members = {Member(0, 2, 40)};
  formats::EnemyGroupSpec second;
  second.id = 2;
  second.centre[0] = 25;
  Start({first, second});
  EnemyGroup* group = manager->FindGroup(1);
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  Kill(group->active[0]->character);
  Tick();
  const float near_second[3] = {19, 0, 0};  // inside both groups' cylinders
  manager->SetPlayerPosition(near_second);
  Tick(3);
  EXPECT_EQ(manager->FindGroup(2)->list, EnemyListKind::kStandby) << "no activation during the event";
  scenes.Update(1.0f);
  story.talking.insert(40);
  Tick();
  EXPECT_NE(std::find(story.log.begin(), story.log.end(), "RequestTalk(40,1)"), story.log.end());
  Tick(3);
  EXPECT_EQ(group->down.size(), 0u) << "the talk still runs";
  story.talking.clear();
  Tick();
  ASSERT_EQ(group->down.size(), 1u);
  EXPECT_NE(group->down[0]->character->ReadSuspendWord() & 1u, 0u) << "a talked member is suspended";
  scenes.Update(1.0f);
  Tick(4);
  EXPECT_EQ(manager->event_state(), kIdle);
  EXPECT_EQ(manager->FindGroup(2)->list, EnemyListKind::kActive) << "activation resumes after the event";
}

TEST_F(EnemyDefeatEventsTest, ATalkForAMemberThatLeftStillPlaysAndItsBodyGoes) {
  formats::EnemyGroupSpec g;
  g.members = {Member(0, 2, 41), Member(1, 0, 0)};
  Start({g});
  EnemyGroup* group = manager->FindGroup(1);
  group->active[0]->character->SetActorPositionXYZ(25, 0, 0);  // beyond the deactivation radius
  player.ready = 0;
  Tick(2);
  scenes.Update(1.0f);
  Tick(2);
  EXPECT_EQ(std::find(story.log.begin(), story.log.end(), "RequestTalk(41,1)"), story.log.end())
      << "the talk waits for the player's ready byte";
  player.ready = 1;
  Tick();
  EXPECT_NE(std::find(story.log.begin(), story.log.end(), "RequestTalk(41,1)"), story.log.end());
  ASSERT_EQ(group->down.size(), 1u);
  EXPECT_NE(group->down[0]->remove_mark, 0) << "left the area: its body is removed";
  scenes.Update(1.0f);
  Tick(2);
  EXPECT_TRUE(group->down.empty());
  EXPECT_EQ(manager->event_state(), kIdle);
}

TEST_F(EnemyDefeatEventsTest, ThePlayerDyingMidSceneCancelsTheScript) {
  formats::EnemyGroupSpec g;
  g.members = {Member(0, 3, 33), Member(1, 0, 0)};
  Start({g});
  EnemyGroup* group = manager->FindGroup(1);
  Kill(group->active[0]->character);
  Tick(2);
  scenes.Update(1.0f);
  Tick();
  ASSERT_EQ(Count(scripts.log, "StartCutSceneScript(33,"), 1);
  EXPECT_EQ(scripts.log[0].rfind("StartCutSceneScript(33,0,", 0), 0u) << "no point: the member's home";
  Kill(&player);
  Tick();
  EXPECT_EQ(Count(scripts.log, "CancelScript(1)"), 1) << "a script still running is asked to cancel";
  EXPECT_EQ(group->down.size(), 1u) << "the event still completes";
  EXPECT_EQ(manager->event_state(), 7u);
  scenes.Update(1.0f);
  Tick();
  EXPECT_EQ(manager->event_state(), kIdle);
  EXPECT_EQ(link.fades.size(), 1u) << "the fade is cleared";
}

TEST_F(EnemyDefeatEventsTest, EventsOfALeavingGroupAreDroppedWithoutAPause) {
  formats::EnemyGroupSpec g;
  g.members = {Member(0, 3, 34), Member(1, 2, 35)};
  Start({g});
  EnemyGroup* group = manager->FindGroup(1);
  Kill(group->active[0]->character);
  Kill(group->active[1]->character);
  Tick();
  ASSERT_EQ(manager->queued_event_count(), 2u);
  const float away[3] = {100, 0, 0};
  manager->SetPlayerPosition(away);
  Tick(3);
  EXPECT_EQ(manager->queued_event_count(), 0u);
  EXPECT_EQ(scenes.pending_count() + scenes.active_count(), 0u);
  EXPECT_TRUE(link.started_fades.empty());
  EXPECT_EQ(group->list, EnemyListKind::kStandby);
  EXPECT_EQ(manager->event_state(), kIdle);
}

TEST_F(EnemyDefeatEventsTest, ADeletedManagerLeavesNoPauseBehind) {
  formats::EnemyGroupSpec g;
  g.members = {Member(0, 3, 36)};
  Start({g});
  Kill(manager->FindGroup(1)->active[0]->character);
  Tick(2);
  ASSERT_EQ(scenes.pending_count(), 1u);
  manager.reset();
  EXPECT_EQ(scenes.pending_count(), 0u);
  scenes.Update(1.0f);
  EXPECT_EQ(scenes.active_count(), 0u);
}

}  // namespace
}  // namespace app::game::action
