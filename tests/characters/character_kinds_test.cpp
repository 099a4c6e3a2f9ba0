#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "actors/actor_world_hooks.h"
#include "character_fixture.h"
#include "characters/character_barrel.h"
#include "characters/character_links.h"
#include "characters/enemy_character.h"
#include "characters/event_actor.h"
#include "characters/fellow_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "characters/playable_control.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace app::actor {
namespace {

using testing::H;

class CharacterKindsTest : public testing::CharacterFixture {
 protected:
  static uint32_t StateOf(Character& c) { return c.state_machine->current_player->CurrentStateId(); }
  // A player running a three-state chain in set 1.
  void Start(Character& c) {
    Run(c, Chain({"a", "b", "c"}));
    c.current_action_set = 1;
    Frame(c);
    ASSERT_EQ(StateOf(c), 1u);
  }
};

TEST_F(CharacterKindsTest, EveryControlledKindCarriesTheComponentsItsControlAndBehavioursRead) {
  const uint32_t command[] = {ActorComponentForMoveInput::kRoleKey,        ActorComponentForStandardAction::kRoleKey,
                              ActorComponentForAttackAction::kRoleKey,      ActorComponentForActionTarget::kRoleKey,
                              ActorComponentForBindCamera::kRoleKey,        CharacterComponentForActionLimiter::kRoleKey,
                              CharacterComponentForLivingAction::kRoleKey,  CharacterComponentForAttackHoming::kRoleKey,
                              CharacterComponentForMaintainAltitude::kRoleKey,
                              CharacterComponentForActionDataLocation::kRoleKey};
  const uint32_t player_only[] = {ActorComponentForPlayableControl::kRoleKey,
                                  CharacterComponentForTargetingReticle::kRoleKey,
                                  CharacterComponentForSneakingAction::kRoleKey};
  struct Kind {
    const char* name;
    std::unique_ptr<Character> character;
    bool player;
  };
  Kind kinds[] = {
      {"player", std::make_unique<PlayableCharacter>(app::system::ParamView(), 0), true},
      {"enemy", std::make_unique<EnemyCharacter>("Enemy", 0, 0, 0, 0, 0, 0), false},
      {"crowd", std::make_unique<MobCharacter>("Mob", 0, 0, 0, 0), false},
      {"fellow", std::make_unique<FellowCharacter>(0), false},
      {"event actor", std::make_unique<EventActor>(1, 0, 0, 0, 0, nullptr, nullptr), false},
  };
  for (const Kind& k : kinds) {
    for (uint32_t role : command) {
      const ActorComponent* c = k.character->GetComponent(role);
      ASSERT_NE(c, nullptr) << k.name << " role " << std::hex << role;
      EXPECT_EQ(c->owner, k.character.get()) << k.name;
    }
    for (uint32_t role : player_only)
      EXPECT_EQ(k.character->GetComponent(role) != nullptr, k.player) << k.name << " role " << std::hex << role;
  }
  // The player's control component writes the attack states from the buttons.
  EXPECT_EQ(kinds[0].character->FindComponent<ActorComponentForPlayableControl>()->attack_states, 1u);
}

TEST_F(CharacterKindsTest, AStatusNamesItsCharacterSoAimedAttacksAndLandedHitsFindIt) {
  EnemyCharacter enemy("Enemy", 0, 0, 0, 0, 0, 0);
  PlayableCharacter player(app::system::ParamView(), 0);
  for (Character* c : {static_cast<Character*>(&enemy), static_cast<Character*>(&player)}) {
    ASSERT_NE(c->character_status(), nullptr);
    EXPECT_NE(c->character_status()->owner_id, 0u);
    EXPECT_EQ(c->character_status()->owner_id, core::AcquireActorId(c));
  }
  EXPECT_NE(enemy.character_status()->owner_id, player.character_status()->owner_id);
}

TEST_F(CharacterKindsTest, InputConditionsReadTheRequestsOfTheFrame) {
  struct Row {
    const char* condition;
    void (*request)(Character&);
  };
  const Row rows[] = {
      {"move", [](Character& c) { c.FindComponent<ActorComponentForMoveInput>()->SetInputLevel(0.4f); }},
      {"attack", [](Character& c) { c.GetAttackActionComponent()->input_word = 0x10000; }},
      {"avoid", [](Character& c) { c.GetStandardActionComponent()->input_bits = 0x4; }},
      {"jump", [](Character& c) { c.GetStandardActionComponent()->input_bits = 0x1; }},
  };
  for (const Row& row : rows) {
    EnemyCharacter c("Enemy", 0, 0, 0, 0, 0, 0);
    formats::EstmMachine m = Chain({"a", "b"});
    m.states[0].transitions[0].conditions[0].hash = H(row.condition);
    Run(c, m);
    c.current_action_set = 1;
    Frame(c);
    Frame(c);
    EXPECT_EQ(StateOf(c), 1u) << row.condition << " without its request";
    row.request(c);
    Frame(c);
    EXPECT_EQ(StateOf(c), 2u) << row.condition;
  }
}

TEST_F(CharacterKindsTest, BarrelStagesSwitchAtHalfThreeQuartersAndTheWholeDuration) {
  struct Case {
    float duration;
    int stage1, stage2, stage3, finished;  // the update (1-based) that shows it; 0: at once
  };
  const Case cases[] = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 2}, {60, 30, 45, 60, 61}, {-5, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    CharacterBarrel barrel;
    barrel.StartStages(c.duration);
    int seen[4] = {0, -1, -1, -1};
    int finished = barrel.finished != 0 ? 0 : -1;
    for (uint32_t s = 1; s <= barrel.stage(); ++s) seen[s] = 0;
    for (int frame = 1; frame <= 100 && finished < 0; ++frame) {
      const uint32_t before = barrel.stage();
      barrel.UpdateStage();
      for (uint32_t s = before + 1; s <= barrel.stage(); ++s) seen[s] = frame;
      if (barrel.finished != 0) finished = frame;
    }
    EXPECT_EQ(seen[1], c.stage1) << c.duration;
    EXPECT_EQ(seen[2], c.stage2) << c.duration;
    EXPECT_EQ(seen[3], c.stage3) << c.duration;
    EXPECT_EQ(finished, c.finished) << c.duration;
    EXPECT_TRUE(barrel.IsInForm(FormIndexToHash(3))) << "the last stage's look";
    // Finished: further updates change nothing.
    const float elapsed = barrel.elapsed();
    barrel.UpdateStage();
    EXPECT_EQ(barrel.elapsed(), elapsed);
  }
}

