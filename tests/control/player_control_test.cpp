#include "control/manager/player_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "control/camera/game_camera.h"
#include "game_data/user_data_sections.h"
#include "host/os/testing.h"
#include "platform/game_window.h"
#include "platform/input_device.h"
#include "platform/keyboard_state.h"
#include "hero_fixture.h"
#include "support/fake_control_world_hooks.h"

namespace {

using app::game::action::ButtonMasks;
using app::game::action::LockOnCandidate;
using app::game::action::PlayerControl;
using app::game::action::PlayerTargetList;

qor::system::PadRawState g_raw;
void ReadFake(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_raw; }

constexpr uint32_t Bit(uint32_t i) { return 1u << i; }

class PlayerControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_raw = {};
    pad_.SetCustomReader(&ReadFake);
    control_.SetDevices(&pad_, nullptr, &keyboard_);
    // Start well past 0 so that the first press does not continue a tap series.
    host::os::testing::AdvanceClockMs(10000);
  }
  void TearDown() override {
    auto& w = qor::system::GetWindowState();
    w.raw_keyboard_registered = false;
    for (auto& k : w.held_keys) k = {};
  }
  // Latches the pad with `buttons` after `ms` milliseconds and maps the buttons.
  ButtonMasks Map(int64_t ms, uint32_t buttons, bool enabled = true) {
    Advance(ms, buttons);
    return control_.MapLogicalButtons(enabled);
  }
  void Advance(int64_t ms, uint32_t buttons) {
    host::os::testing::AdvanceClockMs(ms);
    g_raw.buttons = buttons;
    pad_.Poll();
    pad_.Latch();
  }
  void Step(int64_t ms, uint32_t buttons, const PlayerTargetList& targets = {}) {
    Advance(ms, buttons);
    control_.Update(true, targets, 1.0f / 60.0f);
  }

  host::os::testing::ScopedManualClock clock_;
  qor::system::InputDevice pad_{0};
  qor::system::KeyboardState keyboard_{0};
  PlayerControl control_;
  control_test::HeroFixture fixture_;
  app::game::action::PlayerHero& hero_ = fixture_.hero;
};

TEST_F(PlayerControlTest, ButtonTimingFollowsPressReleaseLongHoldAndTaps) {
  // Action button A (logical 9) is pad bit 0x1.
  constexpr uint32_t kA = 0x1;
  enum : uint8_t { P = 1, H = 2, R = 4, L = 8, M = 16 };
  struct Row {
    int64_t ms;
    bool down;
    uint8_t expect;
    const char* what;
  };
  const Row rows[] = {
      {0, true, P | H, "first press"},
      {200, true, H, "200 ms is not yet a long hold"},
      {1, true, H | L, "201 ms is"},
      {10, false, R, "release"},
      {100, true, P | H, "tap 1"},
      {50, false, R, ""},
      {100, true, P | H, "tap 2"},
      {50, false, R, ""},
      {100, true, P | H | M, "the third continued press is a multi-tap"},
      {16, true, H | M, "and stays one while held inside the window"},
      {300, true, H | L, "held past the window: a long hold, and the series is broken"},
      {10, false, R, ""},
      {300, true, P | H, "a press exactly 300 ms after the release starts a new series"},
  };
  for (const Row& row : rows) {
    const ButtonMasks m = Map(row.ms, row.down ? kA : 0);
    const uint32_t b = Bit(9);
    const uint8_t got = ((m.pressed & b) ? P : 0) | ((m.held & b) ? H : 0) | ((m.released & b) ? R : 0) |
                        ((m.long_hold & b) ? L : 0) | ((m.multi_tap & b) ? M : 0);
    EXPECT_EQ(got, row.expect) << row.what << " at +" << row.ms;
  }
}

