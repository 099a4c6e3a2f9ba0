// The enemy manager over a database with game flags, rewards and battle-talk records:
// groups follow their flags when they change, a fallen member's reward is granted unless
// its group was annihilated by force, every member that dies is recorded as a defeat
// once, and members with battle talks are registered while they are placed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "entity/core/entity_operations.h"
#include "formats/enemy_placement_writer.h"
#include "game_data/game_records_disc.h"
#include "world/action/battle_talk_condition_registry.h"
#include "world/enemies/enemy_manager.h"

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

constexpr uint32_t kNeeded = 0x10, kForbidding = 0x20;
constexpr uint32_t kOreOrMoney = 0x15;  // the ore (0x11) or 40 in money

class EnemyDatabaseTest : public game_data_test::GameRecordsTest {
 protected:
  void WriteExtraTables() override {
    WriteTable("game_flag", "record 0x10\nrecord 0x20\nrecord hash:indexed_flags\nu32 0x10 0x20\n");
    // Battle-talk record 5: an archive of two conditions.
    WriteTable("battle_talk_condition_param", "archive 5\nrecord 1\nat 33\nrecord 2\nat 33\nend\n");
  }
  void Start(const std::vector<formats::EnemyGroupSpec>& groups) {
    EnemyManagerServices services;
    services.factory = &factory_;
    services.database = db_.get();
    services.battle_talks = [](void* self) { return &static_cast<EnemyDatabaseTest*>(self)->talks_; };
    services.context = this;
    manager_ = std::make_unique<EnemyManager>(services);
    image_ = formats::BuildEnlc(groups);
    const float zero[3] = {0, 0, 0};
    ASSERT_TRUE(manager_->AddLocatedGroups(image_.data(), image_.size(), zero));
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) manager_->Update(1.0f / 60);
  }
  void TearDown() override {
    manager_.reset();
    GameRecordsTest::TearDown();
  }
  uint64_t Wealth() const { return db_->GetMoney() + 1000ull * db_->GetItemCount(0x11); }

  Characters factory_;
  BattleTalkConditionRegistry talks_;
  std::vector<uint8_t> image_;
  std::unique_ptr<EnemyManager> manager_;
};

TEST_F(EnemyDatabaseTest, GroupsFollowTheirFlagsWhenTheyChange) {
  formats::EnemyGroupSpec needs;
  needs.flags_set[1] = kNeeded;
  formats::EnemyGroupSpec forbids;  // far away: it waits on standby
  forbids.id = 2;
  forbids.centre[0] = 100;
  forbids.members[0].position[0] = 100;
  forbids.flags_clear[2] = kForbidding;
  Start({needs, forbids});
  Tick(3);
  EXPECT_EQ(manager_->FindGroup(1)->list, EnemyListKind::kRegistered);
  EXPECT_EQ(manager_->FindGroup(2)->list, EnemyListKind::kStandby);
  db_->SetGameFlag(kNeeded);
  db_->SetGameFlag(kForbidding);
  Tick(4);
  EXPECT_EQ(manager_->FindGroup(1)->list, EnemyListKind::kActive) << "the change made it eligible";
  EXPECT_EQ(manager_->FindGroup(2)->list, EnemyListKind::kRegistered) << "back to wait for its flags";
  db_->ClearGameFlag(kForbidding);
  Tick();
  EXPECT_EQ(manager_->FindGroup(2)->list, EnemyListKind::kStandby);
}

TEST_F(EnemyDatabaseTest, AFallenMembersRewardIsGrantedUnlessTheAnnihilationIsForced) {
  formats::EnemyGroupSpec fought;
  fought.members.assign(2, formats::EnemyMemberSpec{});
  fought.members[0].reward_id = kOreOrMoney;
  formats::EnemyGroupSpec forced = fought;
  forced.id = 2;
  forced.centre[0] = 200;
  for (formats::EnemyMemberSpec& m : forced.members) m.position[0] = 200;
  Start({fought, forced});
  Tick(4);
  EnemyGroup* group = manager_->FindGroup(1);
  ASSERT_EQ(group->active.size(), 2u);
  const uint64_t before = Wealth();
  group->active[1]->character->character_status()->hit_points.current = 0;
  Tick();
  EXPECT_EQ(Wealth(), before) << "no reward for the second member";
  group->active[0]->character->character_status()->hit_points.current = 0;
  Tick();
  EXPECT_TRUE(Wealth() == before + 40 || Wealth() == before + 1000) << "the ore or the money";
  const uint32_t character = group->down[0]->character_id;
  EXPECT_EQ(db_->GetEnemyDefeatCount(character, 0), 2u) << "both fallen members are recorded";

  const float there[3] = {200, 0, 0};
  manager_->SetPlayerPosition(there);
  Tick(4);
  ASSERT_EQ(manager_->FindGroup(2)->list, EnemyListKind::kActive);
  const uint64_t after = Wealth();
  manager_->Annihilate(there, 1.0f, 1.0f);
  Tick(2);
  EXPECT_TRUE(manager_->FindGroup(2)->active.empty());
  EXPECT_EQ(Wealth(), after) << "forced: nothing granted";
  EXPECT_EQ(db_->GetEnemyDefeatCount(character, 0), 2u) << "members that left the area are no defeats";
}

