#include "stage/streaming/stage_field_chunk_locator.h"

namespace app::game {

bool StepLocator(StageFieldChunkLocator* locator) {
  locator->done = 0;
  bool finished = true;
  switch (locator->level) {
    case 1:
      finished = locator->StepLevel1();
      break;
    case 2:
      finished = locator->StepLevel2();
      break;
    case 3:
      finished = locator->StepLevel3();
      break;
    case 4:
      finished = locator->StepLevel4();
      break;
    default:
      break;
  }
  if (finished && locator->level != locator->target_level) {
    locator->level += locator->level < locator->target_level ? 1 : static_cast<uint32_t>(-1);
    finished = false;
  }
  locator->done = finished ? 1 : 0;
  return finished;
}

namespace {

// Phase k (1-6) of a subordinator.
bool Begin(StageFieldChunkSubordinator* s, int32_t phase) {
  switch (phase) {
    case 1: return s->BeginPhase1();
    case 2: return s->BeginPhase2();
    case 3: return s->BeginPhase3();
    case 4: return s->BeginPhase4();
    case 5: return s->BeginPhase5();
    case 6: return s->BeginPhase6();
    default: return false;
  }
}

bool Poll(StageFieldChunkSubordinator* s, int32_t phase) {
  switch (phase) {
    case 1: return s->PollPhase1();
    case 2: return s->PollPhase2();
    case 3: return s->PollPhase3();
    case 4: return s->PollPhase4();
    case 5: return s->PollPhase5();
    case 6: return s->PollPhase6();
    default: return false;
  }
}

// Polls an odd level's phase; true when it finished and the level moved on.
bool PollOdd(StageFieldChunkSubordinator* s) {
  const int32_t phase = (s->level + 1) / 2;
  if (Poll(s, phase)) return false;
  s->level = s->level == 11 ? 13 : s->level + 1;
  return true;
}

}  // namespace

void AdvanceSubordinator(StageFieldChunkSubordinator* s, int32_t limit) {
  if (s->level >= 13) return;
  if ((s->level & 1) != 0 && !PollOdd(s)) return;
  while (s->level < limit && s->level < 13 && (s->level & 1) == 0) {
    const int32_t phase = s->level / 2 + 1;
    if (!Begin(s, phase)) return;
    s->level += 1;
    if (!PollOdd(s)) return;
  }
}

}  // namespace app::game