TEST_F(PlayerControlTest, WindowZeroSwitchesMultiTapOffAndUnboundButtonsNeverReport) {
  control_.button(9).multi_tap_window = 0;
  control_.button(10).pad_mask = 0;  // action button B (pad 0x2) bound to nothing at all
  control_.button(10).key_code = 0;
  control_.button(10).mouse_mask = 0;
  uint32_t multi = 0, b_seen = 0;
  for (int i = 0; i < 8; ++i) {
    const ButtonMasks m = Map(40, (i % 2) ? 0u : 0x3u);
    multi |= m.multi_tap;
    b_seen |= (m.held | m.pressed | m.released) & Bit(10);
  }
  EXPECT_EQ(multi & Bit(9), 0u);
  EXPECT_EQ(b_seen, 0u);
}

TEST_F(PlayerControlTest, KeyOnlyBindingsReadTheKeyboardAndFarCodesReadUp) {
  auto& w = qor::system::GetWindowState();
  w.raw_keyboard_registered = true;
  w.held_keys[0].scan = 50;  // menu request A's default key
  keyboard_.Poll();
  keyboard_.Latch();
  control_.button(20).pad_mask = 0;
  control_.button(8).pad_mask = 0;
  control_.button(8).key_code = 600;  // past the keyboard map: never down
  control_.button(14).pad_mask = 0;
  control_.button(14).key_code = 0x10000u | 50u;  // only the low 16 bits index the map
  const ButtonMasks m = Map(16, 0);
  EXPECT_TRUE(m.pressed & Bit(20));
  EXPECT_TRUE(m.pressed & Bit(14));
  EXPECT_FALSE(m.held & Bit(8));
}

TEST_F(PlayerControlTest, ABlockedFlagsByteSilencesTheMasksButKeepsTheTiming) {
  control_.SetPlayerControlFlags(true, PlayerControl::kScriptLock);
  ButtonMasks m = Map(16, 0x1);
  EXPECT_EQ(m.pressed | m.held, 0u);
  EXPECT_TRUE(control_.held_state() & Bit(9)) << "the held state advances while blocked";
  control_.SetPlayerControlFlags(false, PlayerControl::kScriptLock);
  m = Map(16, 0x1);
  EXPECT_TRUE(m.held & Bit(9));
  EXPECT_FALSE(m.pressed & Bit(9)) << "held through the block: no fresh press";
  control_.SetPlayerControlFlags(true, PlayerControl::kBlockingGameState);
  m = Map(16, 0);
  EXPECT_EQ(m.released, 0u) << "a release during the block reports nothing";
  control_.SetPlayerControlFlags(false, PlayerControl::kBlockingGameState);
  m = Map(16, 0x1);
  EXPECT_TRUE(m.pressed & Bit(9)) << "released in between: a fresh press";
}

TEST_F(PlayerControlTest, ResetButtonsTakesTheKeyConfigurationButNotPadDirections) {
  app::system::UserDataForSystem config;
  config.AssignActionKey(0, 9, 0x2000);
  control_.ResetButtons(config);
  EXPECT_EQ(control_.button(9).pad_mask, 0x2000u);
  EXPECT_EQ(control_.button(0).pad_mask, 0u) << "direction buttons read the sticks";
  EXPECT_EQ(control_.button(0).key_code, 17u);
  EXPECT_EQ(control_.button(11).mouse_mask, 0x1u);
  EXPECT_EQ(control_.button(9).long_hold_time, 200u);
  EXPECT_EQ(control_.button(9).multi_tap_window, 300u);
  EXPECT_EQ(control_.button(9).multi_tap_count, 3u);
}