TEST_F(CharacterKindsTest, TheBarrelRidesOnItsHolderAndTheSneakingActionFindsIt) {
  CharacterBarrel barrel;
  Character holder("holder", 1);
  EXPECT_FALSE(barrel.AttachToHolder(&holder, kRootBoneKey)) << "no moves yet";
  ASSERT_TRUE(barrel.AttachMove());
  ASSERT_TRUE(holder.AttachMove());
  ASSERT_TRUE(barrel.AttachToHolder(&holder, kRootBoneKey));
  auto* own = static_cast<core::EntityMove*>(barrel.move);
  EXPECT_EQ(own->support, static_cast<core::EntityMove*>(holder.move));
  EXPECT_EQ(barrel.holder_id(), core::AcquireActorId(&holder));
  barrel.Release();
  EXPECT_EQ(own->support, nullptr);
  EXPECT_EQ(barrel.holder_id(), 0u);

  CharacterComponentForSneakingAction sneaking;
  EXPECT_EQ(sneaking.GetBarrel(), nullptr);
  sneaking.barrel_actor_id = core::AcquireActorId(&holder);
  EXPECT_EQ(sneaking.GetBarrel(), nullptr) << "a character that is no barrel";
  sneaking.barrel_actor_id = core::AcquireActorId(&barrel);
  EXPECT_EQ(sneaking.GetBarrel(), &barrel);
}

TEST_F(CharacterKindsTest, WarpToAndRestartAtRestartTheMachineAtTheStateOrTheInitialOne) {
  PlayableCharacter player(app::system::ParamView(), 0);
  Start(player);
  const float to[3] = {4, 5, 6};
  player.SetStateBits(PlayableCharacter::kStateFell, true);
  ASSERT_TRUE(player.WarpTo(to, 1.0f, 3, false));
  Frame(player);
  EXPECT_EQ(StateOf(player), 3u);
  EXPECT_FLOAT_EQ(player.position()[2], 6.0f);
  EXPECT_NEAR(player.root_yaw(), 1.0f, 1e-6f);
  EXPECT_EQ(player.ReadStateWord() & PlayableCharacter::kStateFell, 0u);
  EXPECT_NE(player.motion_flags & PlayableCharacter::kMotionReposition, 0);
  ASSERT_TRUE(player.WarpTo(to, 1.0f, 0, true)) << "no terrain: the height stays";
  Frame(player);
  EXPECT_EQ(StateOf(player), 1u);
  EXPECT_FLOAT_EQ(player.position()[1], 5.0f);

  const float there[3] = {-1, 0, 2};
  player.RestartAt(there, 0.5f, 2, false);
  Frame(player);
  EXPECT_EQ(StateOf(player), 2u);
  player.RestartAt(there, 0.5f, 0, true);
  Frame(player);
  EXPECT_EQ(StateOf(player), 1u);

  // Non-finite places are refused by both, leaving place and state alone.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float bad[3] = {nan, 0, 0};
  player.RestartAt(there, 0.5f, 3, false);
  EXPECT_FALSE(player.WarpTo(bad, 0.0f, 2, false));
  EXPECT_FALSE(player.WarpTo(to, std::numeric_limits<float>::infinity(), 2, false));
  player.RestartAt(bad, 0.0f, 2, true);
  Frame(player);
  EXPECT_EQ(StateOf(player), 3u);
  EXPECT_FLOAT_EQ(player.position()[0], -1.0f);
}

