#pragma once
// What gimmicks need from above the stage and from the application:
// - the database they read their type records from, set game flags in, give rewards from
//   and count play statistics in (installed by the stage manager with its database; none
//   in bare tests: no type records, flags read unset, rewards and statistics go nowhere);
// - `MissionLink`, the mission manager told when a gimmick is accessed (installed by the
//   missions, story/, while the action world lives; none: accesses are not announced);
// - `GimmickControlLink`, the character control asked whether an alarm has engaged its
//   characters (installed by the character control manager for its life; none: no alarm
//   is engaged).
#include <cstdint>

namespace app::system {
class Database;
}

namespace app::game::action {

class MissionLink {
 public:
  virtual ~MissionLink() = default;
  virtual void OnGimmickAccessed(uint32_t mission_gimmick_id, uint32_t count) = 0;
};
void SetMissionLink(MissionLink* link);
MissionLink* GetMissionLink();

class GimmickControlLink {
 public:
  virtual ~GimmickControlLink() = default;
  // Whether the characters bound to alarm_id are alerted by their alarm.
  virtual bool IsAlarmEngaged(uint32_t alarm_id) = 0;
};
void SetGimmickControlLink(GimmickControlLink* link);
GimmickControlLink* GetGimmickControlLink();

}  // namespace app::game::action

namespace app::actor {

void SetGimmickDatabase(app::system::Database* database);
app::system::Database* GetGimmickDatabase();

// Draws the reward record's entries with the bonus factor in a scratch region of the
// calling thread and gives them (with notices when asked); nothing for id 0 or without
// a database.
void GrantReward(app::system::Database* database, uint32_t reward_id, bool notice, float bonus);

}  // namespace app::actor