TEST_F(PlayerControlTest, StickMagnitudesHaveADeadZoneAndASaturation) {
  control_.SetCharacter(&hero_);
  struct Row {
    float stick;
    float magnitude;
  };
  for (const Row& row : {Row{0.09f, 0.0f}, Row{0.95f, 1.0f}, Row{0.5f, 0.5f}}) {
    g_raw.left_y = row.stick;
    Step(16, 0);
    EXPECT_FLOAT_EQ(fixture_.sa().move_amount, row.magnitude) << row.stick;
    EXPECT_FLOAT_EQ(fixture_.input().input_level, row.magnitude) << "the behaviours' MoveInput " << row.stick;
  }
  // Stick up moves the hero along its own forward axis without a camera.
  EXPECT_NEAR(fixture_.sa().move_yaw, 0.0f, 1e-5f);
  EXPECT_NEAR(fixture_.sa().stick_angle, 3.14159265f, 1e-5f);
  EXPECT_NEAR(fixture_.input().input_world_yaw, 0.0f, 1e-5f);
  EXPECT_NEAR(fixture_.input().input_angle, 0.0f, 1e-5f);
  EXPECT_GT(control_.move_time(), 0.0f);
  g_raw.left_y = 0.0f;
  Step(16, 0);
  EXPECT_EQ(control_.move_time(), 0.0f);
  EXPECT_EQ(fixture_.input().input_level, 0.0f) << "a released stick stops the behaviours too";
}

TEST_F(PlayerControlTest, ModifierSuppressesActionBitsAndPicksModifierSlots) {
  control_.SetCharacter(&hero_);
  auto& pc = fixture_.pc();
  for (auto& e : pc.action_entries) e.present = e.enabled = 1;
  pc.action_entries[0].action_value = 0x55;
  pc.action_entries[2].action_value = 0x66;
  Step(16, 0x10 | 0x1 | 0x2 | 0x20 | 0x4);  // modifier, A, B, C and interact
  EXPECT_EQ(fixture_.sa().input_bits & 0x1FFu, 0u);
  EXPECT_TRUE(fixture_.aa().input_word & 0x4000u);
  // B comes first in the slot order: slot A entry 2.
  EXPECT_EQ(pc.request_mask, pc.SlotABit(2));
  EXPECT_EQ(fixture_.aa().action_value, 0x66u);
  Step(16, 0);
  Step(16, 0x10);
  Step(16, 0x10 | 0x4);  // interact alone with the modifier
  EXPECT_EQ(pc.request_mask, pc.SlotABit(0));
  EXPECT_EQ(fixture_.aa().action_value, 0x55u);
  // A blocked entry takes no request.
  pc.action_entries[0].blocked = 1;
  Step(16, 0x10);
  Step(16, 0x10 | 0x4);
  EXPECT_EQ(pc.request_mask, 0u);
  EXPECT_EQ(fixture_.aa().action_value, 0u);
  Step(16, 0);
  Step(16, 0x1 | 0x2);  // without the modifier the action bits come back
  EXPECT_EQ(fixture_.sa().input_bits & 0xFu, 0x1u | 0x2u | 0x4u | 0x8u);
}

