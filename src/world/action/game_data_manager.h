#pragma once
// The game data manager: once per frame it gathers the running game's state into 618
// numbered slots (the game-data ids 0-617) that the head-up display and the menu scripts
// read through eight registered script functions. Each slot keeps a value, a valid flag
// and a changed flag telling a script whether the last refresh changed it.
//
// The refresh reads the running game through a GameDataSource, our own seam: the action
// world installs its adapter while the manager is attached; without one every slot that
// needs the world is invalidated and the refresh still succeeds.
#include <atomic>
#include <cstdint>

#include "world/action/story_services.h"
#include "world/game_world/game_world.h"

namespace app::game::action {
class ScriptServices;
}

namespace app::system {

inline constexpr uint32_t kGameDataIdCount = 618;

struct GameDataEntry {
  uint8_t valid = 0;
  uint8_t changed = 0;
  uint8_t boolValue = 0;
  float floatValue = 0.0f;
  int32_t intValue = 0;
  uint32_t uintValue = 0;
  float vector2Value[2] = {};
  float vector3Value[3] = {};
  const char16_t* textValue = nullptr;  // owned by a message table

  // Publish: changed unless the slot was valid with an equal value (a NaN always
  // differs); then valid with the new value.
  static void SetBool(GameDataEntry& entry, bool value);
  static void SetFloat(GameDataEntry& entry, float value);
  static void SetInt(GameDataEntry& entry, int32_t value);
  static void SetUint(GameDataEntry& entry, uint32_t value);
  static void SetVector2(GameDataEntry& entry, const float value[2]);
  static void SetVector3(GameDataEntry& entry, const float value[3]);
  static void SetText(GameDataEntry& entry, const char16_t* value);  // by pointer identity
  // changed = the old valid; valid cleared; the value stays.
  static void Invalidate(GameDataEntry& entry);
  // Counter slots: valid, changed and the counter one up, whatever it was.
  static void Announce(GameDataEntry& entry);
};

// The player block the refresh publishes (ids 3-17).
struct GameDataPlayer {
  float position[3] = {};
  float second_position[3] = {};
  uint32_t form_slot = 0;  // 4 or more: no form
  int32_t form_kind = 0;
  int32_t hp = 0;
  int32_t max_hp = 0;
  uint32_t timer_ms[2] = {};
  uint8_t has_extra_mode = 0;
  float extra_mode_timers[2] = {};  // a, b
  uint32_t ratio[2] = {};           // numerator, denominator
  uint32_t standard_action_flags = 0;
  uint8_t has_playable_control = 0;
  uint8_t control_flag = 0;
  uint8_t stock_threshold = 0;
  uint8_t stock_count = 0;
  uint8_t max_stock = 0;
  float refill_remaining = 0.0f;
  float refill_full = 0.0f;
};

// One character the rows may show, as its source holds it; the refresh copies it while
// holding `lock`.
struct GameDataCharacter {
  uint8_t enemy = 0;  // 0: companion
  uint32_t actor_id = 0;
  uint32_t exclusion = 0;
  uint8_t has_status = 0;
  uint8_t dead = 0;
  uint8_t hidden = 0;
  uint8_t shown = 0;
  uint8_t display_test = 0;   // the controller's display test passes
  uint8_t record_usable = 0;  // its NPC record kind is usable
  float position[3] = {};
  float second_position[3] = {};
  float first_float = 0.0f;
  float gauge = 0.0f;
  uint16_t gauge_scale = 0;
  int32_t hp = 0;
  int32_t max_hp = 0;
  uint8_t targeted = 0;  // named by the player's reticle
  uint32_t status_word = 0;
  uint8_t designated = 0;  // the control manager's designated actor
};

// The player-side blocks (nearby points, action guides, interaction, targeting, hint,
// enemy group, damage direction) as their sources hold them.
struct GameDataPoint {
  float position[3] = {};  // the crowd character's position when the point names one
  uint8_t flags[2] = {};
};

struct GameDataActionEntry {
  uint8_t present = 0;
  uint8_t shown = 0;
  uint32_t message_id = 0;
  uint32_t action_value = 0;
};

struct GameDataPlayerActions {
  static constexpr uint32_t kActionEntries = 5;
  static constexpr uint32_t kExtraEntries = 2;
  uint8_t has_playable_control = 0;
  GameDataActionEntry action_entries[kActionEntries];
  GameDataActionEntry extra_entries[kExtraEntries];
  uint8_t has_attack_action = 0;
  uint32_t attack_flags = 0;
  uint8_t has_limiter = 0;
  uint32_t limiter_blocked = 0;  // bit i: the limiter blocks action bit i
  uint8_t limiter_flags = 0;     // bit 0: the hint
  uint8_t limiter_display[2] = {};
  uint8_t has_reticle = 0;
  uint32_t reticle_target_id = 0;
  uint8_t reticle_has_target = 0;
  uint8_t reticle_target_kind = 0;  // 0 or 1
  float reticle_target_position[3] = {};
};

// The enemy the enemy manager reports for display.
struct GameDataGroupStatus {
  uint32_t actor_id = 0;
  uint32_t name_id = 0;  // message id, 0 none
  int32_t hp = 0;
  int32_t max_hp = 0;
  uint8_t dead = 0;
  uint32_t status_word = 0;
  uint64_t stamps[2] = {};
};

struct GameDataCharacterSlot {
  std::atomic<uint32_t>* lock = nullptr;  // spin word: 0 free, 1 held
  const GameDataCharacter* character = nullptr;
};

class GameDataSource {
 public:
  virtual ~GameDataSource() = default;
  // The main view's camera Z axis (the camera matrix applied to (0, 0, 1)); false
  // without a camera on view 0.
  virtual bool MainCameraAxis(float axis[3]) = 0;
  // The talk manager shows a type-1 talk and is busy: the head-up display hides.
  virtual bool TalkHidesHud() = 0;
  virtual uint32_t StageId() = 0;
  // The stage manager's current place-name message id (0 = none).
  virtual uint32_t PlaceNameId() = 0;
  // False while there is no player or it has not finished spawning.
  virtual bool ReadPlayer(GameDataPlayer* player) = 0;
  // The control manager's controllers' characters in list order: `*count` slots, valid
  // until the next call (one call a refresh, so the rows cost no call each).
  virtual const GameDataCharacterSlot* CharacterSlots(uint32_t* count) = 0;
  // The message text of an id; never null ("Not Found" when no table holds it).
  virtual const char16_t* MessageText(uint32_t id) = 0;
  // The talk line that can show; false when none (the default: no talk manager).
  virtual bool ReadTalkLine(game::action::TalkLineView* /*line*/) { return false; }
  // Where a caption comes from: the event script system's when it shows one, else the
  // cut-scene player's (shown or not) when there is one, else none (the default).
  enum class CaptionSource : uint8_t { kNone, kScript, kCutScene };
  virtual CaptionSource ReadCaption(game::action::CaptionView* /*caption*/) { return CaptionSource::kNone; }
  // The event script system's display flag; false without one (the default).
  virtual bool ReadScriptDisplayFlag(bool* /*set*/) { return false; }
  // The world's timed objective (a running switch puzzle): time left and count; false
  // when none (the default).
  virtual bool ReadTimedObjective(float* /*remaining*/, uint32_t* /*count*/) { return false; }
  // The player-side blocks; every default answers "none".
  // The stage's points within `radius` of `position`, nearest first; answers how many.
  virtual uint32_t FindNearbyPoints(uint32_t /*stage*/, const float* /*position*/, float /*radius*/,
                                    GameDataPoint* /*out*/, uint32_t /*capacity*/) {
    return 0;
  }
  // False while there is no player (as ReadPlayer).
  virtual bool ReadPlayerActions(GameDataPlayerActions* /*actions*/) { return false; }
  // The display option word whose bits 7, 9, 11 and 12 hide targeting and the guides.
  virtual uint32_t DisplayOptions() { return 0; }
  // The camera slot view 0 shows; false without a camera manager.
  virtual bool MainCameraState(uint32_t* /*state*/) { return false; }
  // The control manager's interaction state word and its timer; false without one.
  virtual bool ReadInteraction(uint32_t* /*state*/, float* /*timer*/) { return false; }
  // False when the enemy manager reports no enemy or it has no status.
  virtual bool ReadGroupStatus(GameDataGroupStatus* /*status*/) { return false; }
  // The player status's damage direction; false without a player or while it is zero.
  virtual bool ReadDamageDirection(float* /*direction*/) { return false; }

