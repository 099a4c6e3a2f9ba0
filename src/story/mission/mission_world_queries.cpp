#include "story/mission/mission_world_queries.h"

#include "story/mission/mission_manager.h"

namespace app::game::action {

bool MissionWorldQueries::IsInRetirableMission() {
  return missions_ != nullptr && (missions_->current_purpose_holds() || missions_->current_is_challenge());
}

}  // namespace app::game::action