TEST_F(PlayerControlTest, InteractionKindsActOnPressOrWhileHeld) {
  control_test::FakeControlWorldHooks hooks;
  control_.SetCharacter(&hero_);
  hooks.nearby = {77, 3, 0.5f};
  for (int i = 0; i < 3; ++i) {
    Step(16, 0x4);
    EXPECT_TRUE(fixture_.sa().input_bits & 0x2000u) << "kind 3 acts on every held frame";
  }
  // The nearby list comes from the world's points around the hero: radius 100, facing
  // cosine 0.5 along the hero's forward axis.
  float forward[3];
  app::actor::GetActorForwardAxis(hero_.character(), forward);
  const float* at = hero_.character()->position();
  EXPECT_EQ(hooks.nearby_query, (std::array<float, 8>{at[0], at[1], at[2], 100.0f, 0.5f, forward[0], forward[1],
                                                       forward[2]}));
  EXPECT_EQ(control_.nearby_actor(), 77u);
  EXPECT_EQ(control_.nearby_point_count(), 1u);
  EXPECT_EQ(hooks.actor_bits.size(), 3u);
  EXPECT_FLOAT_EQ(control_.interaction_value(), 0.5f);
  Step(16, 0);
  hooks.actor_bits.clear();
  hooks.nearby = {78, 1, 0.0f};
  Step(16, 0x4);
  Step(16, 0x4);
  ASSERT_EQ(hooks.actor_bits.size(), 1u) << "kind 1 acts on the press only";
  EXPECT_EQ(hooks.actor_bits[0].first, 78u);
  EXPECT_EQ(fixture_.sa().input_bits & 0x3000u, 0u);
  // A pending event of kind 8 takes precedence over the nearby actor.
  Step(16, 0);
  hooks.PushGameEvent(5, 0, 8);
  Step(16, 0x4);
  EXPECT_EQ(control_.interaction_kind(), 7u);
  EXPECT_TRUE(fixture_.sa().input_bits & 0x1000000u);
  // An event object the current mission does not allow is passed over: the nearby actor
  // is used instead.
  Step(16, 0);
  hooks.forbidden_events[5] = true;
  hooks.actor_bits.clear();
  Step(16, 0x4);
  EXPECT_EQ(control_.interaction_kind(), 1u);
  ASSERT_EQ(hooks.actor_bits.size(), 1u);
  EXPECT_EQ(hooks.actor_bits[0].first, 78u);
}

TEST_F(PlayerControlTest, DashAimAndSpecialBitsFollowTheHerosPermissions) {
  control_.SetCharacter(&hero_);
  constexpr uint32_t kDash = 0x100000, kAim = 0x200000, kSpecial = 0x400000;
  control_.button(13).pad_mask = kDash;
  control_.button(15).pad_mask = kAim;
  control_.button(12).pad_mask = kSpecial;
  auto& pc = fixture_.pc();
  pc.gauge = 500, pc.start_level = 100;
  Step(16, kDash);
  EXPECT_TRUE(fixture_.sa().input_bits & 0x40u) << "dash";
  EXPECT_TRUE(hero_.ControlFlags() & app::game::action::kHeroDashing);
  Step(16, kAim);
  EXPECT_EQ(fixture_.sa().input_bits & 0x20200u, 0x20200u) << "aim";
  Step(16, 0);
  Step(16, kSpecial);
  EXPECT_TRUE(fixture_.sa().input_bits & 0x200u) << "special held";
  EXPECT_EQ(pc.charging, 1u) << "the gauge reached the start level";
  Step(16, 0);
  EXPECT_EQ(pc.charging, 0u) << "released";
  // Without their permissions aim and the special action give nothing.
  hero_.SetControlFlags(app::game::action::kHeroAimAllowed | app::game::action::kHeroSpecialAllowed, false);
  Step(16, kAim | kSpecial);
  EXPECT_EQ(fixture_.sa().input_bits & 0x20200u, 0u);
  EXPECT_EQ(pc.charging, 0u);
}

TEST_F(PlayerControlTest, ClampSneakCountKeepsTheCountWithinTheMaximum) {
  control_.SetCharacter(&hero_);
  auto* sneaking = hero_.sneaking_action();
  ASSERT_NE(sneaking, nullptr);
  struct Row {
    uint32_t max;
    uint8_t fixed;
    uint32_t value;
    uint32_t count;
  };
  for (const Row& row : {Row{0, 0, 5, 0}, Row{3, 0, 2, 2}, Row{3, 0, 7, 3}, Row{3, 1, 1, 3}, Row{0, 1, 1, 0}}) {
    sneaking->max_count = row.max, sneaking->fixed_count = row.fixed;
    control_.ClampSneakCount(row.value);
    EXPECT_EQ(sneaking->requested_count, row.count) << row.max << " " << int{row.fixed} << " " << row.value;
    EXPECT_LT(sneaking->variation, 3u);
  }
}

