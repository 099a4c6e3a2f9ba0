// Gimmick components driven as the running game drives them: settings records make them,
// the behaviour update steps them, and recording links stand in for the action world
// (its player is a harness character), the missions and the world's notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actors/actor_world_hooks.h"
#include "actors/attack_spawner.h"
#include "behaviours/action_world_link.h"
#include "characters/character_links.h"
#include "characters/playable_character.h"
#include "characters/character_status.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "game_data/game_records_disc.h"
#include "game_data/param_table_index.h"
#include "runtime/memory/allocator.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_map.h"
#include "stage/gimmicks/gimmick_watchers.h"
#include "stage/gimmicks/spread_shot.h"

namespace stage_test {
namespace {

using namespace app::actor;
using app::actor::GimmickCategory::kGimmick;
using qor::util::NameHashConst;

// Types: a switch controller, a switch, an access lock (with the access-time reduction),
// an alarm and a turret (with hit points); all have action archives.
constexpr const char* kTypes =
    "record 0x30\nu32 0x130 0x230 0 0 0\nu8 1 1 0 0\n"
    "record 0x31\nu32 0x131 0x231 0 0 0\nu8 1 1 1 0\n"
    "record 0x32\nu32 0x132 0x232 0 0 0\nu8 1 1 1 1\n"
    "record 0x33\nu32 0x133 0x233 0 0 0\nu8 1 1 0 0\n"
    "record 0x34\nu32 0x134 0x234 50 0 0\nu8 1 1 0 0\n";

template <typename... T>
std::vector<uint8_t> Bytes(T... values) {
  std::vector<uint8_t> out;
  auto put = [&](auto v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof(v));
  };
  (put(values), ...);
  return out;
}

class World : public ActionWorldLink {
 public:
  Character* GetPlayer() override { return player; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(Actor* a) override { locked = a; }
  void ClearActorLock(Actor* a) override {
    if (locked == a) locked = nullptr;
  }
  void ResetWorldStateSlot() override {}
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float*) override { return false; }
  Character* player = nullptr;
  Actor* locked = nullptr;
};

class Notifications : public ActorWorldHooks {
 public:
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    if (kind == kNotifyGimmickAlarm) alarms.push_back(static_cast<const GimmickAlarmNotification*>(payload)->alarm_id);
  }
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<uint32_t> alarms;
};

