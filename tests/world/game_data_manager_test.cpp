#include "world/action/game_data_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_script_services.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
namespace {

class FakeSource : public GameDataSource {
 public:
  bool MainCameraAxis(float axis[3]) override {
    if (!has_camera) return false;
    for (int i = 0; i < 3; ++i) axis[i] = camera_axis[i];
    return true;
  }
  bool TalkHidesHud() override { return talk_hides; }
  uint32_t StageId() override { return stage; }
  uint32_t PlaceNameId() override { return place; }
  bool ReadPlayer(GameDataPlayer* out) override {
    if (!has_player) return false;
    *out = player;
    return true;
  }
  const GameDataCharacterSlot* CharacterSlots(uint32_t* count) override {
    slots.clear();
    for (size_t i = 0; i < characters.size(); ++i) slots.push_back({&locks[i], &characters[i]});
    *count = static_cast<uint32_t>(slots.size());
    return slots.data();
  }
  const char16_t* MessageText(uint32_t id) override { return id == 7 ? u"Harbour" : u"Not Found"; }
  bool ReadTalkLine(app::game::action::TalkLineView* out) override {
    if (!has_line) return false;
    *out = line;
    return true;
  }

  void AddCharacters(uint32_t count, bool enemy) {
    for (uint32_t i = 0; i < count; ++i) {
      GameDataCharacter c;
      c.enemy = enemy ? 1 : 0;
      c.actor_id = 100 + static_cast<uint32_t>(characters.size());
      c.has_status = 1;
      c.shown = 1;
      c.display_test = 1;
      c.hp = 50;
      c.max_hp = 50;
      c.position[0] = 50.0f;
      characters.push_back(c);
    }
    locks = std::vector<std::atomic<uint32_t>>(characters.size());
  }

  bool has_camera = true;
  float camera_axis[3] = {1.0f, 0.0f, 0.0f};
  bool talk_hides = false;
  uint32_t stage = 0;
  uint32_t place = 0;
  bool has_player = false;
  GameDataPlayer player;
  std::vector<GameDataCharacter> characters;
  std::vector<std::atomic<uint32_t>> locks;
  std::vector<GameDataCharacterSlot> slots;
  CaptionSource ReadCaption(app::game::action::CaptionView* out) override {
    *out = caption;
    return caption_from;
  }
  bool ReadScriptDisplayFlag(bool* set) override {
    *set = display_flag;
    return has_script_system;
  }
  bool ReadTimedObjective(float* remaining, uint32_t* count) override {
    *remaining = objective_remaining;
    *count = objective_count;
    return has_objective;
  }

  bool has_line = false;
  app::game::action::TalkLineView line;
  CaptionSource caption_from = CaptionSource::kNone;
  app::game::action::CaptionView caption;
  bool has_script_system = false, display_flag = false;
  bool has_objective = false;
  float objective_remaining = 0.0f;
  uint32_t objective_count = 0;
};

class GameDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameDataManager::DestroyInstance();
    manager = GameDataManager::CreateInstance();
    manager->set_source(&source);
  }
  void TearDown() override { GameDataManager::DestroyInstance(); }

  FakeSource source;
  GameDataManager* manager = nullptr;
};

TEST(GameDataEntryTest, ChangeRules) {
  GameDataEntry e;
  GameDataEntry::SetFloat(e, 2.0f);
  EXPECT_EQ(e.changed, 1);
  GameDataEntry::SetFloat(e, 2.0f);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.changed, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GameDataEntry::SetFloat(e, nan);
  GameDataEntry::SetFloat(e, nan);
  EXPECT_EQ(e.changed, 1) << "a NaN always counts as changed";

  GameDataEntry::Invalidate(e);
  EXPECT_EQ(e.changed, 1);
  EXPECT_EQ(e.valid, 0);
  GameDataEntry::Invalidate(e);
  EXPECT_EQ(e.changed, 0);
  // Republishing the value kept while invalid still counts as a change of validity.
  GameDataEntry::SetFloat(e, 3.0f);
  GameDataEntry::SetFloat(e, 3.0f);
  GameDataEntry::Invalidate(e);
  GameDataEntry::SetFloat(e, 3.0f);
  EXPECT_EQ(e.changed, 1);

  const float v[3] = {1, 2, 3};
  const float w[3] = {1, 2, 4};
  GameDataEntry::SetVector3(e, v);
  GameDataEntry::SetVector3(e, v);
  EXPECT_EQ(e.changed, 0);
  GameDataEntry::SetVector3(e, w);
  EXPECT_EQ(e.changed, 1);

  // Texts compare by pointer, not content.
  static const char16_t a[] = u"A";
  static const char16_t b[] = u"A";
  GameDataEntry::SetText(e, a);
  GameDataEntry::SetText(e, a);
  EXPECT_EQ(e.changed, 0);
  GameDataEntry::SetText(e, b);
  EXPECT_EQ(e.changed, 1);

  GameDataEntry counter;
  GameDataEntry::Announce(counter);
  GameDataEntry::Announce(counter);
  EXPECT_EQ(counter.changed, 1);
  EXPECT_EQ(counter.uintValue, 2u);
}