  // --- Rewards, missions and karma (the refresh's steps in game_data_missions.cpp). The
  // defaults answer as without a Database, a talk, mission or karma manager.
  // A reward taken from the Database's reward queue: its count, item name and icon.
  struct Reward {
    uint32_t count = 0;
    uint32_t name_id = 0;
    uint32_t icon = 0;
  };
  // Takes up to `capacity` rewards, oldest first, under the Database's lock.
  virtual uint32_t TakeRewards(Reward* /*out*/, uint32_t /*capacity*/) { return 0; }
  // A conversation (talk type 1) shows: the rewards wait for it.
  virtual bool ConversationShown() { return false; }
  virtual uint32_t TakeMissionNotification(uint32_t* /*mission_index*/, uint32_t* /*purpose_index*/) { return 0; }
  virtual int32_t CurrentMissionIndex() { return -1; }
  virtual bool ReadMissionNotice(uint32_t /*mission_index*/, uint32_t /*purpose_index*/,
                                 game::action::MissionNoticeView* /*out*/) {
    return false;
  }
  virtual bool ReadMissionTracker(uint32_t /*mission_index*/, game::action::MissionTrackerView* /*out*/) {
    return false;
  }
  virtual bool ReadMissionEvaluation(uint32_t /*mission_index*/, game::action::MissionEvaluationView* /*out*/) {
    return false;
  }
  virtual bool TakeKarmaAnnouncement(game::action::KarmaAnnouncementView* /*out*/) { return false; }
  virtual bool IsGameFlagSet(uint32_t /*flag*/) { return false; }
  // The application's world-transition byte is set.
  virtual bool WorldTransition() { return false; }
};

class GameDataManager : public GameWorld::Observer {
 public:
  static constexpr uint32_t kRowCapacity = 30;

