// The game data's player-side blocks, read from a source the tests fill.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "world/action/game_data_manager.h"

namespace app::system {
namespace {

constexpr float kPi = 3.14159265358979323846f;

class PlayerSource : public GameDataSource {
 public:
  bool MainCameraAxis(float axis[3]) override {
    if (!has_camera) return false;
    for (int i = 0; i < 3; ++i) axis[i] = camera_axis[i];
    return true;
  }
  bool TalkHidesHud() override { return talk_hides; }
  uint32_t StageId() override { return stage; }
  uint32_t PlaceNameId() override { return 0; }
  bool ReadPlayer(GameDataPlayer* out) override {
    if (!has_player) return false;
    *out = player;
    return true;
  }
  const GameDataCharacterSlot* CharacterSlots(uint32_t* count) override {
    *count = 0;
    return nullptr;
  }
  // One stable text per message id.
  const char16_t* MessageText(uint32_t id) override {
    auto [it, added] = texts.try_emplace(id, u"message " + std::u16string(1, static_cast<char16_t>(u'A' + id % 26)));
    return it->second.c_str();
  }

  uint32_t FindNearbyPoints(uint32_t stage_id, const float* position, float radius, GameDataPoint* out,
                            uint32_t capacity) override {
    asked_stage = stage_id;
    asked_radius = radius;
    asked_x = position[0];
    uint32_t n = 0;
    for (const GameDataPoint& p : points) {
      if (n == capacity) break;
      out[n++] = p;
    }
    return n;
  }
  bool ReadPlayerActions(GameDataPlayerActions* out) override {
    if (!has_player) return false;
    *out = actions;
    return true;
  }
  uint32_t DisplayOptions() override { return options; }
  bool MainCameraState(uint32_t* state) override {
    *state = camera_state;
    return has_camera;
  }
  bool ReadInteraction(uint32_t* state, float* timer) override {
    *state = interaction;
    *timer = interaction_timer;
    return has_control;
  }
  bool ReadGroupStatus(GameDataGroupStatus* out) override {
    if (!has_group) return false;
    *out = group;
    return true;
  }
  bool ReadDamageDirection(float* direction) override {
    if (!has_damage) return false;
    for (int i = 0; i < 3; ++i) direction[i] = damage[i];
    return true;
  }

  const char16_t* Text(uint32_t id) { return MessageText(id); }

  bool has_camera = true;
  float camera_axis[3] = {0.0f, 0.0f, 1.0f};
  uint32_t camera_state = 0;
  bool talk_hides = false;
  uint32_t stage = 1;
  bool has_player = true;
  GameDataPlayer player;
  std::map<uint32_t, std::u16string> texts;
  std::vector<GameDataPoint> points;
  uint32_t asked_stage = 0;
  float asked_radius = 0.0f;
  float asked_x = 0.0f;
  GameDataPlayerActions actions;
  uint32_t options = 0;
  bool has_control = true;
  uint32_t interaction = 0;
  float interaction_timer = 0.0f;
  bool has_group = false;
  GameDataGroupStatus group;
  bool has_damage = false;
  float damage[3] = {};
};

class GameDataPlayerBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameDataManager::DestroyInstance();
    manager = GameDataManager::CreateInstance();
    manager->set_source(&source);
  }
  void TearDown() override { GameDataManager::DestroyInstance(); }
  void Refresh() { manager->Refresh(1.0f / 60.0f); }

  const GameDataEntry& At(int32_t id) const { return *manager->entry(id); }

  PlayerSource source;
  GameDataManager* manager = nullptr;
};

GameDataActionEntry Entry(uint32_t message, uint32_t value) {
  GameDataActionEntry e;
  e.present = 1;
  e.shown = 1;
  e.message_id = message;
  e.action_value = value;
  return e;
}