TEST_F(GameDataManagerTest, GettersBeforeRefreshAndOutsideTheTable) {
  bool b;
  float f, x, y, z;
  int32_t i;
  uint32_t u;
  const void* t;
  for (int32_t id : {0, 18, 617}) {
    EXPECT_FALSE(GetGameDataBool(id, b));
    EXPECT_FALSE(GetGameDataFloat(id, f));
    EXPECT_FALSE(IsGameDataChanged(id));
  }
  manager->Refresh(1.0f / 60.0f);
  for (int32_t id : {-1, 618, 100000, std::numeric_limits<int32_t>::min()}) {
    EXPECT_FALSE(GetGameDataBool(id, b)) << id;
    EXPECT_FALSE(GetGameDataFloat(id, f)) << id;
    EXPECT_FALSE(GetGameDataInt(id, i)) << id;
    EXPECT_FALSE(GetGameDataUint(id, u)) << id;
    EXPECT_FALSE(GetGameDataVector2(id, x, y)) << id;
    EXPECT_FALSE(GetGameDataVector3(id, x, y, z)) << id;
    EXPECT_FALSE(GetGameDataText(id, t)) << id;
    EXPECT_FALSE(IsGameDataChanged(id)) << id;
  }
  ASSERT_TRUE(GetGameDataFloat(0, f));
  EXPECT_FLOAT_EQ(f, 1.0f);
}

