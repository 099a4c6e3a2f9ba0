#pragma once
// The story side of the action world's game managers: the action-game script system (when
// no event script system is active yet), the talk manager (both world observers), with a
// scenario the mission manager (after the talk manager, with the Database's mission hooks)
// and the cut-scene player, and, in the hero's mode, the karma manager; also the scripts'
// part of the story services (the talk calls, the mission waits, talk texts for subtitles).
#include <cstdint>
#include <memory>

#include "script/event/script_links.h"
#include "script/event/script_system.h"
#include "story/karma/pirate_karma_manager.h"
#include "story/mission/mission_manager.h"
#include "story/mission/mission_world_queries.h"
#include "story/cut/cut_scene_player.h"
#include "story/talk/talk_manager.h"
#include "story/talk_world_adapter.h"
#include "world/action/story_services.h"

namespace app::system {
class ScriptManager;
}

namespace app::game::action {

class StoryManagers final : public app::system::ScriptStoryServices {
 public:
  // `scripts` compiles the event scripts (null: no script system is made here).
  explicit StoryManagers(app::system::ScriptManager* scripts);
  ~StoryManagers() override;

  // Installs this as the world's story services; null removes it.
  void Install();
  void Uninstall();

  void CreateGameManagers(ActionWorld* world, uint32_t scenario_id, uint32_t mission_id, bool main_scenario) override;
  bool IsMissionDataLoading() override { return false; }
  void DestroyGameManagers() override;
  bool HasCutScenePlayer() override { return cut_scenes_ != nullptr; }
  void UpdateCutScenePlayer(float time_step) override;
  void ResetCutScenePlayer() override;
  bool HasMissionManager() override { return missions_ != nullptr; }
  void OnButtonInput(uint32_t event_id) override;
  uint32_t FindMissionTalk(uint32_t event_id) override;
  void OnAreaEntered(uint32_t event_id) override;
  void OnAreaExited(uint32_t event_id) override;
  // The mission manager's talk-running and resume bytes.
  void SetTalkRunning(bool on) override;
  void SetMissionResume() override;
  void ClearMissionResume() override;
  void SetCurrentMission(uint32_t mission_id) override;
  void UpdateMissions(float frame_time, bool may_report) override;
  // A mission result is outstanding.
  bool IsMissionBusy() override;
  // The player actions the missions watch, their reports and the groups wiped out.
  uint32_t MissionWatchMask() override;
  void OnMissionActionPlayed(uint32_t kind) override;
  void OnEnemyGroupAnnihilated(uint32_t group_id) override;
  bool IsMissionUnrestricted(uint32_t mission_code) override;
  void RequestTutorialWindow(uint32_t tutorial_id) override;
  void RequestTutorialMenu(uint32_t menu_id) override;
  // The world's per-tick steps: the failure dialog request, the tutorial requests, the
  // companion's defeat, and the cut scene and talk showing (story_world_queries.cpp).
  bool IsCutSceneStarted() override;
  bool IsCutSceneCurrent() override;
  uint32_t BusyTalkType() override;
  bool ReadCutSceneCaption(CaptionView* caption) override;
  uint32_t PeekMissionFailure() override;
  void ClearMissionFailure() override;
  uint32_t PeekTutorialWindowRequest() override;
  uint32_t PeekTutorialMenuRequest() override;
  void FailFellowMissions() override;
  // Character control's calls: the cut-scene player's active cut scene and its end with
  // the cut-scene script done, the talk counter and the missions' discovery watch.
  uint32_t GetActiveCutSceneId() override;
  bool IsCutSceneEnded() override;
  uint32_t GetTalkCounter() override;
  uint32_t SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) override;
  bool IsInteractionAllowed(uint32_t event_object_id) override;
  void OnGroupDiscovered(uint32_t code) override;
  void FailAreaMissions() override;
  // The talk manager's line for the head-up display (story_talk_lines.cpp).
  bool ReadTalkLine(TalkLineView* line) override;
  bool TalkHidesHud() override;
  uint32_t RequestTalk(uint32_t talk_id, uint32_t type, bool auto_start, uint32_t mode) override;
  // The game data's reads of the missions, the karma and the talks (story_game_data.cpp).
  uint32_t TakeMissionNotification(uint32_t* mission_index, uint32_t* purpose_index) override;
  bool HasMissionNotification() override;
  int32_t CurrentMissionIndex() override;
  bool ReadMissionNotice(uint32_t mission_index, uint32_t purpose_index, MissionNoticeView* out) override;
  bool ReadMissionTracker(uint32_t mission_index, MissionTrackerView* out) override;
  bool ReadMissionEvaluation(uint32_t mission_index, MissionEvaluationView* out) override;
  bool TakeKarmaAnnouncement(KarmaAnnouncementView* out) override;
  bool IsTalkShown(uint32_t type) override;

  // The scripts' part: the talk calls go to the talk manager, the mission waits to the
  // missions. A mission entry is pending while a started mission is not active yet or
  // mission notifications are pending (the game data manager's query).
  bool IsMissionEntryPending() override;
  bool IsMissionWaiting() override;
  bool IsTalking(uint32_t talk_id) override;
  bool IsTalkActive(uint32_t talk_id) override;
  void LoadMessageTable(uint32_t talk_id) override;
  void UnloadMessageTable(uint32_t talk_id) override;
  const char16_t* FindMessageText(uint32_t message_id) override;

  // The talk manager of the running world, null outside one.
  TalkManager* talk_manager() const { return talks_.get(); }
  // The mission manager of the running world, null outside one or without a scenario.
  MissionManager* mission_manager() const { return missions_.get(); }
  // The cut-scene player of a running scenario, null otherwise.
  CutScenePlayer* cut_scene_player() const { return cut_scenes_.get(); }
  // The world's per-tick step of the talks.
  void UpdateTalks() override;
  void StoreSaveProgress() override;
  // The karma manager of the running world: made only while the Database's mode word is
  // the hero's behaviour-type hash.
  PirateKarmaManager* karma_manager() const { return karma_.get(); }
  // The world as the mission manager sees it; null without a mission manager.
  MissionWorld* mission_world() const;

 private:
  class MissionAdapter;
  void CreateMissionManager();
  void DestroyMissionManager();
  app::system::ScriptManager* scripts_;
  ActionWorld* world_ = nullptr;
  std::unique_ptr<TalkWorldAdapter> adapter_;
  std::unique_ptr<TalkManager> talks_;
  std::unique_ptr<PirateKarmaManager> karma_;
  void CreateKarmaManager();
  void DestroyKarmaManager();
  std::unique_ptr<MissionAdapter> mission_adapter_;
  std::unique_ptr<MissionManager> missions_;
  // The Database's world queries, answered by the mission manager while it exists.
  std::unique_ptr<MissionWorldQueries> world_queries_;
  app::system::script::ScriptSystem* script_system_ = nullptr;  // made here, else null
  // With a scenario: the cut-scene player over its world view, its cast (the cut
  // commands' characters) and the characters' cut-scene preloads, which it serves while
  // it exists.
  std::unique_ptr<CutSceneWorld> cut_world_;
  // Declared before the player, which uses it until it is gone.
  std::unique_ptr<CutSceneCast> cut_cast_;
  std::unique_ptr<CutScenePlayer> cut_scenes_;
  class CutScenePreloads;
  std::unique_ptr<CutScenePreloads> cut_preloads_;
};

// The talk manager of the installed story managers' running world, null when none.
TalkManager* GetTalkManager();

}  // namespace app::game::action