class Missions : public app::game::action::MissionLink {
 public:
  void OnGimmickAccessed(uint32_t id, uint32_t count) override { calls.push_back({id, count}); }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

class Control : public app::game::action::GimmickControlLink {
 public:
  bool IsAlarmEngaged(uint32_t) override { return engaged; }
  bool engaged = false;
};

class Attacks : public AttackSpawner {
 public:
  AttackHandle QueueAttack(const AttackSpawnRequest& r) override {
    requests.push_back(r);
    return AttackHandle{1, static_cast<uint32_t>(requests.size())};
  }
  std::vector<AttackSpawnRequest> requests;
};

// The player as the gimmicks see it: a character without files, placed by the test.
class HarnessPlayer : public PlayableCharacter {
 public:
  HarnessPlayer() : PlayableCharacter("Player", 0) {}
  void Place(float x, float y, float z) {
    const float p[3] = {x, y, z};
    core::SetActorPosition(this, p);
  }
};

class ComponentTest : public game_data_test::GameRecordsTest {
 protected:
  void WriteExtraTables() override { WriteTable("stage_gimmick_base_param", kTypes); }
  void SetUp() override {
    core::EntitySystem::SetInstance(&entities_);
    ASSERT_TRUE(entities_.ReserveEntities(1024));
    GameRecordsTest::SetUp();
    db_->LoadParamTable(app::system::kStageGimmickBaseParam);
    ASSERT_TRUE(WaitTables({app::system::kStageGimmickBaseParam}));
    SetGimmickDatabase(db_.get());
    app::game::SetActiveGimmickMap(&map_);
    app::game::action::SetMissionLink(&missions_);
    SetActionWorldLink(&world_);
    SetActorWorldHooks(&hooks_);
    SetAttackSpawner(&attacks_);
    SetGameFrameTime(1.0f / 60.0f);
  }
  void TearDown() override {
    for (uint32_t id : placed_) map_.Unregister(id);
    map_.DrainRemovals();
    player_.reset();
    SetAttackSpawner(nullptr);
    SetActorWorldHooks(nullptr);
    SetActionWorldLink(nullptr);
    app::game::action::SetMissionLink(nullptr);
    app::game::SetActiveGimmickMap(nullptr);
    SetGimmickDatabase(nullptr);
    GameRecordsTest::TearDown();
    core::EntitySystem::SetInstance(nullptr);
  }
  // Placed through the map, as the chunk locators do, and built at once.
  Gimmick* Place(uint32_t id, uint32_t type, std::vector<uint8_t> extra = {}, uint8_t variant = 0) {
    GimmickSpawnData d;
    d.placement_id = id;
    d.type_id = type;
    d.mission_gimmick_id = 0x7000 + id;
    d.game_flag_ids[0] = 0x100;
    d.game_flag_ids[2] = 0x44;
    d.variant = variant;
    d.extra_copy = std::move(extra);
    EXPECT_TRUE(map_.Register(1, id, d, 1));
    map_.Generate(app::game::GimmickMap::kUnlimited);
    placed_.push_back(id);
    Gimmick* g = nullptr;
    map_.WithSpawned(id, [&](Gimmick* s) { g = s; });
    return g;
  }
  static void Setting(Gimmick* g, const char* name, const std::vector<uint8_t>& payload) {
    g->OnParamMessage(qor::util::NameHash(name), payload.data(), static_cast<uint32_t>(payload.size()));
  }
  static bool Command(Gimmick* g, const char* name, uint8_t arg = 0) {
    return g->ExecuteCommand(kGimmick, qor::util::NameHash(name), &arg);
  }
  static bool Condition(Gimmick* g, const char* name, uint8_t arg) {
    return g->TestCondition(kGimmick, qor::util::NameHash(name), &arg, 1);
  }
  static uint32_t FlagWord(Gimmick* g) { return g->FindComponent<ActorComponentForStandardAction>()->flag_word; }
  HarnessPlayer* MakePlayer() {
    player_ = std::make_unique<HarnessPlayer>();
    world_.player = player_.get();
    return player_.get();
  }

  // The switch puzzle: controller 0x600 over switches 0x601-0x603, 10 s with a warning
  // over the last 3.
  Gimmick* MakePuzzle(std::vector<Gimmick*>* switches) {
    for (uint32_t i = 1; i <= 3; ++i) {
      Gimmick* s = Place(0x600 + i, 0x31);
      Setting(s, "SwitchControlTargetSetting", {});
      switches->push_back(s);
    }
    Gimmick* c = Place(0x600, 0x30, Bytes(0x601u, 0x602u, 0x603u, -5.0f, 0.0f, -5.0f, 5.0f, 2.0f, 5.0f));
    Setting(c, "SwitchControlSetting", Bytes(10.0f, 3.0f));
    return c;
  }

