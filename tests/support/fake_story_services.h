#pragma once
// A recording stand-in for the story's side of the action world: every call is logged,
// the managers it pretends to hold and its answers are fields the test sets. Installs
// itself for its lifetime. `Base` is StoryServices or an extension of it (the scripts'),
// whose own calls the deriving test fake answers.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "world/action/story_services.h"

namespace app::game::action::testing {

template <class Base = StoryServices>
class FakeStoryServicesOn : public Base {
 public:
  FakeStoryServicesOn() { SetStoryServices(this); }
  ~FakeStoryServicesOn() override {
    if (GetStoryServices() == this) SetStoryServices(nullptr);
  }

  void CreateGameManagers(ActionWorld*, uint32_t scenario_id, uint32_t mission_id, bool main_scenario) override {
    ++creations;
    managers = true;
    cut_scene_player = scenario_id != 0;
    mission_manager = scenario_id != 0;
    karma_manager = main_scenario;
    created_mission = mission_id;
    log.push_back("CreateGameManagers");
  }
  bool IsMissionDataLoading() override { return mission_loading; }
  void DestroyGameManagers() override {
    ++destructions;
    managers = cut_scene_player = mission_manager = karma_manager = false;
    log.push_back("DestroyGameManagers");
  }
  bool HasCutScenePlayer() override { return cut_scene_player; }
  void UpdateTalks() override { ++talk_updates; }
  void StoreSaveProgress() override { log.push_back("StoreSaveProgress"); }
  void UpdateCutScenePlayer(float) override { ++cut_scene_updates; }
  void ResetCutScenePlayer() override { log.push_back("ResetCutScenePlayer"); }
  bool HasMissionManager() override { return mission_manager; }
  void OnButtonInput(uint32_t id) override { log.push_back("OnButtonInput(" + std::to_string(id) + ")"); }
  uint32_t FindMissionTalk(uint32_t) override { return mission_talk; }
  void OnAreaEntered(uint32_t id) override { log.push_back("OnAreaEntered(" + std::to_string(id) + ")"); }
  void OnAreaExited(uint32_t id) override { log.push_back("OnAreaExited(" + std::to_string(id) + ")"); }
  void SetTalkRunning(bool on) override { talk_running = on; }
  void SetMissionResume() override { ++resumes; }
  void ClearMissionResume() override { ++resume_clears; }
  void SetCurrentMission(uint32_t id) override { current_mission = id; }
  bool IsMissionBusy() override { return mission_busy; }
  bool IsTalkActive(uint32_t) override { return talk_active; }
  uint32_t RequestTalk(uint32_t id, uint32_t type, bool auto_start, uint32_t mode) override {
    log.push_back("RequestTalk(" + std::to_string(id) + "," + std::to_string(type) + ")");
    last_talk_auto_start = auto_start;
    last_talk_mode = mode;
    return refuse_talks ? 0u : id;
  }
  uint32_t GetTalkCounter() override { return talk_counter; }
  void OnGroupDiscovered(uint32_t code) override { log.push_back("OnGroupDiscovered(" + std::to_string(code) + ")"); }
  uint32_t MissionWatchMask() override { return watch_mask; }
  void OnMissionActionPlayed(uint32_t kind) override { played_actions.push_back(kind); }
  bool IsTalking(uint32_t id) override { return talking.count(id) != 0; }
  void OnEnemyGroupAnnihilated(uint32_t id) override { log.push_back("OnEnemyGroupAnnihilated(" + std::to_string(id) + ")"); }
  uint32_t GetActiveCutSceneId() override { return active_cut_scene; }
  bool IsCutSceneStarted() override { return cut_scene_started; }
  bool IsCutSceneEnded() override { return cut_scene_ended; }
  bool IsCutSceneCurrent() override { return cut_scene_current; }
  uint32_t BusyTalkType() override { return busy_talk_type; }
  bool IsMissionUnrestricted(uint32_t code) override { return code != 0 && code == unrestricted_mission; }
  void RequestTutorialWindow(uint32_t id) override { log.push_back("RequestTutorialWindow(" + std::to_string(id) + ")"); }
  void RequestTutorialMenu(uint32_t id) override { log.push_back("RequestTutorialMenu(" + std::to_string(id) + ")"); }
  void UpdateMissions(float, bool may_report) override { mission_progress.push_back(may_report); }
  uint32_t PeekMissionFailure() override { return mission_failure; }
  void ClearMissionFailure() override { mission_failure = 0; }
  uint32_t PeekTutorialWindowRequest() override { return tutorial_window; }
  uint32_t PeekTutorialMenuRequest() override { return tutorial_menu; }
  void FailFellowMissions() override { ++fellow_failures; }
  // The game data's mission reads: queued {event, mission, purpose} and one notice for
  // every mission.
  uint32_t TakeMissionNotification(uint32_t* mission, uint32_t* purpose) override {
    if (mission_notifications.empty()) return 0;
    const std::array<uint32_t, 3> n = mission_notifications.front();
    mission_notifications.erase(mission_notifications.begin());
    *mission = n[1], *purpose = n[2];
    return n[0];
  }
  bool HasMissionNotification() override { return !mission_notifications.empty(); }
  bool ReadMissionNotice(uint32_t, uint32_t, MissionNoticeView* out) override {
    *out = mission_notice;
    return true;
  }
  void FailAreaMissions() override { log.push_back("FailAreaMissions"); }

  bool managers = false;
  bool cut_scene_player = false;
  bool mission_manager = false;
  bool karma_manager = false;
  bool mission_loading = false;
  bool talk_running = false;
  bool mission_busy = false;
  bool talk_active = false;
  uint32_t watch_mask = 0;
  uint32_t unrestricted_mission = 0;
  std::vector<uint32_t> played_actions;
  std::vector<bool> mission_progress;  // each mission update's `may_report`
  uint32_t mission_failure = 0;
  uint32_t tutorial_window = 0;
  uint32_t tutorial_menu = 0;
  int fellow_failures = 0;
  std::vector<std::array<uint32_t, 3>> mission_notifications;
  MissionNoticeView mission_notice;
  uint32_t mission_talk = 0;
  std::set<uint32_t> talking;
  uint32_t active_cut_scene = 0;
  bool cut_scene_started = false;
  bool cut_scene_ended = false;
  bool cut_scene_current = false;
  uint32_t busy_talk_type = 0;
  uint32_t talk_counter = 0;
  bool refuse_talks = false;  // RequestTalk answers 0: the talk manager did not queue it
  bool last_talk_auto_start = false;
  uint32_t last_talk_mode = 0xFFFFFFFFu;
  uint32_t created_mission = 0;
  uint32_t current_mission = 0;
  int creations = 0;
  int destructions = 0;
  int resumes = 0;
  int resume_clears = 0;
  int cut_scene_updates = 0;
  int talk_updates = 0;
  std::vector<std::string> log;
};

using FakeStoryServices = FakeStoryServicesOn<>;

}  // namespace app::game::action::testing
