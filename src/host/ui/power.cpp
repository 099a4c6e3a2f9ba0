#include "host/ui/power.h"

#include "host/ui/ui_state.h"

namespace host::ui {

uint32_t SetExecutionState(uint32_t flags) {
  UiState& s = State();
  const uint32_t previous = s.execution_state;
  s.execution_state = flags;
  if (s.video_started) {
    if (flags & kExecutionDisplayRequired) SDL_DisableScreenSaver();
    else if (flags & kExecutionContinuous) SDL_EnableScreenSaver();
  }
  return previous;
}

uint32_t ExecutionState() { return State().execution_state; }

}  // namespace host::ui