  core::EntitySystem entities_{qor::memory::GlobalAllocator()};
  app::game::GimmickMap map_{nullptr, qor::memory::GlobalAllocator(), 64};
  std::vector<uint32_t> placed_;
  World world_;
  Notifications hooks_;
  Missions missions_;
  Attacks attacks_;
  std::unique_ptr<HarnessPlayer> player_;
};

TEST_F(ComponentTest, ASwitchPuzzleSolvedInTimeTellsTheMissionsOnce) {
  std::vector<Gimmick*> s;
  Gimmick* c = MakePuzzle(&s);
  auto* control = c->switch_control();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->entry_count, 3u);
  EXPECT_FLOAT_EQ(c->location.max[1], 2.0f) << "the puzzle box becomes the bounds";
  for (int i = 0; i < 4; ++i) c->OnBehaviorUpdate(0.1f);  // one switch found per update
  ASSERT_EQ(control->resolved, 1);
  for (Gimmick* g : s) {
    EXPECT_EQ(g->access_type, 5u);
    EXPECT_FLOAT_EQ(g->access_range, 3.0f);
    EXPECT_EQ(g->switch_target()->controller, c);
  }
  EXPECT_TRUE(Command(s[0], "SetSwitchState", 1));
  EXPECT_TRUE(Condition(s[0], "IsSwitchTriggered", 1));
  EXPECT_FALSE(Condition(s[1], "IsSwitchTriggered", 1));
  c->OnBehaviorUpdate(0.1f);
  EXPECT_EQ(world_.locked, c) << "the timer runs and the world is locked on the puzzle";
  EXPECT_FALSE(Condition(s[0], "IsSwitchTriggered", 1)) << "a trigger lasts one update";
  EXPECT_NE(FlagWord(s[1]) & (1u << 21), 0u) << "one switch on";
  Command(s[1], "SetSwitchState", 1);
  c->OnBehaviorUpdate(0.1f);
  EXPECT_EQ(s[0]->access_type, 0u) << "a switch that is on cannot be worked";
  Command(s[2], "SetSwitchState", 1);
  c->OnBehaviorUpdate(0.1f);
  EXPECT_EQ(control->solved, 1);
  ASSERT_EQ(missions_.calls.size(), 1u);
  EXPECT_EQ(missions_.calls[0], (std::pair<uint32_t, uint32_t>{0x7600, 1}));
  EXPECT_EQ(world_.locked, nullptr);
  for (int i = 0; i < 5; ++i) c->OnBehaviorUpdate(0.1f);
  EXPECT_EQ(missions_.calls.size(), 1u);
  for (Gimmick* g : s) {
    EXPECT_EQ(FlagWord(g) & (0xFu << 20), 1u << 23) << "three on";
    EXPECT_EQ(g->access_type, 0u);
  }
}

TEST_F(ComponentTest, ThePuzzleTimesOutAndASolvedOneStartsSolved) {
  std::vector<Gimmick*> s;
  Gimmick* c = MakePuzzle(&s);
  for (int i = 0; i < 4; ++i) c->OnBehaviorUpdate(0.1f);
  Command(s[0], "SetSwitchState", 1);
  Command(s[1], "SetSwitchState", 1);
  c->OnBehaviorUpdate(6.9f);
  EXPECT_EQ(FlagWord(s[2]) & ActorComponentForStandardAction::kFlagWarning, 0u);
  c->OnBehaviorUpdate(0.2f);
  EXPECT_NE(FlagWord(s[2]) & ActorComponentForStandardAction::kFlagWarning, 0u) << "within 3 s of the limit";
  c->OnBehaviorUpdate(3.0f);
  EXPECT_FLOAT_EQ(c->switch_control()->timer, 0.0f);
  EXPECT_EQ(world_.locked, nullptr);
  for (Gimmick* g : s) EXPECT_EQ(g->access_type, 5u) << "all off and open again";
  EXPECT_TRUE(missions_.calls.empty());
  // A switch going away unresolves the puzzle.
  map_.Unregister(0x603);
  map_.DrainRemovals();
  c->OnBehaviorUpdate(0.1f);
  EXPECT_EQ(c->switch_control()->resolved, 0);

  db_->SetGameFlag(0x100);
  std::vector<Gimmick*> t;
  for (uint32_t i = 1; i <= 2; ++i) {
    t.push_back(Place(0x700 + i, 0x31));
    Setting(t.back(), "SwitchControlTargetSetting", {});
  }
  Gimmick* solved = Place(0x700, 0x30, Bytes(0x701u, 0x702u, 0u, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f));
  Setting(solved, "SwitchControlSetting", Bytes(10.0f, 3.0f));
  EXPECT_EQ(solved->switch_control()->solved, 1) << "its game flag was set";
  EXPECT_EQ(solved->switch_control()->entry_count, 2u);
  for (int i = 0; i < 2; ++i) solved->OnBehaviorUpdate(0.1f);
  for (Gimmick* g : t) {
    EXPECT_TRUE(Condition(g, "IsSwitchTriggered", 1)) << "triggered once when resolved";
    EXPECT_EQ(g->access_type, 0u);
  }
  solved->OnBehaviorUpdate(0.1f);
  for (Gimmick* g : t) EXPECT_FALSE(Condition(g, "IsSwitchTriggered", 1));
  EXPECT_TRUE(missions_.calls.empty());
}