TEST_F(CharacterKindsTest, TheDownBitIsSetOnceInTheUpdateAfterDeathAndRemoval) {
  // Death first, then removal: the removal's update sets it.
  {
    PlayableCharacter player(app::system::ParamView(), 0);
    Start(player);
    CharacterStatus& s = *player.character_status();
    s.hit_points = {100, 100, 0, 0, 0};
    s.CommitHitPoints(0);
    ASSERT_TRUE(s.IsDead());
    Frame(player);
    EXPECT_FALSE(player.IsDown()) << "dead but still in play";
    player.AddDisableFlags(PlayableCharacter::kRemovedReason);
    EXPECT_TRUE(player.IsDown());
    EXPECT_FALSE(player.UpdatePlayable()) << "already set";
    Frame(player);
    EXPECT_TRUE(player.IsDown());
  }
  // Removal first, then death: the next update sets it.
  {
    PlayableCharacter player(app::system::ParamView(), 0);
    Start(player);
    player.character_status()->hit_points = {100, 100, 0, 0, 0};
    player.AddDisableFlags(PlayableCharacter::kRemovedReason | core::kReasonCustom1);
    Frame(player);
    EXPECT_FALSE(player.IsDown()) << "removed but alive";
    player.character_status()->CommitHitPoints(0);
    EXPECT_FALSE(player.IsDown());
    EXPECT_TRUE(player.UpdatePlayable());
    EXPECT_TRUE(player.IsDown());
    EXPECT_FALSE(player.UpdatePlayable());
  }
  // Back in play before dying: never down.
  {
    PlayableCharacter player(app::system::ParamView(), 0);
    Start(player);
    player.character_status()->hit_points = {100, 100, 0, 0, 0};
    player.AddDisableFlags(PlayableCharacter::kRemovedReason);
    player.RemoveDisableFlags(PlayableCharacter::kRemovedReason);
    player.character_status()->CommitHitPoints(0);
    Frame(player);
    EXPECT_FALSE(player.IsDown());
  }
}

struct FollowingCamera : GameCameraLink {
  bool PlayMotionCamera(Character*, uint32_t, const void*, uint64_t) override { return false; }
  bool FollowPlayer(PlayableCharacter* player) override {
    followed = player;
    return true;
  }
  PlayableCharacter* followed = nullptr;
};
struct MotionOnlyCamera : GameCameraLink {
  bool PlayMotionCamera(Character*, uint32_t, const void*, uint64_t) override { return true; }
};

