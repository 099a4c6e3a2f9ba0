// The sides the enemy groups give their members, against the player's, the fellow's and
// the townspeople's: an attack takes hit points only across opposed sides.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/fellow_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "collision/collision_checker.h"
#include "formats/enemy_placement_writer.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"
#include "world/enemies/enemy_manager.h"

namespace app::game::action {
namespace {

class Characters : public EnemyCharacterFactory {
 public:
  actor::Character* Create(std::string_view name, uint32_t hash, uint32_t id, int32_t index, uint32_t group,
                           uint8_t byte, uint32_t flag) override {
    auto* c = new actor::EnemyCharacter(name, hash, id, static_cast<uint32_t>(index), group, byte, flag);
    c->character_status()->hit_points.max = c->character_status()->hit_points.current = 100;
    return c;
  }
  bool IsLoaded(const actor::Character*) const override { return true; }
  void Discard(actor::Character* c) override { delete c; }
};

class EnemySidesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(actor::ActorCollisionManager::Create(qor::memory::GlobalAllocator())); }
  void TearDown() override {
    manager_.reset();
    actor::ActorCollisionManager::Destroy();
    zk::CollisionChecker::UpdateGlobal();
    zk::CollisionChecker::Destroy();
  }
  static void Frame() {
    actor::ActorCollisionManager::GetManager()->UpdateDetection();
    actor::ActorCollisionManager::GetManager()->UpdateStatus();
  }

  qor::async::TaskScheduler scheduler_{2};
  Characters factory_;
  std::vector<uint8_t> image_;
  std::unique_ptr<EnemyManager> manager_;
};

TEST_F(EnemySidesTest, OnlyOpposedSidesStrikeEachOther) {
  formats::EnemyGroupSpec ours;
  ours.members.assign(2, formats::EnemyMemberSpec{});
  formats::EnemyGroupSpec theirs;  // the other side
  theirs.id = 2;
  theirs.side_word = 1;
  manager_ = std::make_unique<EnemyManager>(EnemyManagerServices{.factory = &factory_});
  image_ = formats::BuildEnlc({ours, theirs});
  const float zero[3] = {0, 0, 0};
  ASSERT_TRUE(manager_->AddLocatedGroups(image_.data(), image_.size(), zero));
  for (int i = 0; i < 4; ++i) manager_->Update(1.0f / 60);
  EnemyGroup* group = manager_->FindGroup(1);
  EnemyGroup* other = manager_->FindGroup(2);
  ASSERT_EQ(group->active.size(), 2u);
  ASSERT_EQ(other->active.size(), 1u);

  actor::PlayableCharacter hero(system::ParamView(), 0);
  actor::FellowCharacter fellow(0);
  actor::MobCharacter townsperson("MobCharacter00000000", 0, 7, 0, 0);
  enum { kFirst, kSecond, kOther, kHero, kFellow, kTownsperson, kCount };
  actor::Character* characters[kCount] = {group->active[0]->character, group->active[1]->character,
                                          other->active[0]->character, &hero, &fellow, &townsperson};
  // Each one's damage sphere stands alone, 10 units from the next.
  float at[kCount][3] = {};
  for (int i = 0; i < kCount; ++i) {
    at[i][0] = 10.0f * static_cast<float>(i);
    actor::CharacterStatus* status = characters[i]->character_status();
    if (i >= kHero) status->hit_points.max = status->hit_points.current = 100;
    ASSERT_NE(status->AddDamageSphere(at[i], 0.5f), nullptr);
  }
  struct Case {
    const char* name;
    int attacker, target;
    bool lands;
  } const cases[] = {
      {"one group's members", kFirst, kSecond, false},
      {"one group's members, the other way", kSecond, kFirst, false},
      {"an enemy on a townsperson", kFirst, kTownsperson, false},
      {"a townsperson on an enemy", kTownsperson, kFirst, false},
      {"the hero on an enemy", kHero, kFirst, true},
      {"an enemy on the hero", kFirst, kHero, true},
      {"an enemy on the fellow", kSecond, kFellow, true},
      {"the fellow on an enemy", kFellow, kSecond, true},
      {"the hero on the fellow", kHero, kFellow, false},
      {"the fellow on the hero", kFellow, kHero, false},
      {"one side on the other", kFirst, kOther, true},
      {"the other side on one", kOther, kSecond, true},
  };
  uint32_t attack_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actor::CharacterStatus* attacker = characters[c.attacker]->character_status();
    actor::CharacterStatus* target = characters[c.target]->character_status();
    const int32_t before = target->hit_points.current;
    ASSERT_NE(attacker->AddCharacterAttackSphere(at[c.target], 1.0f, 10, 0, ++attack_id), nullptr);
    Frame();
    Frame();
    EXPECT_EQ(target->hit_points.current, c.lands ? before - 10 : before);
    attacker->RemoveShapes(actor::ActorCollisionGroup::kAttack);
    Frame();
  }
}

}  // namespace
}  // namespace app::game::action