// The player's interaction sets the request bit of the gimmick's StandardAction word. The
// gimmick's own conditions know no request; the actor's "interaction" "requested" answers
// the bit without taking it, and the access lock's update (active or not) takes it.
TEST_F(ComponentTest, TheRequestBitIsTheActorsConditionAndTheAccessLockTakesIt) {
  Gimmick* box = Place(0x801, 0x33, {}, 1);
  auto* action = box->FindComponent<app::actor::ActorComponentForStandardAction>();
  ASSERT_NE(action, nullptr);
  const auto requested = [box] {
    return box->TestCondition(ActionCategory::kInteraction, NameHashConst("requested"), nullptr, 0);
  };
  EXPECT_FALSE(requested()) << "nothing asked";
  action->flag_word |= app::actor::ActorComponentForStandardAction::kFlagRequest | 0x100u;
  EXPECT_FALSE(Condition(box, "IsAccessRequested", 0)) << "not a gimmick condition";
  EXPECT_FALSE(box->TestCondition(kGimmick, NameHashConst("requested"), nullptr, 0)) << "nor in the gimmick's category";
  EXPECT_TRUE(requested());
  EXPECT_TRUE(requested()) << "the condition leaves the bit";
  box->OnBehaviorUpdate(0.1f);
  EXPECT_TRUE(requested()) << "no lock: nothing takes it";
  Setting(box, "AccessLockSetting", Bytes(1.0f, 1.0f, 1.0f));
  ASSERT_NE(box->access_lock(), nullptr);
  box->OnBehaviorUpdate(0.1f);
  EXPECT_FALSE(requested()) << "the inactive lock took it";
  EXPECT_EQ(action->flag_word, 0x100u) << "the other bits stay";
}

TEST_F(ComponentTest, AccessLockAndShortOrRepeatedSettings) {
  Gimmick* lock = Place(0x800, 0x32, {}, 1);
  EXPECT_TRUE(Condition(lock, "IsAccessLockComplete", 0)) << "no lock component: complete";
  Setting(lock, "AccessLockSetting", Bytes(1.0f, 0.5f));  // short: ignored
  EXPECT_EQ(lock->access_lock(), nullptr);
  Setting(lock, "AccessLockSetting", Bytes(1.0f, 0.5f, 2.0f));
  ASSERT_NE(lock->access_lock(), nullptr);
  EXPECT_FLOAT_EQ(lock->access_lock()->required_time, 0.5f) << "the variant's time";
  Setting(lock, "AccessLockSetting", Bytes(9.0f, 9.0f, 9.0f));
  EXPECT_FLOAT_EQ(lock->access_lock()->required_time, 0.5f) << "the second setting is ignored";
  EXPECT_FALSE(Condition(lock, "IsAccessLockComplete", 0));
  Command(lock, "StartAccessLock");
  for (int i = 0; i < 20; ++i) lock->OnBehaviorUpdate(5.0f);  // the behaviour step is not used
  EXPECT_NEAR(lock->access_lock()->progress, 20.0f / 30.0f, 1e-4f);
  for (int i = 0; i < 10; ++i) lock->OnBehaviorUpdate(0.0f);
  EXPECT_TRUE(Condition(lock, "IsAccessLockComplete", 0));
  Command(lock, "ResetAccessLock");
  EXPECT_FALSE(Condition(lock, "IsAccessLockComplete", 0));

  struct Case {
    const char* setting;
    uint32_t size;
  };
  const Case shorts[] = {{"AlarmSetting", kAlarmSettingSize - 1},
                         {"TurretSetting", kTurretSettingSize - 1},
                         {"AlwaysEffectorSetting", kAlwaysEffectorSettingSize - 1}};
  Gimmick* g = Place(0x801, 0x33);
  for (const Case& c : shorts) Setting(g, c.setting, std::vector<uint8_t>(c.size, 0xFF));
  EXPECT_EQ(g->alarm(), nullptr);
  EXPECT_EQ(g->turret(), nullptr);
  EXPECT_EQ(g->effector(), nullptr);
  g->OnParamMessage(NameHashConst("TurretSetting"), nullptr, 100);
  EXPECT_EQ(g->turret(), nullptr);
}