TEST_F(CharacterKindsTest, ThePlayerIsBuiltFromItsRecordAndTheCameraFollowsItThroughTheLink) {
  {
    // A short record: data id 0. The player it was stops being the player as it goes.
    const uint8_t shorter[2] = {1, 0};
    PlayableCharacter other(app::system::ParamView(shorter, sizeof(shorter)), 0);
    EXPECT_EQ(other.data_id(), 0u);
    EXPECT_EQ(PlayableCharacter::PlayerActorId(), core::AcquireActorId(&other));
  }
  EXPECT_EQ(PlayableCharacter::PlayerActorId(), 0u);
  const uint32_t record[4] = {0x0BADF00D, 0, H("profile_hero"), 77};
  PlayableCharacter player(app::system::ParamView(record, sizeof(record)), 5);
  EXPECT_EQ(player.data_id(), 0x0BADF00Du);
  EXPECT_EQ(player.playable_words[3], 77u);
  EXPECT_EQ(player.costume_id, 5u);
  EXPECT_EQ(player.status_kind, PlayableCharacter::kStatusKind);
  ASSERT_NE(player.playable_status(), nullptr);
  EXPECT_TRUE(player.character_status()->IsKind(CharacterStatus::kKind));
  EXPECT_EQ(player.GetSpecialMode(), 0u);
  player.playable_status()->special_mode = 4;
  EXPECT_EQ(player.GetSpecialMode(), 4u);
  player.playable_status()->concealment[0] = 1;
  EXPECT_FALSE(player.IsConcealedFromGimmicks()) << "one byte is not enough";
  player.playable_status()->concealment[1] = 1;
  EXPECT_TRUE(player.IsConcealedFromGimmicks());
  EXPECT_TRUE(player.HasTypeName(H("app::actor::PlayableCharacter")));
  EXPECT_EQ(PlayableCharacter::PlayerActorId(), core::AcquireActorId(&player));

  EXPECT_FALSE(player.UpdateGameCamera()) << "no link";
  MotionOnlyCamera motion_only;
  SetGameCameraLink(&motion_only);
  EXPECT_FALSE(player.UpdateGameCamera()) << "a link without a following camera";
  FollowingCamera camera;
  SetGameCameraLink(&camera);
  EXPECT_TRUE(player.UpdateGameCamera());
  EXPECT_EQ(camera.followed, &player);
  SetGameCameraLink(nullptr);

  // The companion has the player's parts but is not the player.
  FellowCharacter fellow(1);
  EXPECT_STREQ(fellow.name(), "FellowCharacter0");
  EXPECT_TRUE(fellow.HasTypeName(H("app::actor::FellowCharacter")));
  EXPECT_TRUE(fellow.HasTypeName(H("app::actor::Character")));
  EXPECT_FALSE(fellow.HasTypeName(H("app::actor::PlayableCharacter")));
  EXPECT_NE(fellow.playable_status(), nullptr);
  EXPECT_EQ(PlayableCharacter::PlayerActorId(), core::AcquireActorId(&player)) << "the fellow is not the player";
  player.Discard();
  EXPECT_EQ(PlayableCharacter::PlayerActorId(), 0u);
}

// The status's locked actions, in every form or in the current one, block the control
// entries of their request-mask bits; a refresh after an unlock frees them again.
TEST_F(CharacterKindsTest, ControlLimitsBlockTheEntriesTheStatusLocks) {
  FellowCharacter fellow(0);
  EXPECT_FALSE(fellow.RefreshControlLimits()) << "no control component";
  PlayableCharacter player(app::system::ParamView(), 0);
  auto* control = player.FindComponent<ActorComponentForPlayableControl>();
  ASSERT_NE(control, nullptr) << "the player's, made with it";
  PlayableCharacterStatus* status = player.playable_status();
  ASSERT_NE(status, nullptr);
  using Control = ActorComponentForPlayableControl;
  struct Row {
    uint32_t all, form;
    uint32_t blocked;  // request-mask bits of the entries left blocked
  };
  const Row rows[] = {
      {Control::SlotABit(1), Control::SlotBBit(1), Control::SlotABit(1) | Control::SlotBBit(1)},
      {0, Control::SlotABit(4) | Control::SlotABit(0), Control::SlotABit(4) | Control::SlotABit(0)},
      {0xFFFFF800u, 0, 0},  // bits of no entry block nothing
  };
  for (const Row& row : rows) {
    status->locked_actions_all = row.all;
    status->locked_actions_form = row.form;
    ASSERT_TRUE(player.RefreshControlLimits());
    for (uint32_t i = 0; i < Control::kActionEntryCount; ++i)
      EXPECT_EQ(control->action_entries[i].blocked != 0, (row.blocked & Control::SlotABit(i)) != 0) << row.all << i;
    for (uint32_t j = 0; j < Control::kExtraEntryCount; ++j)
      EXPECT_EQ(control->extra_entries[j].blocked != 0, (row.blocked & Control::SlotBBit(j)) != 0) << row.form << j;
  }
}