TEST_F(PlayerControlTest, ASneakingTargetNeedsAReadySneakingAction) {
  control_test::FakeControlWorldHooks hooks;
  control_.SetCharacter(&hero_);
  auto* sneaking = hero_.sneaking_action();
  hooks.nearby = {91, 6, 0.0f};
  Step(16, 0x4);
  EXPECT_EQ(control_.interaction_kind(), 4u);
  EXPECT_TRUE(fixture_.sa().input_bits & 0x1000u);
  EXPECT_EQ(sneaking->target_actor_id, 91u) << "the actor became its target";
  Step(16, 0);
  sneaking->state = sneaking->kStatePerforming;
  Step(16, 0x4);
  EXPECT_EQ(control_.interaction_kind(), 0u) << "busy with its target";
  EXPECT_FALSE(fixture_.sa().input_bits & 0x1000u);
}

class LockOnTest : public PlayerControlTest {
 protected:
  void SetUp() override {
    PlayerControlTest::SetUp();
    control_.SetCharacter(&hero_);
    control_.SetCamera(&camera_);  // at (0, 0, 5) looking toward -Z
  }
  static LockOnCandidate Enemy(uint32_t id, float x, float z) {
    LockOnCandidate c;
    c.actor_id = id;
    c.position[0] = x, c.position[2] = z;
    c.body_height = 2.0f;
    c.is_enemy = true;
    c.detected_or_engaged = true;
    return c;
  }
  app::system::GameCamera camera_{nullptr};
};

TEST_F(LockOnTest, SwitchDirectionsPickTheEnemyOnThatSide) {
  const LockOnCandidate list[] = {Enemy(1, -5, -10), Enemy(2, 5, -10), Enemy(3, 0, 20)};
  const PlayerTargetList targets{list, 3};
  Step(16, 0x800, targets);  // second direction
  EXPECT_EQ(control_.lock_on_target(), 2u);
  Step(16, 0, targets);
  control_.set_lock_on_target(0);
  Step(16, 0x400, targets);  // first direction
  EXPECT_EQ(control_.lock_on_target(), 1u);
  EXPECT_FLOAT_EQ(camera_.look_point.y, 1.0f) << "half the body height above the target";
}

TEST_F(LockOnTest, ASwitchWithoutAnotherEnemyKeepsTheTargetAndRecentres) {
  LockOnCandidate list[] = {Enemy(1, 0, -10), Enemy(2, 5, -10)};
  list[1].detected_or_engaged = false;  // not eligible
  const PlayerTargetList targets{list, 2};
  control_.set_lock_on_target(1);
  Step(16, 0x400, targets);
  EXPECT_EQ(control_.lock_on_target(), 1u);
  EXPECT_FLOAT_EQ(camera_.recentre_timer, PlayerControl::kLockOnRecentreHold);
  EXPECT_TRUE(camera_.camera_flags & app::system::GameCamera::kLookPointMode);
  // Entering fog releases the target in the same frame and cancels the re-centre.
  list[0].in_fog = true;
  Step(16, 0, targets);
  EXPECT_EQ(control_.lock_on_target(), 0u);
  EXPECT_EQ(camera_.look_point.x, app::system::GameCamera::kNoPoint);
  EXPECT_EQ(camera_.recentre_timer, -1.0f);
}

TEST_F(LockOnTest, TheMoveInputAngleIsRelativeToTheFacing) {
  app::actor::SetActorYaw(&fixture_.character, 0.5f);
  g_raw.left_y = 0.95f;
  Step(16, 0);
  const float world = fixture_.sa().move_yaw;
  EXPECT_NEAR(fixture_.input().input_world_yaw, world, 1e-5f);
  float relative = world - 0.5f;
  if (relative <= -3.14159265f) relative += 6.2831853f;
  EXPECT_NEAR(fixture_.input().input_angle, relative, 1e-5f);
}