TEST_F(ComponentTest, TheEffectorFollowsTheRangeLevel) {
  Gimmick* g = Place(0x900, 0x33, {}, 2);
  std::vector<uint8_t> payload(kAlwaysEffectorSettingSize, 0);
  const uint32_t ids[3] = {0xA0, 0xA1, 0xA2};  // variant 2's slots
  std::memcpy(payload.data() + 48 + 24 * 2, ids, sizeof(ids));
  std::memcpy(payload.data() + 28, Bytes(1.0f, 1.0f, 1.0f).data(), 12);
  Setting(g, "AlwaysEffectorSetting", payload);
  auto* e = g->effector();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->interval_mode, 0) << "interval 0: kept playing";
  EXPECT_EQ(e->effect_ids[2], 0xA2u);
  const int8_t levels[] = {1, 2, 5, -1, 0};
  const int32_t slots[] = {2, 1, 0, -1, 2};
  for (int i = 0; i < 5; ++i) {
    g->SetRangeLevel(levels[i]);
    g->OnBehaviorUpdate(0.1f);
    EXPECT_EQ(e->current_slot, slots[i]) << int{levels[i]};
  }
  Command(g, "Break");
  EXPECT_EQ(e->active, 0);
  EXPECT_EQ(e->current_slot, -1);
}

class AlarmTest : public ComponentTest {
 protected:
  // An alarm at the origin looking along +z (eye, yaw and pitch on the root), range 10,
  // a view of 60 degrees, sweeping at `speed` between -1 and 1 with pauses of 0.5 s.
  Gimmick* MakeAlarm(float speed, uint32_t alarm_id = 0x44) {
    Gimmick* g = Place(0xB00 + static_cast<uint32_t>(placed_.size()), 0x33);
    g->game_flag_ids[2] = alarm_id;
    g->RefreshAll();
    std::vector<uint8_t> payload(kAlarmSettingSize, 0);
    auto put = [&](uint32_t at, float v) { std::memcpy(payload.data() + at, &v, 4); };
    put(16, 10.0f);
    put(20, 1.0471976f);
    put(60, speed);
    put(64, -1.0f);
    put(68, 1.0f);
    put(80, 0.5f);
    Setting(g, "AlarmSetting", payload);
    return g;
  }
};

TEST_F(AlarmTest, TheSweepTurnsTowardItsFirstLimitAndPausesThere) {
  Gimmick* g = MakeAlarm(-1.0f);
  GimmickComponentForAlarm* a = g->alarm();
  ASSERT_NE(a, nullptr);
  a->UpdateAlarm(0.5f);
  EXPECT_FLOAT_EQ(a->yaw, -0.5f) << "a negative speed heads for yawMin";
  a->UpdateAlarm(0.6f);
  EXPECT_FLOAT_EQ(a->yaw, -1.0f);
  EXPECT_FLOAT_EQ(a->sweep_speed, 1.0f) << "reversed at the limit";
  a->UpdateAlarm(0.25f);
  a->UpdateAlarm(0.25f);
  EXPECT_FLOAT_EQ(a->yaw, -1.0f) << "held for the pause";
  a->UpdateAlarm(0.25f);
  EXPECT_FLOAT_EQ(a->yaw, -0.75f);
}

