#pragma once
// What the missions use of the action world: the player, the mob and enemy managers'
// positions, the NPC controllers' route ends, the fellow character, the stage, purpose
// music on music slot 5, the game event manager's mission event objects and the karma
// manager. The story services implement it over the action world; the defaults answer
// as a world that is not the action world.
#include <cstdint>

namespace app::game::action {

class MissionWorld {
 public:
  virtual ~MissionWorld() = default;
  virtual bool IsActionWorld() { return false; }
  virtual bool HasPlayer() { return false; }
  virtual bool GetPlayerPosition(float out[3]) {
    (void)out;
    return false;
  }
  virtual bool IsPlayerDead() { return false; }

  // Each manager may be missing; the position calls answer whether the target was found.
  virtual bool HasMobManager() { return false; }
  virtual bool GetMobPosition(uint32_t mob_id, float out[3]) {
    (void)mob_id, (void)out;
    return false;
  }
  virtual bool HasEnemyManager() { return false; }
  virtual bool GetGroupPosition(uint32_t group_id, float out[3]) {
    (void)group_id, (void)out;
    return false;
  }
  // One of the character control manager's NPC controllers reports the end of its route.
  virtual bool IsNpcRouteEnded() { return false; }

  virtual bool HasFellow() { return false; }
  // The fellow's hit points; false without a fellow.
  virtual bool GetFellowHp(float* current, float* maximum) {
    (void)current, (void)maximum;
    return false;
  }
  virtual void DestroyFellow() {}

  virtual bool HasStageManager() { return false; }
  virtual uint32_t CurrentStageId() { return 0; }

  // Music slot 5: activate and play the cue (fade 0, flags 0, its stop bit cleared); the
  // stop fades it out over 0.25 s and sets the stop bit, only when slot 5 was requested.
  virtual void PlayPurposeMusic(uint32_t cue) { (void)cue; }
  virtual void StopPurposeMusic() {}

  // The game event manager switches the missions' event objects off (restricted) or on.
  virtual void SetProgressRestricted(bool restricted) { (void)restricted; }

  // Karma: false without a karma manager; the value of a category it lacks is 0.
  virtual bool HasKarmaManager() { return false; }
  virtual uint32_t KarmaValue(uint32_t category) {
    (void)category;
    return 0;
  }
};

}  // namespace app::game::action