TEST_F(CharacterKindsTest, PlayableControlSlotsGaugeAndCharge) {
  Character hero("hero", 1);
  auto* attack = new ActorComponentForAttackAction;
  auto* control = new ActorComponentForPlayableControl;
  ASSERT_TRUE(hero.AddComponent(attack));
  ASSERT_TRUE(hero.AddComponent(control));
  EXPECT_EQ(hero.FindComponent<ActorComponentForPlayableControl>(), control);
  for (auto& e : control->action_entries) e.present = e.enabled = 1;
  for (auto& e : control->extra_entries) e.present = e.enabled = 1;
  control->action_entries[2].action_value = 0x22;
  control->action_entries[3].blocked = 1;
  control->action_entries[4].cooldown = 0.5f;
  control->extra_entries[1].enabled = 0;

  EXPECT_TRUE(control->RequestSlotA(2));
  EXPECT_EQ(attack->action_value, 0x22u);
  EXPECT_FALSE(control->RequestSlotA(3)) << "blocked";
  EXPECT_FALSE(control->RequestSlotA(4)) << "cooling down";
  EXPECT_FALSE(control->RequestSlotA(5)) << "no such entry";
  EXPECT_FALSE(control->RequestSlotB(1)) << "disabled";
  EXPECT_EQ(attack->action_value, 0x22u);
  EXPECT_TRUE(control->RequestSlotB(0));
  EXPECT_EQ(attack->action_value, 0u);
  EXPECT_EQ(control->request_mask, ActorComponentForPlayableControl::SlotABit(2) |
                                       ActorComponentForPlayableControl::SlotBBit(0));

  attack->input_word = attack->state_word = 7;
  attack->action_value = 9;
  control->BeginFrame();
  EXPECT_EQ(control->request_mask, 0u);
  EXPECT_EQ(attack->input_word, 0u);
  EXPECT_EQ(attack->state_word, 0u);
  EXPECT_EQ(attack->action_value, 0u);

  // Half a second refills 50 units at 100/s in frames of 1/60 s; the cool-down is over.
  control->refill_rate = 100.0f;
  control->drain_rate = 300.0f;
  control->start_level = 40;
  control->gauge_min = 10;
  for (int i = 0; i < 30; ++i) control->Advance(1.0f / 60.0f);
  EXPECT_NEAR(static_cast<float>(control->gauge), 50.0f, 1.0f);
  EXPECT_TRUE(control->RequestSlotA(4));
  EXPECT_TRUE(control->GaugeAllowsSpecial());
  ASSERT_TRUE(control->StartCharge());
  EXPECT_FALSE(control->StartCharge()) << "charging already";
  // The charge drains the gauge and ends when it runs out.
  for (int i = 0; i < 60 && control->charging != 0; ++i) control->Advance(1.0f / 60.0f);
  EXPECT_EQ(control->gauge, 0u);
  EXPECT_EQ(control->charging, 0);
  EXPECT_FALSE(control->GaugeAllowsSpecial());
  for (int i = 0; i < 1200; ++i) control->Advance(1.0f / 60.0f);
  EXPECT_EQ(control->gauge, control->gauge_max);
  control->Advance(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(control->gauge, control->gauge_max);
}

struct EventWorld : ActorWorldHooks {
  void PostWorldNotification(uint32_t, const void*) override {}
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t id, const void* data, uint32_t size) override {
    ASSERT_EQ(size, sizeof(GameEventRequest));
    pushed.push_back(*static_cast<const GameEventRequest*>(data));
    ids.push_back(id);
  }
  void RemoveGameEvents(uint32_t id) override { removed.push_back(id); }
  std::vector<GameEventRequest> pushed;
  std::vector<uint32_t> ids;
  std::vector<uint32_t> removed;
};

