// The sample road's enemy on the sample disc, as its placement sets it up: its controller
// with the disc's graphs and senses comes up calm in the living set and is alerted only by
// perceiving the hero, which selects the battle set and the pursuit graph.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "characters/character.h"
#include "characters/sample_disc_fixture.h"
#include "control/manager/character_control_manager.h"
#include "entity/core/entity_operations.h"
#include "formats/stage_placement_writer.h"
#include "game_data/param_table_index.h"
#include "support/fake_control_world_hooks.h"

namespace app::game::action {
namespace {

using actor::Character;

class SampleEnemyTest : public actor::SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    if (HasFatalFailure()) return;
    std::ifstream in(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/stage/sample_field.placements");
    std::stringstream text;
    text << in.rdbuf();
    formats::StagePlacementDesc desc;
    std::string error;
    ASSERT_TRUE(formats::ParseStagePlacementManifest(text.str(), &desc, &error)) << error;
    ASSERT_EQ(desc.enemy_groups.size(), 1u);
    group_spec_ = desc.enemy_groups[0];
    ASSERT_EQ(group_spec_.members.size(), 1u);
    member_ = group_spec_.members[0];

    system::Database& db = engine_->database();
    const uint32_t tables[2] = {system::kCharacterSenseParam, system::kCharacterController};
    db.LoadParamTables(tables, 2);
    ASSERT_TRUE(engine_->FrameUntil([&] { return !db.AreParamTablesLoading(tables, 2); }));
    manager_ = std::make_unique<CharacterControlManager>(nullptr, nullptr, &db, nullptr);
    manager_->SetSuspendBits(CharacterControlManager::kSuspendNotStarted, false);
    threshold_ = manager_->game_values().alert_threshold;
    ASSERT_GT(threshold_, 0.0f);

    enemy_ = std::make_unique<Character>("enemy", member_.character_id);
    hero_ = std::make_unique<Character>("hero", 0);
    ASSERT_TRUE(engine_->FrameUntil([&] { return enemy_->loaded() || enemy_->load_failed(); }));
    ASSERT_TRUE(enemy_->loaded());
    enemy_->SetActorPositionXYZ(member_.position[0], member_.position[1], member_.position[2]);
    actor::SetActorYaw(enemy_.get(), member_.yaw);
    hero_->body_height = 1.8f;
    manager_->SetPlayer(core::AcquireActorId(hero_.get()), nullptr);
  }
  void TearDown() override {
    manager_.reset();
    if (enemy_ != nullptr) enemy_->Discard();
    if (hero_ != nullptr) hero_->Discard();
    enemy_.reset();
    hero_.reset();
    SampleCharacterTest::TearDown();
  }
  // The controller the enemy group creates as the member comes into play.
  NonPlayableCharacterController* Spawn() {
    NonPlayableCharacterControllerGroup* group = manager_->CreateControllerGroup(group_spec_.token_limit);
    for (int i = 0; i < 4; ++i) group->decay[i] = group_spec_.alert_decay[i];
    return manager_->CreateController(
        group, enemy_.get(), ControllerCreation{member_.pursuit_graph, member_.calm_graph, kControllerEnemy, member_.route_id});
  }
  void Tick(int frames = 1) {
    for (int i = 0; i < frames; ++i) manager_->UpdateBehavior(1.0f / 60.0f);
  }
  float Distance() const {
    const float* a = enemy_->position();
    const float* b = hero_->position();
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  void ExpectCalm(const NonPlayableCharacterController* c, const char* where) {
    EXPECT_EQ(c->mode, kModeNormal) << where;
    EXPECT_EQ(c->alert, 0.0f) << where;
    EXPECT_EQ(enemy_->current_action_set, 3u) << where;
    EXPECT_EQ(&c->current_graph(), &c->calm_graph) << where;
  }

  formats::EnemyGroupSpec group_spec_;
  formats::EnemyMemberSpec member_;
  control_test::FakeControlWorldHooks hooks_;
  std::unique_ptr<CharacterControlManager> manager_;
  std::unique_ptr<Character> enemy_, hero_;
  float threshold_ = 0.0f;
};

// The road: the group brings the enemy in as the hero comes within its activation radius,
// walking straight from the start towards -z; the enemy notices him a few units before he
// reaches it, and only then is it alerted (one line, in that frame) and fights in its
// battle set.
TEST_F(SampleEnemyTest, IsCalmAtSpawnAndAlertedOnlyBySeeingTheHeroComeNear) {
  const float start_z = group_spec_.centre[2] + group_spec_.activation[0];
  hero_->SetActorPositionXYZ(0.0f, 0.0f, start_z);
  testing::internal::CaptureStdout();
  NonPlayableCharacterController* c = Spawn();
  Tick(30);
  ExpectCalm(c, "at spawn");
  float noticed = -1.0f, alerted = -1.0f;
  for (float z = start_z; z > member_.position[2] && alerted < 0.0f; z -= 0.05f) {
    hero_->SetActorPositionXYZ(0.0f, 0.0f, z);
    Tick();
    if (noticed < 0.0f && c->alert > 0.0f) noticed = Distance();
    if (c->mode == kModeCombat) alerted = Distance();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(noticed, 5.5f) << "noticed a few units before the hero reaches it";
  EXPECT_LE(noticed, 6.0f) << "within the 6-unit sight";
  EXPECT_EQ(alerted, noticed) << "alerted in the frame it notices him, before a lock-on can take it";
  EXPECT_GT(c->alert, threshold_);
  EXPECT_EQ(enemy_->current_action_set, 1u) << "the battle set";
  EXPECT_TRUE(c->IsInPursuit());
  Tick();
  EXPECT_EQ(&c->current_graph(), &c->pursuit_graph);
  const std::string line = "veldrake: enemy alerted (actor " + std::to_string(c->self_id) + ")";
  const size_t at = out.find(line);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "printed once: " << out;
}

// Beyond its sight range or out of its view it does not see the hero, however long he
// stands there; only within the proximity radius does it feel him.
TEST_F(SampleEnemyTest, DoesNotSeeTheHeroBehindItButFeelsHimClose) {
  const float* p = member_.position;
  struct Case {
    float dx, dz;
    bool alerts;
  };
  // The enemy faces +z (yaw 0).
  const Case cases[] = {{0.0f, 6.5f, false}, {0.0f, -5.0f, false}, {-5.0f, -1.0f, false}, {0.0f, -2.0f, true}};
  NonPlayableCharacterController* c = Spawn();
  for (const Case& k : cases) {
    hero_->SetActorPositionXYZ(p[0] + k.dx, p[1], p[2] + k.dz);
    Tick(120);
    const std::string where = std::to_string(k.dx) + ", " + std::to_string(k.dz);
    if (!k.alerts) {
      ExpectCalm(c, where.c_str());
    } else {
      EXPECT_EQ(c->mode, kModeCombat) << where;
      EXPECT_EQ(enemy_->current_action_set, 1u) << where;
    }
  }
}

}  // namespace
}  // namespace app::game::action
