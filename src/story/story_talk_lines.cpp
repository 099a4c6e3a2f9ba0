// The talk manager's current line as the head-up display reads it: the line is the talk
// step the flow shows, its text and speaker, and its choices with the cursor.
#include "story/story_managers.h"

namespace app::game::action {

bool StoryManagers::ReadTalkLine(TalkLineView* line) {
  TalkManager* talks = talks_.get();
  if (talks == nullptr || line == nullptr || !talks->IsMessageReady()) return false;
  line->line_id = talks->GetStepCounter();
  line->type = talks->GetCurrentTalkType();
  line->held = talks->IsInTransition();
  line->text = talks->GetCurrentMessageText();
  line->silent = line->text == nullptr || line->text[0] == u'\0';
  line->second_text = talks->GetSpeakerName();
  const uint32_t count = talks->GetChoiceCount();
  line->choice_count = count < 4 ? count : 4;
  for (uint32_t k = 0; k < line->choice_count; ++k) line->choices[k] = talks->GetChoiceText(k);
  const int32_t chosen = talks->last_choice_index();
  line->cursor = chosen < 0 ? 0 : chosen;
  return true;
}

uint32_t StoryManagers::RequestTalk(uint32_t talk_id, uint32_t type, bool auto_start, uint32_t mode) {
  return talks_ != nullptr ? talks_->RequestTalk(talk_id, type, auto_start, mode) : 0;
}

bool StoryManagers::TalkHidesHud() {
  TalkManager* talks = talks_.get();
  return talks != nullptr && talks->GetCurrentTalkType() == kConversation && talks->IsBusy();
}

}  // namespace app::game::action
