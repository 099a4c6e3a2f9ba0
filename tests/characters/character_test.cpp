#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "actors/param_set.h"
#include "character_fixture.h"
#include "characters/character_links.h"
#include "characters/character_status.h"
#include "characters/value_ramp.h"
#include "actors/actor_world_hooks.h"
#include "entity/core/entity_operations.h"
#include "formats/param_set_writer.h"

namespace app::actor {
namespace {

using testing::H;

TEST(CharacterFade, RampTable) {
  struct Case {
    const char* what;
    float from, to, duration;
    std::vector<float> steps;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"duration 0 jumps without dividing", 1.0f, 0.25f, 0.0f, {0.1f}, {0.25f}},
      {"a negative duration jumps", 1.0f, 0.0f, -2.0f, {0.1f}, {0.0f}},
      {"halfway, then the end", 1.0f, 0.0f, 1.0f, {0.5f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}},
      {"a long frame past the end lands on the target", 0.0f, 0.8f, 1.0f, {0.25f, 5.0f}, {0.2f, 0.8f}},
      {"clamped to opacity 0..1", 0.5f, 3.0f, 1.0f, {0.5f, 1.0f}, {1.0f, 1.0f}},
      {"a target below 0 is clamped", 0.5f, -1.0f, 1.0f, {0.1f, 2.0f}, {0.35f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValueRamp ramp;
    ramp.Set(c.from);
    ramp.Start(c.to, c.duration);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      ramp.Step(c.steps[i]);
      EXPECT_NEAR(ramp.current, c.expected[i], 1e-6f) << "step " << i;
    }
  }
}

class CharacterTest : public testing::CharacterFixture {};

TEST_F(CharacterTest, FadeFollowsTheGameFrameTime) {
  Character c("fader", 1);
  SetGameFrameTime(0.25f);
  c.StartFade(0.0f, 1.0f);
  c.StepCharacter(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(c.fade(), 0.75f);
  c.ResetCharacterFade();
  EXPECT_FLOAT_EQ(c.fade(), 1.0f);
  // The other two ramps advance while started and stop at their targets.
  c.StartRamp(1, 0.0f, 0.5f);
  c.StartRamp(2, 0.3f, 0.0f);
  c.StepCharacter(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(c.ramps[1].current, 0.5f);
  EXPECT_FLOAT_EQ(c.ramps[2].current, 0.3f) << "no duration: the target at the next step";
  c.StepCharacter(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(c.ramps[1].current, 0.0f);
  EXPECT_EQ(c.ramp_active, 0u);
  SetGameFrameTime(1.0f / 60.0f);
}

// The camera fade: hidden within 0.5 of the eye, whole from 1.5 on, linear between; a
// non-finite eye keeps the fade it had.
TEST_F(CharacterTest, TheCameraFadeHidesACharacterCloseToTheEye) {
  Character c("near", 1);
  c.SetActorPositionXYZ(2.0f, 1.0f, -3.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float eye[3];
    float fade;
  } rows[] = {
      {{2.0f, 1.0f, -3.0f}, 0.0f}, {{2.0f, 1.4f, -3.0f}, 0.0f}, {{2.0f, 1.0f, -2.0f}, 0.5f},
      {{2.6f, 1.8f, -3.0f}, 0.5f}, {{nan, 0.0f, 0.0f}, 0.5f},   {{2.0f, 1.0f, -1.5f}, 1.0f},
      {{40.0f, 9.0f, 7.0f}, 1.0f},
  };
  for (const Row& row : rows) {
    c.UpdateCameraFade(row.eye);
    EXPECT_NEAR(c.camera_fade(), row.fade, 1e-5f) << row.eye[0] << " " << row.eye[1] << " " << row.eye[2];
  }
  c.UpdateCameraFade(nullptr);
  EXPECT_FLOAT_EQ(c.camera_fade(), 1.0f);
}

TEST_F(CharacterTest, FormKeysAndTheNoFormRules) {
  EXPECT_EQ(FormHashToIndex(H("FORM1")), 0u);
  EXPECT_EQ(FormHashToIndex(H("form1")), 0u);
  EXPECT_EQ(FormHashToIndex(H("FORM2")), 1u);
  EXPECT_EQ(FormHashToIndex(H("form4")), 3u);
  EXPECT_EQ(FormHashToIndex(H("FORM5")), Character::kNoForm);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(FormHashToIndex(FormIndexToHash(i)), i);
  EXPECT_EQ(FormIndexToHash(200), H("FORM1")) << "other indices: index 0's name";

  Character c("former", 1);
  EXPECT_EQ(c.form_index(), Character::kNoForm) << "no form before the files arrived";
  EXPECT_FALSE(c.IsInForm(H("FORM1")));
  EXPECT_FALSE(c.IsInForm(H("unknown"))) << "an unknown key maps to 255, still not a form";
  EXPECT_TRUE(c.ChangeForm(1));
  EXPECT_TRUE(c.IsInForm(H("FORM2")));
  EXPECT_TRUE(c.IsInForm(H("form2")));
  EXPECT_FALSE(c.IsInForm(H("FORM1")));
  EXPECT_FALSE(c.ChangeForm(4)) << "past the four forms nothing changes";
  EXPECT_EQ(c.form_index(), 1u);
  EXPECT_EQ(c.ScaleBySpeed(2.0f), 2.0f) << "no form record: factor 1";
}

TEST_F(CharacterTest, TypeNameAndFlagWords) {
  Character c("flags", 1);
  EXPECT_EQ(H("app::actor::Character"), Character::kTypeHash);
  EXPECT_TRUE(c.HasTypeName(H("app::actor::Character")));
  EXPECT_TRUE(c.HasTypeName(H("app::actor::Actor")));
  EXPECT_FLOAT_EQ(c.eye_height, 1.5f);
  c.SetNpcControlled(true);
  c.SetFlag18(true);
  c.SetLocomotionFlag(true);
  EXPECT_EQ(c.flag_word, Character::kFlagNpcControlled | Character::kFlagWantsMembers | Character::kFlagInBarrel);
  EXPECT_TRUE(c.IsNpcControlled());
  c.SetNpcControlled(false);
  EXPECT_FALSE(c.IsNpcControlled());
  EXPECT_TRUE(c.HasFlag18());
  // Bit 11 of the flag word (behaviour events) is not the control word's HasFlag11.
  c.SetFlag(Character::kFlagBehavior11, true);
  EXPECT_FALSE(c.HasFlag11());
  c.SetControlFlag(Character::kControlFlag11, true);
  EXPECT_TRUE(c.HasFlag11());
  EXPECT_FALSE(c.HasFlag12());
}

// Extra components that log their calls.
struct LoggingExtra : CharacterExtraComponent {
  LoggingExtra(const char* n, uint32_t order, std::string* log, bool conceals = false, bool mode = false)
      : CharacterExtraComponent(qor::util::NameHash(n), order), name(n), log(log), conceals(conceals), mode(mode) {}
  void Step(Character&, float, bool dead) override { *log += name + (dead ? "!" : "") + " "; }
  bool OnFormChanged(Character&, uint8_t form, float scale) override {
    *log += name + ":" + std::to_string(form) + "x" + std::to_string(static_cast<int>(scale * 100)) + " ";
    const bool was = conceals && concealing;
    concealing = false;
    return was;
  }
  void OnNeutralReset(Character&, bool keep) override { *log += name + (keep ? "=keep " : "=end "); }
  bool IsExtraModeReady() const override { return ready; }
  bool IsExtraModeControl() const override { return mode; }
  std::string name;
  std::string* log;
  bool conceals;
  bool mode;
  bool concealing = true;
  bool ready = true;
};

struct HalvingModifier : StatusModifier {
  float Query(uint32_t kind, float value) const override { return kind == 2 ? value * 0.5f : kind == 3 ? value + 0.25f : value; }
};

TEST_F(CharacterTest, ChangeFormTellsTheExtraModeAndLiftsTheStealth) {
  Character c("boss", 1);
  std::string log;
  auto* stealth = new LoggingExtra("stealth", CharacterExtraComponent::kOrderStealth, &log, true);
  auto* mode = new LoggingExtra("mode", CharacterExtraComponent::kOrderExtraMode, &log, false, true);
  ASSERT_TRUE(c.AddCharacterComponent(stealth));  // added first, stepped last
  ASSERT_TRUE(c.AddCharacterComponent(mode));
  EXPECT_EQ(c.GetExtraModeControlComponent(), mode);
  HalvingModifier modifier;
  c.status_modifier = &modifier;
  c.character_status()->hit_points = {100, 100, 0, 0, 0};
  c.SetControlFlag(Character::kControlConcealed, true);
  c.StartFade(0.0f, 0.0f);
  c.StepCharacter(0.0f);
  EXPECT_EQ(c.fade(), 0.0f);

  log.clear();
  ASSERT_TRUE(c.ChangeForm(2));
  EXPECT_EQ(log, "mode:2x50 stealth:2x50 ") << "the timer's start takes modifier kind 2 only";
  EXPECT_EQ(c.fade(), 1.0f) << "the stealth is lifted: full opacity";
  EXPECT_EQ(c.control_flags & Character::kControlConcealed, 0u);

  c.SetControlFlag(Character::kControlConcealed, true);
  log.clear();
  ASSERT_TRUE(c.ChangeForm(0));
  EXPECT_EQ(log, "mode:0x125 stealth:0x125 ") << "its end takes kind 3 only";
  EXPECT_NE(c.control_flags & Character::kControlConcealed, 0u) << "a stealth no longer active lifts nothing";

  log.clear();
  c.StepCharacter(1.0f / 60.0f);
  EXPECT_EQ(log, "mode stealth ");
  mode->ready = false;
  EXPECT_FALSE(c.IsExtraModeReady());
  log.clear();
  c.RequestNeutralState();
  c.RequestNeutralState(true);
  EXPECT_EQ(log, "mode=end stealth=end mode=keep stealth=keep ");
  c.character_status()->hit_points.current = 0;
  log.clear();
  c.StepCharacter(1.0f / 60.0f);
  EXPECT_EQ(log, "mode! stealth! ") << "the death test reaches the steps";
}

// A behaviour component that logs every call and answers as told.
struct FakeBehavior : CharacterComponentForStateBehavior {
  FakeBehavior(Character* owner, std::string* log) : CharacterComponentForStateBehavior(owner), log(log) {}
  bool BeginBehavior(uint32_t key) override {
    *log += "begin ";
    if (key == H("RUN")) {
      update_function = [](CharacterComponentForStateBehavior* self, float step) {
        auto* me = static_cast<FakeBehavior*>(self);
        *me->log += "update ";
        me->last_step = step;
        return me->finish;
      };
      exit_function = [](CharacterComponentForStateBehavior* self) { *static_cast<FakeBehavior*>(self)->log += "exit "; };
      primary_work = &work;
      keep_primary_work = 1;
      return true;
    }
    return false;
  }
  bool QueryBehaviorCondition(uint32_t, uint32_t name, const void*, uint32_t, bool* result) override {
    if (name != H("mine")) return false;
    *result = true;
    return true;
  }
  bool ExecuteBehaviorCommand(uint32_t, uint32_t name, const void*) override { return name == H("claimed"); }
  bool HandleBehaviorEvent(uint32_t, uint32_t name, const void*, uint32_t, uint32_t) override {
    *log += "event ";
    return name == H("claimed");
  }
  void LeaveBehavior(float step) override {
    *log += "leave ";
    CharacterComponentForStateBehavior::LeaveBehavior(step);
  }
  std::string* log;
  bool finish = false;
  float last_step = -1.0f;
  BehaviorWorkBase work;
};

TEST_F(CharacterTest, HooksReachTheComponentExitBeforeEnterAndItAnswersFirst) {
  Character c("runner", 1);
  std::string log;
  auto* behavior = new FakeBehavior(&c, &log);
  ASSERT_TRUE(c.SetStateBehaviorComponent(behavior));
  FakeBehavior second(&c, &log);
  EXPECT_FALSE(c.SetStateBehaviorComponent(&second)) << "one component per character";
  EXPECT_EQ(c.GetComponent(CharacterComponentForStateBehavior::kRoleKey), behavior);
  EXPECT_EQ(GetStateBehaviorComponent(&c), behavior);
  Run(c, Chain({"RUN", "IDLE"}));
  c.time_scale = 0.5f;
  Frame(c);
  EXPECT_EQ(log, "begin update leave ");
  EXPECT_FLOAT_EQ(behavior->last_step, 0.016666666f * 0.5f);
  EXPECT_EQ(behavior->primary_work, &behavior->work);

  // The component answers the conditions it claims; the state changes with the old
  // behaviour's exit before the new one begins, and an unknown key leaves no work.
  log.clear();
  behavior->finish = true;
  EXPECT_TRUE(c.TestCondition(H("input"), H("mine"), nullptr, 0)) << "the component's answer ends the request";
  EXPECT_FALSE(c.TestCondition(H("input"), H("next1"), nullptr, 0));
  c.OnStateExit(H("RUN"));
  c.OnStateEnter(H("IDLE"));
  EXPECT_EQ(log, "exit begin ");
  EXPECT_EQ(behavior->primary_work, nullptr) << "unmarked works are released";
  EXPECT_EQ(behavior->update_function, nullptr);
  EXPECT_EQ(behavior->needs_reset, 0);

  log.clear();
  EXPECT_TRUE(c.HandleEvent(H("character"), H("claimed"), nullptr, 0, 0));
  EXPECT_FALSE(c.HandleEvent(H("character"), H("other"), nullptr, 0, 0));
  EXPECT_EQ(log, "event event ");
  EXPECT_TRUE(c.ExecuteCommand(H("behavior"), H("claimed"), nullptr));
  EXPECT_EQ(c.state_machine->next_behavior, 0u) << "claimed: the actor's own command did not run";

  // A discard mid-behaviour runs the exit once; the next leave drops the works.
  log.clear();
  c.OnStateEnter(H("RUN"));
  c.Discard();
  EXPECT_EQ(log, "begin exit ");
  EXPECT_EQ(behavior->needs_reset, 1);
  EXPECT_EQ(behavior->primary_work, &behavior->work);
  behavior->LeaveBehavior(0.0f);
  EXPECT_EQ(behavior->primary_work, nullptr);
}

// A registered type: its component and a companion extra component.
std::string* g_made = nullptr;
CharacterComponentForStateBehavior* MakeBattle(Character* owner, const uint8_t*, uint32_t size) {
  if (g_made != nullptr) *g_made += "battle(" + std::to_string(size) + ") ";
  owner->AddCharacterComponent(new CharacterComponentForActionLimiter);
  return new CharacterComponentForStateBehavior(owner);
}
CharacterComponentForStateBehavior* MakeOther(Character* owner, const uint8_t*, uint32_t) {
  if (g_made != nullptr) *g_made += "other ";
  return new CharacterComponentForStateBehavior(owner);
}

std::vector<uint8_t> Params(const std::vector<formats::ParamSetEntry>& entries) {
  formats::ParamSetBlock block;
  block.entries = entries;
  return formats::BuildParamSet(block);
}

TEST_F(CharacterTest, RegistryMakesKnownTypesOnceAndThePlainComponentOtherwise) {
  std::string made;
  g_made = &made;
  EXPECT_TRUE(RegisterStateBehaviorType(H("common"), &MakeBattle));
  EXPECT_FALSE(RegisterStateBehaviorType(H("common"), &MakeOther)) << "the first registration holds";
  EXPECT_TRUE(RegisterStateBehaviorType(H("dagger"), &MakeOther));

  struct Case {
    const char* what;
    std::vector<uint8_t> params;
    const char* made;
    bool limiter;
  };
  const uint32_t type = CharacterRecord::kStateBehaviorType;
  const Case cases[] = {
      {"a known type with its companion", Params({{type, formats::ParamWords({H("common"), 7})}}), "battle(4) ", true},
      {"a second StateBehaviorType is ignored",
       Params({{type, formats::ParamWords({H("common")})}, {type, formats::ParamWords({H("dagger")})}}), "battle(0) ",
       true},
      {"an unknown type makes nothing", Params({{type, formats::ParamWords({H("nobody")})}}), "", false},
      {"a short record is ignored", Params({{type, {0x01, 0x02}}}), "", false},
      {"no record at all", Params({}), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    made.clear();
    Character ch("typed", 1);
    ApplyParamSet(&ch, c.params.data(), c.params.size());
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(ch.FindComponent<CharacterComponentForActionLimiter>() != nullptr, c.limiter);
    const bool typed = ch.state_behavior() != nullptr;
    ch.CompleteSetUp();
    ASSERT_NE(ch.state_behavior(), nullptr) << "the set-up's end gives the plain component";
    EXPECT_EQ(typed, std::string(c.made).size() > 0);
  }
  g_made = nullptr;
}

std::string g_mode_log;
void MakeExtraMode(Character* owner, const uint8_t*, uint32_t) {
  owner->AddCharacterComponent(new LoggingExtra("mode", CharacterExtraComponent::kOrderExtraMode, &g_mode_log, false, true));
}

TEST_F(CharacterTest, AnExtraModeSettingIsIgnoredOnceTheCharacterHasOne) {
  ASSERT_TRUE(RegisterCharacterRecordHandler(CharacterRecord::kTobrenExtraModeSetting, 0, &MakeExtraMode));
  ASSERT_TRUE(RegisterCharacterRecordHandler(CharacterRecord::kLastboss3ExtraModeSetting, 20, &MakeExtraMode));
  Character c("hero", 1);
  const std::vector<uint8_t> block = Params({{CharacterRecord::kTobrenExtraModeSetting, formats::ParamWords({1})},
                                             {CharacterRecord::kLastboss3ExtraModeSetting, formats::ParamWords({1, 2, 3, 4, 5})},
                                             {CharacterRecord::kTobrenExtraModeSetting, formats::ParamWords({1})}});
  ApplyParamSet(&c, block.data(), block.size());
  EXPECT_EQ(c.extra_count(), 1u);
  EXPECT_NE(c.GetExtraModeControlComponent(), nullptr);
}

std::vector<float>* g_orders = nullptr;
void TakeOrder(Character*, const uint8_t* payload, uint32_t) {
  float v;
  std::memcpy(&v, payload, 4);
  g_orders->push_back(v);
}

TEST_F(CharacterTest, ComponentRecordsGoToTheirHandlersUnlessShort) {
  std::vector<float> orders;
  g_orders = &orders;
  ASSERT_TRUE(RegisterCharacterRecordHandler(CharacterRecord::kUnionActionOrderValue, 4, &TakeOrder));
  EXPECT_FALSE(RegisterCharacterRecordHandler(CharacterRecord::kUnionActionOrderValue, 4, &TakeOrder));
  Character c("union", 1);
  const std::vector<uint8_t> block = Params({{CharacterRecord::kUnionActionOrderValue, formats::ParamFloat(2.5f)},
                                             {CharacterRecord::kUnionActionOrderValue, {1, 2}},
                                             {CharacterRecord::kGravityAreaFactors, formats::ParamFloat(1.0f)}});
  EXPECT_EQ(ApplyParamSet(&c, block.data(), block.size()), 3u);
  EXPECT_EQ(orders, std::vector<float>{2.5f}) << "the short record and the unhandled one are ignored";
  g_orders = nullptr;
}

TEST_F(CharacterTest, ComponentsAndTheirRecords) {
  Character c("parts", 1);
  EXPECT_TRUE(c.IsActionAllowed(3)) << "no ActionLimiter: allowed";
  auto* limiter = new CharacterComponentForActionLimiter;
  ASSERT_TRUE(c.AddCharacterComponent(limiter));
  limiter->remaining[3] = 0;
  EXPECT_FALSE(c.IsActionAllowed(3));
  EXPECT_TRUE(c.IsActionAllowed(2));

  auto* altitude = new CharacterComponentForMaintainAltitude;
  ASSERT_TRUE(c.AddCharacterComponent(altitude));
  EXPECT_EQ(CharacterComponentForMaintainAltitude::kTypeHash, 0xCE0F5988u);
  ASSERT_TRUE(c.AttachMove());
  EXPECT_FALSE(c.IsOnGround()) << "a fresh move is not on the ground";
  altitude->Start(4.0f);
  EXPECT_TRUE(c.IsOnGround()) << "holding an altitude counts as ground";
  altitude->Stop();
  EXPECT_FALSE(altitude->IsActive());
  EXPECT_EQ(altitude->held_altitude, 0.0f);

  CharacterComponentForActionDataLocation location;
  const float offset[3] = {1.0f, 0.0f, 0.0f};
  struct Block {
    uint32_t counts[5];
    float points[2][3];
  } block{{1, 0, 1, 0, 0}, {{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 3.0f}}};
  EXPECT_FALSE(location.Setup(nullptr, 0, offset));
  ASSERT_TRUE(location.Setup(&block, sizeof(block), offset));
  float p[3];
  ASSERT_TRUE(location.GetPoint(2, 0, p));
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[2], 3.0f);
  EXPECT_FALSE(location.GetPoint(1, 0, p));
  block.counts[4] = 0xFFFFFFFFu;  // more points than the block holds
  EXPECT_FALSE(location.Setup(&block, sizeof(block), offset));
  EXPECT_FALSE(location.GetPoint(2, 0, p));

  ActorReferenceRecord ref;
  BindActorId(&ref, &c);
  EXPECT_NE(ref.actor_id, 0u);
}

}  // namespace
}  // namespace app::actor

namespace app::actor {
namespace {

struct FakePreload : CutScenePreloadHooks {
  void PreloadCutScene(uint32_t id) override { log += "preload" + std::to_string(id) + " "; }
  void ReleaseCutScenePreload(uint32_t id) override { log += "release" + std::to_string(id) + " "; }
  std::string log;
};

struct FakeWorld : ActorWorldHooks {
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    // Kind 16, the world's character event order (kind 4 is the union-action order).
    if (kind != 16) return;
    order = *static_cast<const app::WorldNotificationForCharacterEventOrder*>(payload);
    ++orders;
  }
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  app::WorldNotificationForCharacterEventOrder order{};
  int orders = 0;
};

class CharacterLinksTest : public testing::CharacterFixture {};

TEST_F(CharacterLinksTest, CutSceneAttackPreloadsThroughTheHooksAndPostsItsOrder) {
  Character c("attacker", 1);
  {
    auto* lone = new CharacterComponentForCutSceneAttack(7, 1, 2);
    ASSERT_TRUE(c.AddCharacterComponent(lone));
    lone->Start();  // no hooks installed: nothing preloads
    EXPECT_EQ(lone->preloading, 0);
  }
  FakePreload preload;
  SetCutScenePreloadHooks(&preload);
  FakeWorld world;
  SetActorWorldHooks(&world);
  {
    CharacterComponentForCutSceneAttack attack(9, 3, 4);
    attack.owner = &c;
    attack.Start();
    attack.Start();
    attack.PostCutSceneAttackOrder();
    EXPECT_EQ(world.orders, 1);
    EXPECT_EQ(world.order.actor_id, core::AcquireActorId(&c));
    EXPECT_EQ(world.order.order_kind, 2u);
    EXPECT_EQ(world.order.order_ids[1], 4u);
  }
  EXPECT_EQ(preload.log, "preload9 release9 ");
  // No game camera link: a camera motion plays nowhere.
  CharacterComponentForMotionCamera camera;
  camera.owner = &c;
  EXPECT_FALSE(camera.PlayMotionCamera(1));
  SetActorWorldHooks(nullptr);
  SetCutScenePreloadHooks(nullptr);
}

}  // namespace
}  // namespace app::actor
