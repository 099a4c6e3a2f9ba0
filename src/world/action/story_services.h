#pragma once
// What the action world asks of the story (missions, talks, cut scenes, karma): the story
// managers of one running game live behind this seam. The story folder implements it and
// installs it once; none installed: no talk, mission, karma or cut-scene manager exists,
// the waits on them are met at once and the requests go nowhere.
#include <cstdint>

namespace app::game::action {

class ActionWorld;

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
  // Before a save: the story's progress (the karma achievements' states) into the
  // Database's save data.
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
  // The saved current mission at the start of play.
  virtual void SetCurrentMission(uint32_t mission_id) = 0;
  // The missions' per-tick step ("World(Behavior)"); `may_report` is false while the
  // world's own transitions run. Nothing without a mission manager.
  virtual void UpdateMissions(float frame_time, bool may_report) { (void)frame_time, (void)may_report; }
};

// Installed by the story folder; null removes it.
void SetStoryServices(StoryServices* services);
StoryServices* GetStoryServices();

}  // namespace app::game::action
