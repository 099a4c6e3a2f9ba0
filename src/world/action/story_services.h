#pragma once
// What the action world asks of the story (missions, talks, cut scenes, karma): the story
// managers of one running game live behind this seam. The story folder implements it and
// installs it once; none installed: no talk, mission, karma or cut-scene manager exists,
// the waits on them are met at once and the requests go nowhere.
#include <cstdint>

#include "world/action/story_game_data_views.h"

namespace app::game::action {

class ActionWorld;

// The talk line the head-up display shows, as the talk manager answers for it.
struct TalkLineView {
  uint32_t line_id = 0;
  uint32_t type = 0;       // the talk's type 0-2
  bool held = false;       // the talk is in a transition: the line does not show yet
  bool silent = false;     // the line has no text to show
  const char16_t* text = nullptr;
  const char16_t* second_text = nullptr;  // null when none
  uint32_t choice_count = 0;              // 0-4
  const char16_t* choices[4] = {};
  int32_t cursor = 0;
};

// A caption the head-up display shows over a cut scene or a movie: its id (the subtitle's
// change counter), its text (null or empty: none shows) and its second text (null: none).
struct CaptionView {
  uint32_t id = 0;
  const char16_t* text = nullptr;
  const char16_t* second_text = nullptr;
};

class StoryServices {
 public:
  virtual ~StoryServices() = default;

  // The game managers' step: the talk manager always; with a scenario (`scenario_id`
  // not 0) the cut-scene player and the mission manager, whose data names
  // `mission_id`; with the main scenario also the karma manager.
  virtual void CreateGameManagers(ActionWorld* world, uint32_t scenario_id, uint32_t mission_id,
                                  bool main_scenario) = 0;
  // The mission data requested by CreateGameManagers is still loading.
  virtual bool IsMissionDataLoading() = 0;
  // Deletes what CreateGameManagers made (the end sequence's game managers' step).
  virtual void DestroyGameManagers() = 0;

  // The talks' and the karma's per-tick step, every tick while the game managers exist.
  virtual void UpdateTalks() = 0;
  // Before a save: the story's progress into the Database's save data (the mission in
  // progress and the current mission's id, then the karma achievements' states).
  virtual void StoreSaveProgress() = 0;

  // The cut-scene player (only with a scenario).
  virtual bool HasCutScenePlayer() = 0;
  virtual void UpdateCutScenePlayer(float time_step) = 0;
  virtual void ResetCutScenePlayer() = 0;

  // The mission manager (only with a scenario); each call does nothing without one.
  virtual bool HasMissionManager() = 0;
  virtual void OnButtonInput(uint32_t event_id) = 0;
  // The talk the missions give the event id, 0 for none.
  virtual uint32_t FindMissionTalk(uint32_t event_id) = 0;
  virtual void OnAreaEntered(uint32_t event_id) = 0;
  virtual void OnAreaExited(uint32_t event_id) = 0;
  // The talk-running and resume bytes the pause ends and talks change.
  virtual void SetTalkRunning(bool on) = 0;
  virtual void SetMissionResume() = 0;
  // A scene pause that holds the missions clears their resume byte (the pause sets the
  // talk-running byte through SetTalkRunning). Nothing without a mission manager.
  virtual void ClearMissionResume() {}
  // The saved current mission at the start of play.
  virtual void SetCurrentMission(uint32_t mission_id) = 0;

  // The mission manager's queries and requests the world's per-tick updates use. Each
  // default answers as for a world without a mission manager.
  // Its busy count is above 0.
  virtual bool IsMissionBusy() { return false; }
  // The mask of player actions (kinds 0-13) the missions wait for, and the report of one.
  virtual uint32_t MissionWatchMask() { return 0; }
  virtual void OnMissionActionPlayed(uint32_t /*kind*/) {}
  // A located enemy group and its linked children have all died.
  virtual void OnEnemyGroupAnnihilated(uint32_t /*group_id*/) {}
  // The mission manager's calls of the game scripts' event-object and tutorial functions:
  // whether a mission object exists that may progress while progress is restricted, and
  // the tutorial window and tutorial menu requests. Our own entries of the seam.
  virtual bool IsMissionUnrestricted(uint32_t /*mission_code*/) { return false; }
  virtual void RequestTutorialWindow(uint32_t /*tutorial_id*/) {}
  virtual void RequestTutorialMenu(uint32_t /*menu_id*/) {}