TEST_F(GameDataManagerTest, RefreshPublishesWorldPlayerAndPlaceName) {
  source.stage = 42;
  source.place = 7;
  source.has_player = true;
  source.player.position[0] = 5.0f;
  source.player.hp = 30;
  source.player.max_hp = 80;
  source.player.timer_ms[0] = 2999;
  source.player.form_slot = 4;
  source.player.form_kind = 2;
  manager->Refresh(0.5f);

  float f;
  ASSERT_TRUE(GetGameDataFloat(1, f));
  EXPECT_FLOAT_EQ(f, std::atan2(1.0f, 0.0f));
  uint32_t u;
  ASSERT_TRUE(GetGameDataUint(2, u));
  EXPECT_EQ(u, 42u);
  int32_t i;
  ASSERT_TRUE(GetGameDataInt(5, i));
  EXPECT_EQ(i, 0) << "form slot 4 or more has no form";
  ASSERT_TRUE(GetGameDataInt(7, i));
  EXPECT_EQ(i, 80);
  ASSERT_TRUE(GetGameDataUint(8, u));
  EXPECT_EQ(u, 2u);
  ASSERT_TRUE(GetGameDataFloat(12, f));
  EXPECT_FLOAT_EQ(f, 1.0f) << "a zero denominator reads as full";
  const void* t;
  ASSERT_TRUE(GetGameDataText(610, t));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(t)), u"Harbour");
  EXPECT_TRUE(IsGameDataChanged(609));

  // Same state again: unchanged slots, no new place announcement.
  manager->Refresh(0.5f);
  EXPECT_FALSE(IsGameDataChanged(2));
  EXPECT_FALSE(IsGameDataChanged(609));

  // The talk hides the display; the camera and the player go away.
  source.talk_hides = true;
  source.has_camera = false;
  source.has_player = false;
  source.stage = 0;
  source.place = 0;
  manager->Refresh(0.5f);
  bool b;
  ASSERT_TRUE(GetGameDataBool(602, b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(GetGameDataFloat(1, f));
  EXPECT_FALSE(GetGameDataUint(2, u));
  EXPECT_FALSE(GetGameDataInt(6, i));
  EXPECT_TRUE(IsGameDataChanged(6));
  EXPECT_FALSE(GetGameDataText(610, t));

  // The ids nothing writes never answer.
  for (int32_t id = 528; id <= 588; ++id) EXPECT_FALSE(GetGameDataInt(id, i)) << id;
  EXPECT_FALSE(GetGameDataInt(605, i));

  // Without a world every world slot is invalid and the refresh still succeeds.
  manager->set_source(nullptr);
  manager->Refresh(0.5f);
  EXPECT_TRUE(GetGameDataFloat(0, f));
  ASSERT_TRUE(GetGameDataInt(18, i));
  EXPECT_EQ(i, 0);
}

TEST_F(GameDataManagerTest, CharacterRows) {
  source.AddCharacters(1, false);
  source.AddCharacters(1, true);
  source.characters[1].hidden = 1;  // skipped
  source.AddCharacters(1, false);
  source.characters[2].dead = 1;  // skipped
  source.AddCharacters(31, true);
  manager->Refresh(0.1f);

  int32_t rows;
  ASSERT_TRUE(GetGameDataInt(18, rows));
  EXPECT_EQ(rows, 30);
  uint32_t u;
  ASSERT_TRUE(GetGameDataUint(19, u));
  EXPECT_EQ(u, 100u);
  bool b;
  ASSERT_TRUE(GetGameDataBool(319, b));
  EXPECT_TRUE(b) << "row 0 is the companion";
  int32_t i;
  EXPECT_FALSE(GetGameDataInt(139, i)) << "enemy-only slots are invalid on a companion row";
  ASSERT_TRUE(GetGameDataUint(20, u));
  EXPECT_EQ(u, 103u) << "hidden and dead characters make no row";
  ASSERT_TRUE(GetGameDataInt(140, i));
  EXPECT_EQ(i, 2);

  // The display hidden: no rows, the old slots stay.
  manager->set_hud_visible(false);
  manager->Refresh(0.1f);
  ASSERT_TRUE(GetGameDataInt(18, rows));
  EXPECT_EQ(rows, 0);
  EXPECT_TRUE(GetGameDataUint(20, u));
}

TEST_F(GameDataManagerTest, TheTalkLineWithItsChoicesAndWhatGoesWhenItEnds) {
  static const char16_t kLine[] = u"Ahoy";
  static const char16_t kYes[] = u"Yes";
  static const char16_t kNo[] = u"No";
  source.has_line = true;
  source.line.line_id = 12;
  source.line.type = 2;
  source.line.text = kLine;
  source.line.choice_count = 2;
  source.line.choices[0] = kYes;
  source.line.choices[1] = kNo;
  source.line.cursor = 1;
  manager->Refresh(1.0f / 60.0f);
  uint32_t u = 0;
  int32_t i = 0;
  bool b = true;
  const void* text = nullptr;
  EXPECT_TRUE(GetGameDataUint(385, u));
  EXPECT_EQ(u, 12u);
  EXPECT_TRUE(GetGameDataInt(386, i));
  EXPECT_EQ(i, 1) << "types 1 and 2 are one class";
  EXPECT_TRUE(GetGameDataBool(387, b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(GetGameDataText(388, text));
  EXPECT_EQ(text, kLine);
  EXPECT_FALSE(GetGameDataText(389, text)) << "no second text";
  EXPECT_TRUE(GetGameDataUint(390, u));
  EXPECT_EQ(u, 2u);
  EXPECT_TRUE(GetGameDataText(392, text));
  EXPECT_EQ(text, kNo);
  EXPECT_FALSE(GetGameDataText(393, text)) << "choices beyond the count";
  EXPECT_TRUE(GetGameDataInt(608, i));
  EXPECT_EQ(i, 1);

  // A held line shows nothing new; a silent one only its id and the silent flag.
  source.line.held = true;
  source.line.line_id = 13;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(GetGameDataUint(385, u));
  EXPECT_EQ(u, 12u);
  EXPECT_FALSE(GetGameDataText(388, text)) << "no line published this refresh";
  source.line.held = false;
  source.line.silent = true;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(GetGameDataUint(385, u));
  EXPECT_EQ(u, 13u);
  EXPECT_TRUE(GetGameDataBool(387, b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(GetGameDataInt(386, i));
  // The talk ends: the line's slots stay invalid and read unchanged afterwards.
  source.has_line = false;
  manager->Refresh(1.0f / 60.0f);
  manager->Refresh(1.0f / 60.0f);
  for (int32_t id : {386, 388, 390, 391, 608}) {
    EXPECT_FALSE(IsGameDataChanged(id)) << id;
    EXPECT_FALSE(GetGameDataInt(id, i)) << id;
  }
}

// Ids 395-398: the script system's caption (no second text), else the cut-scene player's
// shown or not, else unchanged; a shown caption keeps the talk slots as they are.
TEST_F(GameDataManagerTest, CaptionsOfTheScriptSystemAndTheCutScenePlayer) {
  static const char16_t kMovie[] = u"Movie line";
  static const char16_t kCut[] = u"Cut line";
  static const char16_t kSpeaker[] = u"Speaker";
  using From = GameDataSource::CaptionSource;
  struct Row {
    From from;
    uint32_t id;
    const char16_t *text, *second;
    bool shown;
    const char16_t *published_text, *published_second;  // null: invalid
  } rows[] = {
      {From::kScript, 3, kMovie, kSpeaker, true, kMovie, nullptr},
      {From::kCutScene, 4, kCut, kSpeaker, true, kCut, kSpeaker},
      {From::kCutScene, 5, kCut, nullptr, true, kCut, nullptr},
      {From::kCutScene, 6, u"", kSpeaker, false, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    source.caption_from = row.from;
    source.caption = {row.id, row.text, row.second};
    manager->Refresh(1.0f / 60.0f);
    uint32_t id = 0;
    bool shown = !row.shown;
    const void* text = nullptr;
    EXPECT_TRUE(GetGameDataUint(395, id));
    EXPECT_EQ(id, row.id);
    EXPECT_TRUE(GetGameDataBool(396, shown));
    EXPECT_EQ(shown, row.shown) << row.id;
    EXPECT_EQ(GetGameDataText(397, text), row.published_text != nullptr) << row.id;
    if (row.published_text != nullptr) {
      EXPECT_EQ(text, row.published_text);
    }
    EXPECT_EQ(GetGameDataText(398, text), row.published_second != nullptr) << row.id;
    if (row.published_second != nullptr) {
      EXPECT_EQ(text, row.published_second);
    }
  }
  // Neither: the slots keep the last caption.
  source.caption_from = From::kNone;
  manager->Refresh(1.0f / 60.0f);
  uint32_t id = 0;
  EXPECT_TRUE(GetGameDataUint(395, id));
  EXPECT_EQ(id, 6u);
  EXPECT_FALSE(IsGameDataChanged(395));

  // A shown caption leaves the talk line's slots valid after its line ended.
  source.has_line = true;
  source.line.text = kCut;
  manager->Refresh(1.0f / 60.0f);
  source.has_line = false;
  source.caption_from = From::kScript;
  source.caption = {7, kMovie, nullptr};
  manager->Refresh(1.0f / 60.0f);
  const void* text = nullptr;
  EXPECT_TRUE(GetGameDataText(388, text));
  source.caption_from = From::kNone;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(GetGameDataText(388, text));
}

// Id 611 follows the script system's display flag; 432-434 the world's timed objective.
TEST_F(GameDataManagerTest, TheDisplayFlagAndTheTimedObjective) {
  bool flag = false;
  int32_t kind = 0;
  float value = 0.0f;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(GetGameDataBool(611, flag)) << "no script system";
  EXPECT_FALSE(GetGameDataInt(432, kind)) << "no objective";
  source.has_script_system = true;
  source.display_flag = true;
  source.has_objective = true;
  source.objective_remaining = 12.5f;
  source.objective_count = 2;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(GetGameDataBool(611, flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(GetGameDataInt(432, kind));
  EXPECT_EQ(kind, 2);
  EXPECT_TRUE(GetGameDataFloat(433, value));
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_TRUE(GetGameDataFloat(434, value));
  EXPECT_FLOAT_EQ(value, 2.0f);
  source.has_objective = false;
  source.display_flag = false;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(GetGameDataInt(432, kind)) << "the puzzle ended";
  EXPECT_TRUE(GetGameDataBool(611, flag));
  EXPECT_FALSE(flag);
}

TEST_F(GameDataManagerTest, BannerHandShakeAndReset) {
  EXPECT_TRUE(manager->AcceptsNotification(kWorldNotifyUIActionEnd));
  EXPECT_FALSE(manager->AcceptsNotification(kWorldNotifyUIMessageResult));
  struct Case {
    int32_t payload;
    bool mission_after;
    bool karma_after;
  };
  for (const Case& c : {Case{0, false, true}, Case{5, false, true}, Case{6, true, false}, Case{7, true, false},
                        Case{8, true, true}, Case{-1, true, true}}) {
    manager->SetMissionBannerBusy();
    manager->SetKarmaBannerBusy();
    manager->OnNotification({kWorldNotifyUIActionEnd, &c.payload});
    EXPECT_EQ(manager->mission_banner_busy(), c.mission_after) << c.payload;
    EXPECT_EQ(manager->karma_banner_busy(), c.karma_after) << c.payload;
  }
  manager->LowerMissionDisplay();
  manager->set_hud_visible(false);
  manager->Refresh(0.1f);
  manager->Reset();
  EXPECT_FALSE(manager->mission_banner_busy());
  EXPECT_EQ(manager->mission_display_counter(), 0);
  EXPECT_TRUE(manager->hud_visible());
  EXPECT_FALSE(IsGameDataChanged(0));
  float f;
  EXPECT_FALSE(GetGameDataFloat(0, f));
  EXPECT_EQ(GameDataManager::CreateInstance(), manager) << "a second start creates nothing";
}

TEST_F(GameDataManagerTest, ScriptApiDeclarationsAndCalls) {
  game::action::testing::FakeScriptServices scripts;
  RegisterGameDataScriptApi(&scripts);
  const std::vector<std::string> expected = {
      "bool get_game_data_bool(int,bool &out)",
      "bool get_game_data_float(int,float &out)",
      "bool get_game_data_int(int,int &out)",
      "bool get_game_data_uint(int,uint &out)",
      "bool get_game_data_vector2(int,float &out,float &out)",
      "bool get_game_data_vector3(int,float &out,float &out,float &out)",
      "bool get_game_data_text(int,vptr &out)",
      "bool is_game_data_changed(int)",
  };
  ASSERT_EQ(scripts.registered.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(scripts.registered[k].first, expected[k]);

  source.stage = 9;
  source.has_player = true;
  source.player.position[2] = 4.0f;
  manager->Refresh(0.25f);
  using Uint = bool (*)(int32_t, uint32_t&);
  using Vec3 = bool (*)(int32_t, float&, float&, float&);
  using Changed = bool (*)(int32_t);
  uint32_t u = 0;
  EXPECT_TRUE(reinterpret_cast<Uint>(scripts.registered[3].second)(2, u));
  EXPECT_EQ(u, 9u);
  float x, y, z;
  EXPECT_TRUE(reinterpret_cast<Vec3>(scripts.registered[5].second)(3, x, y, z));
  EXPECT_FLOAT_EQ(z, 4.0f);
  EXPECT_TRUE(reinterpret_cast<Changed>(scripts.registered[7].second)(3));
  EXPECT_FALSE(reinterpret_cast<Uint>(scripts.registered[3].second)(618, u));
}

// Writers change characters under their lock words while the refresh reads them: every
// published row is one writer's whole update.
TEST_F(GameDataManagerTest, RowsReadWhileCharactersChange) {
  source.AddCharacters(8, true);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (uint32_t w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      int32_t value = 1;
      while (!stop.load()) {
        for (uint32_t i = w; i < source.characters.size(); i += 2) {
          uint32_t expected = 0;
          while (!source.locks[i].compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
          GameDataCharacter& c = source.characters[i];
          c.hp = value;
          c.max_hp = value;
          c.position[0] = static_cast<float>(value);
          source.locks[i].store(0, std::memory_order_release);
        }
        value = value % 1000 + 1;
      }
    });
  }
  int torn = 0;
  for (int frame = 0; frame < 300; ++frame) {
    manager->Refresh(1.0f / 60.0f);
    for (int32_t k = 0; k < 8; ++k) {
      int32_t hp = -1, max_hp = -2;
      float x = -3.0f, y, z;
      GetGameDataInt(199 + k, hp);
      GetGameDataInt(229 + k, max_hp);
      GetGameDataVector3(49 + k, x, y, z);
      if (hp != max_hp || static_cast<float>(hp) != x) ++torn;
    }
  }
  stop.store(true);
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace app::system