TEST_F(CharacterKindsTest, EventActorsPushTheirKindsEventWhenThePlayersContactBeginsOrEnds) {
  EventWorld world;
  SetActorWorldHooks(&world);
  PlayableCharacter player(app::system::ParamView(), 0);
  struct Case {
    uint32_t kind;
    uint32_t value;  // what the spawner hands AssignEventValue
    uint32_t expect_value, expect_second;
    bool on_begin, on_end, removes;
  };
  // Record id 50, words 61, 62, 63.
  const Case cases[] = {
      {0, 9, 9, 0, true, false, true},    {2, 9, 50, 0, true, false, false}, {3, 9, 50, 0, false, true, false},
      {4, 9, 61, 63, true, false, false}, {5, 9, 62, 63, true, false, false}, {6, 9, 61, 63, true, false, false},
      {7, 9, 9, 0, true, false, true},    {8, 9, 9, 0, true, false, true},    {0, 0, 0, 0, false, false, false},
  };
  const float where[3] = {1, 2, 3}, turn[3] = {0, 1.5f, 0};
  for (const Case& c : cases) {
    world.pushed.clear();
    world.ids.clear();
    world.removed.clear();
    EventActor actor(50, c.kind, 61, 62, 63, where, turn);
    actor.event_id = 50;
    actor.AssignEventValue(c.value);
    EXPECT_EQ(actor.event_value, c.expect_value) << c.kind;
    EXPECT_EQ(actor.extra_word, 63u);
    // The player's proximity found the actor's body: the commit makes the contact visible.
    ActorStatus* own = actor.status;
    player.status->OnCollision(nullptr, static_cast<uint32_t>(ContactKind::kProximityEnter), own, nullptr, nullptr,
                               where, 0);
    player.status->CommitHits();
    actor.UpdateEventContact();
    actor.UpdateEventContact();  // a contact that goes on pushes nothing more
    EXPECT_TRUE(actor.in_contact());
    EXPECT_EQ(world.pushed.size(), c.on_begin ? 1u : 0u) << c.kind;
    player.status->CommitHits();  // no report this time: the contact ended
    actor.UpdateEventContact();
    EXPECT_FALSE(actor.in_contact());
    EXPECT_EQ(world.pushed.size(), (c.on_begin || c.on_end) ? 1u : 0u) << c.kind;
    if (!world.pushed.empty()) {
      const GameEventRequest& r = world.pushed[0];
      EXPECT_EQ(world.ids[0], 50u);
      EXPECT_EQ(r.kind, c.kind);
      EXPECT_EQ(r.value, c.expect_value);
      EXPECT_EQ(r.second, c.expect_second) << c.kind;
      EXPECT_EQ(r.first_vector[0], c.kind == 5 ? 1.0f : 0.0f);
      EXPECT_EQ(r.second_vector[1], c.kind == 5 ? 1.5f : 0.0f);
    }
    EXPECT_EQ(world.removed, c.removes ? std::vector<uint32_t>{50} : std::vector<uint32_t>{}) << c.kind;
  }
  // Without an event id nothing is pushed.
  world.pushed.clear();
  EventActor silent(0, 2, 0, 0, 0, nullptr, nullptr);
  silent.AssignEventValue(5);
  player.status->OnCollision(nullptr, static_cast<uint32_t>(ContactKind::kProximityEnter), silent.status, nullptr,
                             nullptr, where, 0);
  player.status->CommitHits();
  silent.UpdateEventContact();
  EXPECT_TRUE(world.pushed.empty());
  SetActorWorldHooks(nullptr);
}

// A talk event waits for the player: touched, it offers its interaction; the player's
// request then pushes its talk, and a request without the touch is dropped.
TEST_F(CharacterKindsTest, ATalkEventOffersItsInteractionWhileTouchedAndPushesItsTalkOnRequest) {
  EventWorld world;
  SetActorWorldHooks(&world);
  PlayableCharacter player(app::system::ParamView(), 0);
  const float where[3] = {1, 0, 3};
  EventActor guide(50, 1, 0, 0, 0, where, nullptr);
  guide.event_id = 50;
  guide.AssignEventValue(0x2312f7f6);
  auto* action = guide.FindComponent<ActorComponentForStandardAction>();
  ASSERT_NE(action, nullptr);
  auto touch = [&](bool on) {
    if (on) {
      player.status->OnCollision(nullptr, static_cast<uint32_t>(ContactKind::kProximityEnter), guide.status, nullptr,
                                 nullptr, where, 0);
    }
    player.status->CommitHits();
    guide.UpdateEventContact();
  };
  action->flag_word = 0x1;
  touch(false);
  EXPECT_EQ(guide.interaction_type, 0u);
  EXPECT_EQ(action->flag_word, 0u) << "a request from afar is dropped";
  EXPECT_TRUE(world.pushed.empty());
  touch(true);
  EXPECT_EQ(guide.interaction_type, 1u);
  EXPECT_TRUE(world.pushed.empty()) << "the touch alone pushes nothing";
  action->flag_word = 0x1 | 0x100;
  touch(true);
  ASSERT_EQ(world.pushed.size(), 1u);
  EXPECT_EQ(world.ids[0], 50u);
  EXPECT_EQ(world.pushed[0].kind, 1u);
  EXPECT_EQ(world.pushed[0].value, 0x2312f7f6u);
  EXPECT_EQ(action->flag_word, 0x100u) << "the request is taken";
  touch(true);
  EXPECT_EQ(world.pushed.size(), 1u);
  touch(false);
  EXPECT_EQ(guide.interaction_type, 0u);
  EXPECT_TRUE(world.removed.empty());
  SetActorWorldHooks(nullptr);
}

}  // namespace
}  // namespace app::actor