  GameDataManager();
  ~GameDataManager() override = default;

  // The process-wide instance: the first call creates it, a second finds it present.
  static GameDataManager* CreateInstance();
  static GameDataManager* Instance();
  static void DestroyInstance();

  bool AcceptsNotification(uint32_t kind) override;
  // Kind 512: payload 0-5 ends the mission banner, 6-7 the karma banner.
  void OnNotification(const GameWorld::Notification& notification) override;

  void Reset();
  void Refresh(float step_seconds);

  // The source the refresh reads; null: no action world.
  void set_source(GameDataSource* source) { source_.store(source, std::memory_order_release); }
  GameDataSource* source() const { return source_.load(std::memory_order_acquire); }

  // Ids outside 0-617 answer null.
  const GameDataEntry* entry(int32_t id) const;
  // Whether a valid text slot holds exactly `text`: the screens hand such texts back.
  bool PublishesText(const void* text) const;
  bool hud_visible() const { return hudVisible != 0; }
  void set_hud_visible(bool on) { hudVisible = on ? 1 : 0; }
  // Raised and lowered by the script API; the tracker shows only while 0 or more.
  void RaiseMissionDisplay() { missionDisplayCounter.fetch_add(1); }
  void LowerMissionDisplay() { missionDisplayCounter.fetch_sub(1); }
  int32_t mission_display_counter() const { return missionDisplayCounter.load(); }
  // A publication through the banner ids sets these; the kind-512 hand-shake clears them.
  void SetMissionBannerBusy() { missionBannerBusy.store(1); }
  void SetKarmaBannerBusy() { karmaBannerBusy.store(1); }
  bool mission_banner_busy() const { return missionBannerBusy.load() != 0; }
  bool karma_banner_busy() const { return karmaBannerBusy.load() != 0; }
  // Mission notifications are pending: the mission manager holds a queued one, or the
  // mission banner has not been answered yet. Asks the installed story services, not the
  // source, so that it may be called from any thread while a world comes and goes.
  bool MissionNotificationsPending() const;
  // The mission whose purposes and markers the slots show, -1 for none.
  int32_t tracked_mission_index() const { return trackedMissionIndex; }