// Slot s takes action entry (5, 4, 0, 1, 3, 2)[s] when it exists and shows, else extra
// entry (0, 1, 2, 2, 2, 2)[s]; option bit 11 hides the action entries, bit 12 the extras.
TEST_F(GameDataPlayerBlocksTest, ActionGuideSlotsChooseTheirEntries) {
  // Messages: action entry i has 10 + i, extra entry j has 20 + j; 0 means invalid.
  struct Case {
    const char* what;
    uint32_t options;
    uint32_t hidden_action;  // an action entry that is not shown (5: none)
    uint32_t expected[6];
  } cases[] = {
      {"all shown", 0, 5, {20, 14, 10, 11, 13, 12}},
      {"action guides hidden", 1u << 11, 5, {20, 21, 0, 0, 0, 0}},
      {"extra guides hidden", 1u << 12, 5, {0, 14, 10, 11, 13, 12}},
      {"an unshown action entry falls back", 0, 4, {20, 21, 10, 11, 13, 12}},
      {"no fallback past the extras", 0, 2, {20, 14, 10, 11, 13, 0}},
  };
  for (const Case& c : cases) {
    source.options = c.options;
    source.actions = GameDataPlayerActions{};
    source.actions.has_attack_action = 1;
    for (uint32_t i = 0; i < 5; ++i) source.actions.action_entries[i] = Entry(10 + i, 100 + i);
    for (uint32_t j = 0; j < 2; ++j) source.actions.extra_entries[j] = Entry(20 + j, 200 + j);
    if (c.hidden_action < 5) source.actions.action_entries[c.hidden_action].shown = 0;
    Refresh();
    for (uint32_t s = 0; s < 6; ++s) {
      const GameDataEntry& name = At(405 + s);
      const GameDataEntry& value = At(411 + s);
      ASSERT_TRUE(value.valid) << c.what << " slot " << s;
      if (c.expected[s] == 0) {
        EXPECT_FALSE(name.valid) << c.what << " slot " << s;
        EXPECT_EQ(value.uintValue, 0u) << c.what << " slot " << s;
      } else {
        EXPECT_TRUE(name.valid) << c.what << " slot " << s;
        EXPECT_EQ(name.textValue, source.Text(c.expected[s])) << c.what << " slot " << s;
        const uint32_t entry_value = c.expected[s] >= 20 ? 200 + (c.expected[s] - 20) : 100 + (c.expected[s] - 10);
        EXPECT_EQ(value.uintValue, entry_value) << c.what << " slot " << s;
      }
    }
  }

  // An entry without a message shows no name but keeps its value; without an attack
  // component every value is 0; the limiter's blocked bits make slots unusable.
  source.options = 0;
  source.actions.action_entries[0].message_id = 0;
  source.actions.has_limiter = 1;
  source.actions.limiter_blocked = 0x5;
  Refresh();
  EXPECT_FALSE(At(407).valid);
  EXPECT_EQ(At(413).uintValue, 100u);
  for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(At(417 + s).boolValue, s != 0 && s != 2) << s;
  source.actions.has_attack_action = 0;
  Refresh();
  for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(At(411 + s).uintValue, 0u) << s;
  EXPECT_FALSE(At(404).valid) << "no attack component: no guide flag";

  // Bit 14 of the attack flags is id 404; without a player the block goes invalid.
  source.actions.has_attack_action = 1;
  source.actions.attack_flags = 1u << 14;
  Refresh();
  EXPECT_TRUE(At(404).valid && At(404).boolValue);
  source.has_player = false;
  Refresh();
  for (int32_t id = 404; id <= 422; ++id) EXPECT_FALSE(At(id).valid) << id;
}

// Ids 399-401, 606 and 607 follow the interaction state word and its timer.
TEST_F(GameDataPlayerBlocksTest, InteractionPromptByState) {
  constexpr uint32_t kDefault = 0xc9bb1cd1u;
  struct Case {
    uint32_t state;
    float timer;
    bool shown_valid;  // 399 valid (then 1)
    uint32_t message;
    bool hold;  // 401
    bool gauge;  // 606 valid (then 1) and 607 the timer
  } cases[] = {
      {0, 0.0f, false, kDefault, false, false},      {3, 0.75f, false, kDefault, false, true},
      {3, 0.0f, true, kDefault, true, false},        {5, 0.0f, true, 0xaff324bau, false, false},
      {7, 2.0f, true, 0xa4fd8a50u, false, false},    {1, 0.0f, true, kDefault, false, false},
      {6, 0.0f, true, kDefault, false, false},
  };
  for (const Case& c : cases) {
    source.interaction = c.state;
    source.interaction_timer = c.timer;
    Refresh();
    EXPECT_EQ(At(399).valid != 0, c.shown_valid) << c.state;
    if (c.shown_valid) {
      EXPECT_TRUE(At(399).boolValue) << c.state;
    }
    ASSERT_TRUE(At(400).valid) << c.state;
    EXPECT_EQ(At(400).textValue, source.Text(c.message)) << c.state;
    ASSERT_TRUE(At(401).valid) << c.state;
    EXPECT_EQ(At(401).boolValue != 0, c.hold) << c.state;
    EXPECT_EQ(At(606).valid != 0, c.gauge) << c.state;
    EXPECT_EQ(At(607).valid != 0, c.gauge) << c.state;
    if (c.gauge) {
      EXPECT_FLOAT_EQ(At(607).floatValue, c.timer) << c.state;
    }
  }
  source.has_control = false;
  Refresh();
  for (int32_t id : {399, 400, 401, 606, 607}) EXPECT_FALSE(At(id).valid) << id;
}