TEST_F(AlarmTest, SeeingThePlayerInsideTheConeNotifiesOnce) {
  Gimmick* g = MakeAlarm(0.0f);
  GimmickComponentForAlarm* a = g->alarm();
  HarnessPlayer* p = MakePlayer();
  struct Case {
    float x, z;
    bool seen;
  };
  // The cone's half angle is 30 degrees; range 10 along the view.
  const float edge = 0.5235988f;
  const Case cases[] = {
      {6.0f * std::sin(edge - 0.01f), 6.0f * std::cos(edge - 0.01f), true},
      {6.0f * std::sin(edge + 0.01f), 6.0f * std::cos(edge + 0.01f), false},
      {0.0f, 10.1f, false},
      {0.0f, -3.0f, false},
  };
  for (const Case& c : cases) {
    if (c.seen) continue;
    p->Place(c.x, 0.0f, c.z);
    a->UpdateAlarm(0.1f);
    EXPECT_EQ(a->triggered, 0) << c.x << "," << c.z;
  }
  EXPECT_TRUE(hooks_.alarms.empty());
  p->Place(0.0f, 0.0f, 5.0f);
  p->playable_status()->concealment[0] = p->playable_status()->concealment[1] = 1;
  a->UpdateAlarm(0.1f);
  EXPECT_EQ(a->triggered, 0) << "concealed";
  p->playable_status()->concealment[1] = 0;
  p->Place(cases[0].x, 0.0f, cases[0].z);
  a->UpdateAlarm(0.1f);
  EXPECT_EQ(a->triggered, 1) << "just inside the edge";
  EXPECT_NE(g->FindComponent<ActorComponentForAttackAction>()->request_bits & 1u, 0u);
  Control control;
  control.engaged = true;
  app::game::action::SetGimmickControlLink(&control);
  for (int i = 0; i < 5; ++i) a->UpdateAlarm(0.1f);
  ASSERT_EQ(hooks_.alarms, std::vector<uint32_t>{0x44}) << "one notification while engaged";
  control.engaged = false;
  p->Place(0.0f, 0.0f, -3.0f);
  a->UpdateAlarm(0.1f);
  EXPECT_EQ(a->triggered, 0) << "reset once nobody is engaged";
  app::game::action::SetGimmickControlLink(nullptr);
}

TEST_F(AlarmTest, AnAlarmWithoutIdTriggersSilentlyAndStays) {
  Gimmick* g = MakeAlarm(0.0f, 0);
  HarnessPlayer* p = MakePlayer();
  p->Place(0.0f, 0.0f, 4.0f);
  g->alarm()->UpdateAlarm(0.1f);
  EXPECT_EQ(g->alarm()->triggered, 1);
  p->Place(0.0f, 0.0f, -4.0f);
  for (int i = 0; i < 3; ++i) g->alarm()->UpdateAlarm(0.1f);
  EXPECT_EQ(g->alarm()->triggered, 1);
  EXPECT_TRUE(hooks_.alarms.empty());
  Command(g, "Break");
  EXPECT_EQ(g->alarm()->triggered, 0);
}

TEST(AlarmGeometry, DegenerateSegmentsAndRangeZero) {
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  float q[3];
  const float a[3] = {0.0f, 1.0f, 5.0f};
  EXPECT_TRUE(AlarmConeSees(a, a, dir, 10.0f, 0.5f, q)) << "a point player";
  EXPECT_FLOAT_EQ(q[2], 5.0f);
  EXPECT_FALSE(AlarmConeSees(a, a, dir, 0.0f, -1.0f, q)) << "range 0 sees nothing";
  const float p[3] = {0.0f, -1.0f, 5.0f};
  EXPECT_TRUE(AlarmConeSees(a, p, dir, 10.0f, 0.99f, q));
  EXPECT_NEAR(q[1], 0.0f, 1e-6f) << "the segment's point nearest the view line";
  // (3, 0, 4) lies exactly on the edge of a cone whose half angle has cosine 0.8.
  const float edge[3] = {3.0f, 0.0f, 4.0f};
  EXPECT_TRUE(AlarmConeSees(edge, edge, dir, 10.0f, 0.8f, q)) << "on the edge";
  EXPECT_FALSE(AlarmConeSees(edge, edge, dir, 10.0f, std::nextafter(0.8f, 1.0f), q)) << "just outside";
  EXPECT_TRUE(AlarmConeSees(edge, edge, dir, 10.0f, -0.5f, q)) << "a cone wider than a half space";
  const float behind[3] = {3.0f, 0.0f, -4.0f};
  EXPECT_FALSE(AlarmConeSees(behind, behind, dir, 10.0f, -0.5f, q)) << "behind even a wide cone";
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  ClosestPointToViewSegment(a, p, zero, q);  // a view of no length
  EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]));
}