// A member is recorded as defeated once when it dies, whatever retires it: its defeat
// event (the cut scene retires it as one that left the area, the talk as one that did
// not), or its fall outside the area. One removed from play alive is recorded as the
// group retires it; one that lies down alive, or one a forced annihilation takes, is not.
TEST_F(EnemyDatabaseTest, EveryDeathIsRecordedOnceAndNothingElseIs) {
  enum Fate { kDies, kDiesOutside, kDown, kRemoved, kForced };
  struct Case {
    const char* name;
    uint32_t event_kind, event_id;
    Fate fate;
    uint32_t records;
  } const cases[] = {
      {"a death with a cut-scene event", 3, 31, kDies, 1},
      {"a death with a talk event", 2, 41, kDies, 1},
      {"a death without an event", 0, 0, kDies, 1},
      {"a death outside the area", 0, 0, kDiesOutside, 1},
      {"down but alive", 0, 0, kDown, 0},
      {"alive, removed from play", 0, 0, kRemoved, 1},
      {"a forced annihilation", 0, 0, kForced, 0},
  };
  {
    qor::async::ScopedCriticalSection hold(db_->lock());
    db_->save_data().mode_word = 1;  // a member removed from play counts as defeated
  }
  uint32_t character_id = 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::EnemyGroupSpec g;
    g.members[0].character_id = ++character_id;
    g.members[0].event_kind = c.event_kind;
    g.members[0].event_id = c.event_id;
    Start({g});
    Tick(4);
    EnemyGroup* group = manager_->FindGroup(1);
    ASSERT_EQ(group->active.size(), 1u);
    actor::Character* member = group->active[0]->character;
    const float outside[3] = {30, 0, 0};
    switch (c.fate) {
      case kDiesOutside:
        core::SetActorPosition(member, outside);
        [[fallthrough]];
      case kDies:
        member->character_status()->hit_points.current = 0;
        break;
      case kDown:
        member->state_byte |= actor::Character::kStateDown;
        break;
      case kRemoved:
        member->AddDisableFlags(0x20);
        break;
      case kForced: {
        const float here[3] = {0, 0, 0};
        manager_->Annihilate(here, 1.0f, 1.0f);
        break;
      }
    }
    Tick(12);  // the defeat events run at once: no pause, fade, script or talk to wait for
    EXPECT_EQ(manager_->queued_event_count(), 0u);
    EXPECT_TRUE(group->active.empty()) << "retired";
    EXPECT_EQ(db_->GetEnemyDefeatCount(character_id, 0), c.records);
  }
}

TEST_F(EnemyDatabaseTest, BattleTalksAreRegisteredWhilePlaced) {
  db_->LoadParamTable(system::kBattleTalkConditionParam);
  ASSERT_TRUE(WaitTables({system::kBattleTalkConditionParam}));
  formats::EnemyGroupSpec g;
  g.members.assign(2, formats::EnemyMemberSpec{});
  g.members[0].talk_conditions = 5;
  g.members[1].talk_conditions = 6;  // no such record: nothing registered
  Start({g});
  Tick(4);
  EnemyGroup* group = manager_->FindGroup(1);
  ASSERT_EQ(group->active.size(), 2u);
  EXPECT_EQ(talks_.entry_count(), 1u);
  BattleTalkCondition condition;
  EXPECT_TRUE(talks_.GetCondition(group->active[0]->character->registry_id, 1, &condition)) << "both conditions";
  const float away[3] = {100, 0, 0};
  manager_->SetPlayerPosition(away);
  Tick(2);
  EXPECT_EQ(talks_.entry_count(), 0u) << "unregistered when released";
}

}  // namespace
}  // namespace app::game::action
