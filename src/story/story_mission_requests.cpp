// What the world's gameplay step takes from the missions: the failure dialog the mission
// scripts asked for, the queued tutorial window and menu, and the companion's defeat.
#include "story/story_managers.h"

namespace app::game::action {

// The missions keep no return-to-title request: a failure always asks for the dialog.
uint32_t StoryManagers::PeekMissionFailure() {
  return missions_ != nullptr && missions_->fail_dialog_requested() ? 1u : 0u;
}

void StoryManagers::ClearMissionFailure() {
  if (missions_ != nullptr) missions_->TakeFailDialogRequest();
}

uint32_t StoryManagers::PeekTutorialWindowRequest() {
  return missions_ != nullptr ? missions_->TakeTutorialWindowRequest(true) : 0u;
}

uint32_t StoryManagers::PeekTutorialMenuRequest() {
  return missions_ != nullptr ? missions_->TakeTutorialMenuRequest(true) : 0u;
}

void StoryManagers::FailFellowMissions() {
  if (missions_ != nullptr) missions_->FailRetiredFellowMissions();
}

}  // namespace app::game::action