 private:
  void RefreshCamera(GameDataSource* source);
  void RefreshStage(GameDataSource* source);
  void RefreshPlayer(GameDataSource* source, bool hud_now);
  void RefreshRows(GameDataSource* source);
  void RefreshTalk(GameDataSource* source, bool caption_shown);
  // Ids 395-398 and 611; answers whether a caption shows.
  bool RefreshCaption(GameDataSource* source);
  // Ids 432-434 when no tracked purpose was published: the world's timed objective.
  void RefreshObjective(GameDataSource* source);
  // The player-side blocks (game_data_player_blocks.cpp).
  void RefreshNearbyPoints(GameDataSource* source, bool hud_now);
  void RefreshActionSlots(GameDataSource* source, const GameDataPlayerActions* actions);
  void RefreshInteraction(GameDataSource* source);
  void RefreshTargeting(GameDataSource* source, const GameDataPlayerActions* actions, bool hud_now);
  void RefreshHint(GameDataSource* source, const GameDataPlayerActions* actions);
  void RefreshEnemyGroup(GameDataSource* source);
  void RefreshDamageDirection(GameDataSource* source);
  // Rewards (512-525), the mission block (425-443, 444-507, 612-617) and the karma
  // announcement (508-511); RefreshMissions answers whether it published a tracked
  // purpose in 432-434.
  void RefreshRewards(GameDataSource* source);
  bool RefreshMissions(GameDataSource* source, bool hud_now);
  void RefreshKarma(GameDataSource* source);
  bool PublishMissionNotification(GameDataSource* source, uint32_t event, uint32_t mission, uint32_t purpose);
  void PublishTrackingChange(GameDataSource* source, int32_t tracked);
  bool PublishTracker(GameDataSource* source, int32_t tracked, bool hud_now);

  GameDataEntry entries[kGameDataIdCount];
  uint32_t lastWorldTextId = 0;
  uint32_t lastGroupStatusId = 0;
  uint64_t lastGroupStatusStamp = 0;
  std::atomic<uint32_t> missionBannerBusy{0};
  std::atomic<int32_t> missionDisplayCounter{0};
  int32_t trackedMissionIndex = -1;
  game::action::MissionTrackerView missionInfo;
  std::atomic<uint32_t> karmaBannerBusy{0};
  uint8_t hudVisible = 1;
  std::atomic<GameDataSource*> source_{nullptr};
};

// The eight script getters, as registered. Ids outside 0-617 answer false.
bool GetGameDataBool(int32_t id, bool& out);
bool GetGameDataFloat(int32_t id, float& out);
bool GetGameDataInt(int32_t id, int32_t& out);
bool GetGameDataUint(int32_t id, uint32_t& out);
bool GetGameDataVector2(int32_t id, float& x, float& y);
bool GetGameDataVector3(int32_t id, float& x, float& y, float& z);
bool GetGameDataText(int32_t id, const void*& out);
bool IsGameDataChanged(int32_t id);

// The eight getters' script declarations and native functions (cdecl), which the script
// interface registers with every engine.
struct GameDataScriptFunction {
  const char* declaration;
  void (*function)();
};
const GameDataScriptFunction* GameDataScriptFunctions(uint32_t* count);
// Registers the eight getters as global script functions.
void RegisterGameDataScriptApi(game::action::ScriptServices* scripts);

}  // namespace app::system