TEST(TurretAngles, StepAngleTakesTheShortWay) {
  struct Case {
    float current, target, step, expected;
  };
  const Case cases[] = {
      {3.0f, -2.0f, 0.5f, 3.5f}, {3.0f, -3.0f, 0.5f, -3.0f}, {0.0f, 1.0f, 0.25f, 0.25f},
      {0.0f, -1.0f, 0.25f, -0.25f}, {1.0f, 1.1f, 0.25f, 1.1f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(StepAngle(c.current, c.target, c.step), c.expected) << c.current;
  float yaw, pitch;
  const float up[3] = {0.0f, 1.0f, 0.0f};
  DirectionAngles(up, &yaw, &pitch);
  EXPECT_FLOAT_EQ(yaw, 0.0f);
  EXPECT_FLOAT_EQ(pitch, -1.5707964f);
}

TEST_F(ComponentTest, TheTurretTracksAndItsBurstNarrows) {
  EXPECT_FLOAT_EQ(SpreadShotLimit(100.0f, 1, 2.0f, 10.0f, 3), 1.0f) << "half the radius on the first shot";
  EXPECT_FLOAT_EQ(SpreadShotLimit(100.0f, 2, 2.0f, 10.0f, 3), 0.0f);
  EXPECT_FLOAT_EQ(SpreadShotLimit(5.0f, 1, 2.0f, 10.0f, 3), 0.5f) << "closer than the spread distance";
  EXPECT_FLOAT_EQ(SpreadShotLimit(100.0f, 0, 2.0f, 10.0f, 1), 0.0f);

  Gimmick* g = Place(0xC00, 0x34);
  g->RefreshAll();
  // Range 20, 1 rad/s both ways, pitch within +-1, yaw within +-1.5, spread 2 over 10
  // units, bursts of 3.
  Setting(g, "TurretSetting", Bytes(0u, 20.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.5f, 1.5f, 2.0f, 10.0f, 3u));
  GimmickComponentForTurret* t = g->turret();
  ASSERT_NE(t, nullptr);
  HarnessPlayer* p = MakePlayer();
  p->Place(10.0f, 0.0f, 10.0f);  // 45 degrees to the right
  g->OnBehaviorUpdate(0.25f);
  EXPECT_FLOAT_EQ(t->yaw, 0.25f);
  EXPECT_EQ(g->FindComponent<ActorComponentForAttackAction>()->request_bits & 1u, 0u) << "still turning";
  for (int i = 0; i < 3; ++i) g->OnBehaviorUpdate(0.25f);
  EXPECT_NEAR(t->yaw, 0.7853982f, 1e-5f);
  EXPECT_NE(g->FindComponent<ActorComponentForAttackAction>()->request_bits & 1u, 0u) << "on target: fire";
  p->Place(-10.0f, 0.0f, -1.0f);  // behind its yaw limits
  g->OnBehaviorUpdate(0.25f);
  EXPECT_EQ(g->FindComponent<ActorComponentForAttackAction>()->request_bits & 1u, 0u);

  const auto fire = Bytes(0x77u, 0u, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(g->HandleEvent(GimmickCategory::kTurret, NameHashConst("Fire"), fire.data(),
                               static_cast<uint32_t>(fire.size()), 0));
  }
  EXPECT_TRUE(g->HandleEvent(GimmickCategory::kTurret, NameHashConst("Fire"), fire.data(), 8, 0)) << "short: no shot";
  ASSERT_EQ(attacks_.requests.size(), 3u);
  EXPECT_EQ(t->shot_count, 3u);
  EXPECT_EQ(attacks_.requests[0].attack_id, 0x77u);
  EXPECT_FLOAT_EQ(attacks_.requests[0].origin[2], 0.0f) << "from the root";
  EXPECT_EQ(attacks_.requests[0].owner, g);
}

}  // namespace
}  // namespace stage_test