  // The talk manager's line for the head-up display: false while no line can show (no
  // talk manager, or no message ready). The defaults answer as without a talk manager.
  virtual bool ReadTalkLine(TalkLineView* /*line*/) { return false; }
  // A conversation (type 1) is busy: the head-up display hides.
  virtual bool TalkHidesHud() { return false; }
  // The talk manager's requests (talk type, auto-start, mode) and queries the world makes
  // itself (the map marker's talk, the enemies' defeat talks); without a talk manager no
  // talk runs and a request goes nowhere (its answer is 0).
  virtual bool IsTalking(uint32_t /*talk_id*/) { return false; }
  virtual bool IsTalkActive(uint32_t /*talk_id*/) { return false; }
  virtual uint32_t RequestTalk(uint32_t /*talk_id*/, uint32_t /*type*/, bool /*auto_start*/, uint32_t /*mode*/) {
    return 0;
  }

  // The cut-scene player's active cut scene, for the enemies' defeat cut scenes. By
  // default (no player) none is active.
  virtual uint32_t GetActiveCutSceneId() { return 0; }
  virtual bool IsCutSceneStarted() { return false; }
  virtual bool IsCutSceneEnded() { return true; }
  // A cut scene is current (loaded or playing), and the talk type (1 conversation, 2 cut-scene
  // talk) of a busy talk, 0 when none is busy: while they show, the sound listener hears
  // from view 0's camera and no streaming focus is given. Our own entries of the seam.
  virtual bool IsCutSceneCurrent() { return false; }
  virtual uint32_t BusyTalkType() { return 0; }
  // The cut-scene player's caption; false without a cut-scene player. Our own entry.
  virtual bool ReadCutSceneCaption(CaptionView* /*caption*/) { return false; }
  // What the missions ask of the world's gameplay step. A failure waiting for the world:
  // 0 none, 1 the failure dialog, 2 the return to the title; it stays until cleared, so a
  // dialog that cannot open yet is asked for again. The queued tutorial window and menu
  // ids (0 when none) are only looked at: the screens' scripts take them. Our own entries
  // of the seam; the defaults answer as without a mission manager.
  virtual uint32_t PeekMissionFailure() { return 0; }
  virtual void ClearMissionFailure() {}
  virtual uint32_t PeekTutorialWindowRequest() { return 0; }
  virtual uint32_t PeekTutorialMenuRequest() { return 0; }
  // The companion is down: the missions that need it fail.
  virtual void FailFellowMissions() {}
  // A menu travel ends: the missions bound to an area fail. Nothing without a mission manager.
  virtual void FailAreaMissions() {}
  // The missions' per-tick step ("World(Behavior)"); `may_report` is false while the
  // world's own transitions run. Nothing without a mission manager.
  virtual void UpdateMissions(float frame_time, bool may_report) { (void)frame_time, (void)may_report; }

  // The game data's mission, karma and talk reads. Our own entries of the seam; the
  // defaults answer as without a mission, karma or talk manager.
  // Removes the oldest mission notification: its event (1-8, 0 when none is queued) with
  // its mission and purpose index. Has: one is queued.
  virtual uint32_t TakeMissionNotification(uint32_t* /*mission_index*/, uint32_t* /*purpose_index*/) { return 0; }
  virtual bool HasMissionNotification() { return false; }
  // The mission manager's current mission, -1 for none.
  virtual int32_t CurrentMissionIndex() { return -1; }
  // False when no mission record has the index (or, for the tracker and the evaluation,
  // no such mission runs).
  virtual bool ReadMissionNotice(uint32_t /*mission_index*/, uint32_t /*purpose_index*/, MissionNoticeView* /*out*/) {
    return false;
  }
  virtual bool ReadMissionTracker(uint32_t /*mission_index*/, MissionTrackerView* /*out*/) { return false; }
  virtual bool ReadMissionEvaluation(uint32_t /*mission_index*/, MissionEvaluationView* /*out*/) { return false; }
  // Removes the oldest karma announcement; false when none waits.
  virtual bool TakeKarmaAnnouncement(KarmaAnnouncementView* /*out*/) { return false; }
  // The first queued talk is of `type` and shows.
  virtual bool IsTalkShown(uint32_t /*type*/) { return false; }

  // What character control asks of the story beyond the talks and cut scenes above: the
  // talk manager's change counter (its talk changes plus the game flags'), 0 without a
  // talk manager; and the missions' discovery watch, told that a group with a discovery
  // code started fighting (nothing without a mission manager). Our own entries.
  virtual uint32_t GetTalkCounter() { return 0; }
  // The talk id of the talk manager's selected talk condition for the keys and kind
  // (TalkManager::SelectTalk), 0 when none or without a talk manager.
  virtual uint32_t SelectTalk(uint32_t /*key1*/, uint32_t /*key2*/, uint32_t /*kind*/) { return 0; }
  // The missions let the player use this event object now (allowed without missions).
  virtual bool IsInteractionAllowed(uint32_t /*event_object_id*/) { return true; }
  virtual void OnGroupDiscovered(uint32_t /*code*/) {}
};

// Installed by the story folder; null removes it.
void SetStoryServices(StoryServices* services);
StoryServices* GetStoryServices();

}  // namespace app::game::action