// Id 384: 0 unless the display shows, view 0 shows camera slot 0-2 and the player has a
// reticle; then 2 with a target id (option bit 7 clear), else 1. Ids 603/604 also need
// option bit 9 clear, a shown target and the limiter's display bytes.
TEST_F(GameDataPlayerBlocksTest, TargetingModeAndReticleTarget) {
  struct Case {
    const char* what;
    bool hud;
    uint32_t camera_state;
    bool reticle;
    uint32_t options;
    uint32_t target_id;
    uint8_t has_target;
    uint8_t display[2];
    int32_t mode;
    int32_t target;  // 603
  } cases[] = {
      {"aimed actor", true, 2, true, 0, 9, 1, {0, 0}, 2, 2},
      {"point target", true, 0, true, 0, 0, 1, {0, 0}, 1, 1},
      {"lock hidden", true, 1, true, 1u << 7, 9, 1, {0, 0}, 1, 2},
      {"reticle target hidden", true, 0, true, 1u << 9, 9, 1, {0, 0}, 2, 0},
      {"no shown target", true, 0, true, 0, 9, 0, {0, 0}, 2, 0},
      {"limiter forbids", true, 0, true, 0, 9, 1, {1, 0}, 2, 0},
      {"limiter's second byte allows", true, 0, true, 0, 9, 1, {1, 1}, 2, 2},
      {"camera slot 3", true, 3, true, 0, 9, 1, {0, 0}, 0, 0},
      {"no reticle", true, 0, false, 0, 9, 1, {0, 0}, 0, 0},
      {"display hidden", false, 0, true, 0, 9, 1, {0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    manager->set_hud_visible(c.hud);
    source.camera_state = c.camera_state;
    source.options = c.options;
    source.actions = GameDataPlayerActions{};
    source.actions.has_reticle = c.reticle ? 1 : 0;
    source.actions.reticle_target_id = c.target_id;
    source.actions.reticle_has_target = c.has_target;
    source.actions.reticle_target_kind = c.target_id != 0 ? 1 : 0;
    source.actions.reticle_target_position[1] = 4.0f;
    source.actions.has_limiter = 1;
    source.actions.limiter_display[0] = c.display[0];
    source.actions.limiter_display[1] = c.display[1];
    Refresh();
    ASSERT_TRUE(At(384).valid && At(603).valid && At(604).valid) << c.what;
    EXPECT_EQ(At(384).intValue, c.mode) << c.what;
    EXPECT_EQ(At(603).intValue, c.target) << c.what;
    EXPECT_FLOAT_EQ(At(604).vector3Value[1], c.target != 0 ? 4.0f : 0.0f) << c.what;
  }
}

// Ids 402/403: the limiter's hint while id 404 is clear and its display bytes allow it.
TEST_F(GameDataPlayerBlocksTest, HintFollowsTheLimiter) {
  struct Case {
    uint8_t limiter, flags, display0, display1;
    uint32_t attack_flags;
    bool shown;
  } cases[] = {
      {1, 1, 0, 0, 0, true},  {1, 1, 1, 1, 0, true},        {1, 1, 1, 0, 0, false},
      {1, 0, 0, 0, 0, false}, {1, 1, 0, 0, 1u << 14, false}, {0, 1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    source.actions = GameDataPlayerActions{};
    source.actions.has_attack_action = 1;
    source.actions.attack_flags = c.attack_flags;
    source.actions.has_limiter = c.limiter;
    source.actions.limiter_flags = c.flags;
    source.actions.limiter_display[0] = c.display0;
    source.actions.limiter_display[1] = c.display1;
    Refresh();
    EXPECT_EQ(At(402).valid != 0, c.shown);
    ASSERT_TRUE(At(403).valid);
    const std::u16string text = At(403).textValue;
    EXPECT_EQ(text, c.shown ? std::u16string(source.Text(0xbc2cbf93u)) : u"");
  }
}

// Ids 379-383: the displayed enemy; the status word seen last time with a newer stamp
// announces 383 (whichever enemy carries it), an older stamp than the last published
// invalidates the block.
TEST_F(GameDataPlayerBlocksTest, EnemyGroupStampsAndTheAnnouncement) {
  source.has_group = true;
  source.group.actor_id = 40;
  source.group.name_id = 3;
  source.group.hp = 25;
  source.group.max_hp = 60;
  struct Step {
    const char* what;
    uint32_t actor;
    uint32_t word;
    uint64_t stamps[2];
    bool valid;
    bool announced;
    uint32_t counter;
  } steps[] = {
      {"first sight", 40, 7, {10, 0}, true, false, 0},
      {"the same stamp", 40, 7, {0, 10}, true, false, 0},
      {"stamped anew", 40, 7, {10, 25}, true, true, 1},
      {"stamped anew again", 40, 7, {30, 25}, true, true, 2},
      {"an older stamp", 40, 7, {20, 0}, false, false, 2},
      {"another word, newer", 40, 8, {35, 0}, true, false, 2},
      {"that word stamped anew", 40, 8, {36, 0}, true, true, 3},
      {"another enemy, the same word, newer", 41, 8, {40, 0}, true, true, 4},
      {"another enemy and word, newer", 42, 9, {41, 0}, true, false, 4},
  };
  for (const Step& s : steps) {
    source.group.actor_id = s.actor;
    source.group.status_word = s.word;
    source.group.stamps[0] = s.stamps[0];
    source.group.stamps[1] = s.stamps[1];
    Refresh();
    EXPECT_EQ(At(379).valid != 0, s.valid) << s.what;
    EXPECT_EQ(At(383).valid != 0 && At(383).changed != 0, s.announced) << s.what;
    EXPECT_EQ(At(383).uintValue, s.counter) << s.what;
    if (s.valid) {
      EXPECT_EQ(At(379).uintValue, s.actor) << s.what;
      EXPECT_EQ(At(380).textValue, source.Text(3)) << s.what;
      EXPECT_EQ(At(381).intValue, 25) << s.what;
      EXPECT_EQ(At(382).intValue, 60) << s.what;
    }
  }
  // Dead: HP 0; no name message: 380 invalid; no enemy: all invalid.
  source.group.dead = 1;
  source.group.name_id = 0;
  source.group.stamps[0] = 50;
  Refresh();
  EXPECT_EQ(At(381).intValue, 0);
  EXPECT_FALSE(At(380).valid);
  EXPECT_TRUE(At(379).valid);
  source.has_group = false;
  Refresh();
  for (int32_t id = 379; id <= 383; ++id) EXPECT_FALSE(At(id).valid) << id;
}

// Ids 526/527: the camera's heading minus the damage's, both in [0, 2 pi), wrapped to
// [-pi, pi]; a refresh without damage only clears the changed flags.
TEST_F(GameDataPlayerBlocksTest, DamageDirectionWrapsAroundTheCamera) {
  struct Case {
    float camera_heading, damage_heading, expected;
  } cases[] = {
      {0.0f, 0.5f, -0.5f},
      {0.5f, 0.0f, 0.5f},
      {-3.0f, 3.0f, 2.0f * kPi - 6.0f},  // 3.28 - 3.0 after wrapping both
      {3.0f, -3.0f, 6.0f - 2.0f * kPi},
      {0.1f, -0.1f, 0.2f},
      {-0.1f, 0.1f, -0.2f},
  };
  source.has_damage = true;
  uint32_t counter = 0;
  for (const Case& c : cases) {
    source.camera_axis[0] = std::sin(c.camera_heading);
    source.camera_axis[1] = 0.0f;
    source.camera_axis[2] = std::cos(c.camera_heading);
    source.damage[0] = std::sin(c.damage_heading);
    source.damage[1] = -1.0f;
    source.damage[2] = std::cos(c.damage_heading);
    Refresh();
    ++counter;
    EXPECT_TRUE(At(526).changed);
    EXPECT_EQ(At(526).uintValue, counter);
    ASSERT_TRUE(At(527).valid);
    EXPECT_NEAR(At(527).floatValue, c.expected, 1e-4f) << c.camera_heading << " " << c.damage_heading;
    EXPECT_LE(std::fabs(At(527).floatValue), kPi + 1e-5f);
  }
  const float last = At(527).floatValue;
  source.has_damage = false;
  Refresh();
  EXPECT_FALSE(At(526).changed);
  EXPECT_FALSE(At(527).changed);
  EXPECT_TRUE(At(526).valid && At(527).valid) << "validity stays";
  EXPECT_EQ(At(527).floatValue, last);
  // Damage without a camera on view 0 announces nothing either.
  source.has_damage = true;
  source.has_camera = false;
  Refresh();
  EXPECT_FALSE(At(526).changed);
  EXPECT_EQ(At(526).uintValue, counter);
}

// Ids 589-601: up to three points within 80 of the player on the current stage, each with
// its index, position, 0.0 and its kind by flags; invalid without stage, player or display.
TEST_F(GameDataPlayerBlocksTest, NearbyPointsAndTheirKinds) {
  source.stage = 7;
  source.player.position[0] = 12.0f;
  source.points = {{{1, 2, 3}, {1, 0}}, {{4, 5, 6}, {0, 1}}, {{7, 8, 9}, {1, 1}}, {{0, 0, 0}, {0, 0}}};
  Refresh();
  EXPECT_EQ(source.asked_stage, 7u);
  EXPECT_FLOAT_EQ(source.asked_radius, 80.0f);
  EXPECT_FLOAT_EQ(source.asked_x, 12.0f);
  ASSERT_TRUE(At(589).valid);
  EXPECT_EQ(At(589).intValue, 3);
  const int32_t kinds[3] = {1, 2, 1};
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(At(590 + k).uintValue, k);
    EXPECT_FLOAT_EQ(At(593 + k).vector3Value[2], 3.0f * (k + 1));
    EXPECT_TRUE(At(596 + k).valid);
    EXPECT_EQ(At(596 + k).floatValue, 0.0f);
    EXPECT_EQ(At(599 + k).intValue, kinds[k]) << k;
  }
  source.points = {{{0, 0, 0}, {0, 0}}};
  Refresh();
  EXPECT_EQ(At(589).intValue, 1);
  EXPECT_EQ(At(599).intValue, 0) << "no flag";

  struct Without {
    const char* what;
    uint32_t stage;
    bool player, hud, talk_hides;
  } withouts[] = {
      {"no stage", 0, true, true, false},
      {"no player", 7, false, true, false},
      {"display hidden", 7, true, false, false},
      {"a talk hides the display", 7, true, true, true},
  };
  for (const Without& w : withouts) {
    source.stage = w.stage;
    source.has_player = w.player;
    source.talk_hides = w.talk_hides;
    manager->set_hud_visible(w.hud);
    Refresh();
    EXPECT_FALSE(At(589).valid) << w.what;
    source.stage = 7;
    source.has_player = true;
    source.talk_hides = false;
    manager->set_hud_visible(true);
    Refresh();
    EXPECT_TRUE(At(589).valid) << w.what;
  }
}

// Without a world every player-side block is invalid or off, and the refresh succeeds.
TEST_F(GameDataPlayerBlocksTest, NoWorld) {
  source.has_group = true;
  source.group.stamps[0] = 1;
  source.has_damage = true;
  Refresh();
  manager->set_source(nullptr);
  Refresh();
  for (int32_t id : {379, 399, 400, 402, 404, 405, 411, 417, 589}) EXPECT_FALSE(At(id).valid) << id;
  EXPECT_EQ(At(384).intValue, 0);
  EXPECT_EQ(At(603).intValue, 0);
  EXPECT_FALSE(At(526).changed);
}

}  // namespace
}  // namespace app::system
