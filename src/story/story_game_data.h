#pragma once
// What the game data manager reads of the missions and the karma, as the story services
// answer it: the mission banners' message ids, the tracked mission's purposes and markers,
// a ranked mission's evaluation and the oldest karma announcement.
#include <cstdint>

#include "story/karma/pirate_karma_manager.h"
#include "story/mission/mission_manager.h"
#include "world/action/story_game_data_views.h"

namespace app::game::action {

// False when no mission record has the index.
bool ReadMissionNoticeOf(MissionManager& missions, uint32_t mission_index, uint32_t purpose_index,
                         MissionNoticeView* out);
// False when the mission does not run.
bool ReadMissionTrackerOf(MissionManager& missions, uint32_t mission_index, MissionTrackerView* out);
bool ReadMissionEvaluationOf(MissionManager& missions, uint32_t mission_index, MissionEvaluationView* out);
// False when no announcement waits.
bool TakeKarmaAnnouncementOf(PirateKarmaManager& karma, KarmaAnnouncementView* out);

}  // namespace app::game::action