TEST_F(LockOnTest, TheReticleModeFollowsSneakingAlternateTargetAndLocks) {
  auto* reticle = hero_.targeting_reticle();
  auto* sneaking = hero_.sneaking_action();
  auto* status = fixture_.character.character_status();
  ASSERT_NE(reticle, nullptr);
  ASSERT_NE(status, nullptr);
  struct Row {
    uint32_t sneaking_state;
    bool alternate;
    uint32_t locked;
    uint32_t mode;
  };
  const Row rows[] = {{0, false, 0, 5},     {0, true, 0, 5},       {4, false, 0, 1},     {4, true, 0, 2},
                      {4, true, 0x400, 3}, {4, true, 0x800, 4}, {4, true, 0xC00, 0}};
  for (const Row& row : rows) {
    sneaking->state = row.sneaking_state;
    hero_.SetControlFlags(app::game::action::kHeroAlternateTarget, row.alternate);
    status->locked_actions_form = row.locked;
    Step(16, 0);
    EXPECT_EQ(reticle->mode_word, row.mode) << row.sneaking_state << " " << row.alternate << " " << row.locked;
  }
}

TEST_F(LockOnTest, TheReticleLocksTheEnemyNearestTheViewsMiddleAndDropsItInFog) {
  hero_.sneaking_action()->state = 4;
  LockOnCandidate list[] = {Enemy(1, 6, -10), Enemy(2, 1, -10), Enemy(3, 0, 20)};
  const PlayerTargetList targets{list, 3};
  Step(16, 0, targets);
  auto* reticle = hero_.targeting_reticle();
  EXPECT_EQ(reticle->target_actor_id, 2u);
  EXPECT_EQ(reticle->reticle_has_target, 1u);
  EXPECT_FLOAT_EQ(reticle->target_point[1], 1.0f);
  list[1].in_fog = true;
  Step(16, 0, targets);
  EXPECT_EQ(reticle->target_actor_id, 1u) << "the search passes over an enemy in fog";
  // A pending sneak target goes when the hero may only interact; otherwise its value is
  // clamped into the count.
  hero_.sneaking_action()->max_count = 2;
  reticle->sneak_target_id = 1, reticle->sneak_target_value = 9;
  Step(16, 0, targets);
  EXPECT_EQ(hero_.sneaking_action()->requested_count, 2u);
  hero_.SetControlFlags(app::game::action::kHeroInteractOnly, true);
  Step(16, 0, targets);
  EXPECT_EQ(reticle->sneak_target_id, 0u);
  EXPECT_EQ(reticle->target_actor_id, 0u) << "and the lock with it";
}

TEST_F(LockOnTest, TheReticlesPointBecomesTheCamerasFocusPoint) {
  hero_.sneaking_action()->state = 4;
  const LockOnCandidate list[] = {Enemy(1, 6, -10), Enemy(2, 1, -10)};
  Step(16, 0, PlayerTargetList{list, 2});
  EXPECT_TRUE(camera_.camera_flags & app::system::GameCamera::kFocusPointGiven);
  EXPECT_FLOAT_EQ(camera_.focus_point.x, 1.0f);
  EXPECT_FLOAT_EQ(camera_.focus_point.y, 1.0f) << "the reticle's point: half the body height up";
  EXPECT_FLOAT_EQ(camera_.focus_point.z, -10.0f);
  // A reticle without a point gives none; the camera cleared the last one.
  camera_.camera_flags = 0;
  Step(16, 0);
  EXPECT_FALSE(camera_.camera_flags & app::system::GameCamera::kFocusPointGiven);
}

TEST_F(LockOnTest, CameraStickInputReachesTheCamera) {
  g_raw.right_x = -0.5f;
  Step(16, 0);
  EXPECT_FLOAT_EQ(camera_.input[0], 0.5f);
  EXPECT_TRUE(camera_.camera_flags & app::system::GameCamera::kInputGiven);
  EXPECT_GT(control_.camera_input_time(), 0.0f);
}

}  // namespace
