// What the world's per-tick steps ask of the story: from the missions the failure dialog
// their scripts asked for, the queued tutorial window and menu and the companion's defeat;
// from the talks and the cut scenes whether one shows through view 0 (the sound listener
// and the streaming focus follow it). Also character control's cut-scene, talk-counter and
// discovery calls.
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

void StoryManagers::FailAreaMissions() {
  if (missions_ != nullptr) missions_->FailAreaMissions();
}

bool StoryManagers::IsCutSceneStarted() { return cut_scenes_ != nullptr && cut_scenes_->IsStarted(); }

uint32_t StoryManagers::GetActiveCutSceneId() {
  return cut_scenes_ != nullptr ? cut_scenes_->GetActiveCutSceneId() : 0u;
}

// Ended means released too: the cut scene's own script has finished with it.
bool StoryManagers::IsCutSceneEnded() { return cut_scenes_ == nullptr || cut_scenes_->IsEnd(true); }

uint32_t StoryManagers::GetTalkCounter() { return talks_ != nullptr ? talks_->GetTalkCounter() : 0u; }

uint32_t StoryManagers::SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) {
  const TalkCondition* c = talks_ != nullptr ? talks_->SelectTalk(key1, key2, kind) : nullptr;
  return c != nullptr ? c->talk_id : 0u;
}

bool StoryManagers::IsInteractionAllowed(uint32_t event_object_id) {
  return missions_ == nullptr || missions_->IsInteractionAllowed(event_object_id);
}

void StoryManagers::OnGroupDiscovered(uint32_t code) {
  if (missions_ != nullptr) missions_->OnDiscovered(code);
}

bool StoryManagers::IsCutSceneCurrent() { return cut_scenes_ != nullptr && cut_scenes_->HasCurrentCutScene(); }

uint32_t StoryManagers::BusyTalkType() {
  TalkManager* talks = talks_.get();
  return talks != nullptr && talks->IsBusy() ? talks->GetCurrentTalkType() : 0u;
}

// The cut scene's caption is its subtitle: the change counter names it.
bool StoryManagers::ReadCutSceneCaption(CaptionView* caption) {
  if (cut_scenes_ == nullptr) return false;
  caption->id = cut_scenes_->GetSubtitleChangeCounter();
  caption->text = cut_scenes_->GetSubtitleText();
  caption->second_text = cut_scenes_->GetSubtitleSecondText();
  return true;
}

}  // namespace app::game::action
