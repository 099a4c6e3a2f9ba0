#include "engine/core/run_log.h"

#include <cstdarg>
#include <cstdio>

#if VELDRAKE_HAS_HOST_UI
#include "host/ui/input_script.h"
#endif

namespace zk {

void LogRunStep(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) return;
  // One call per line: lines from different threads do not interleave.
  std::printf("veldrake: %s\n", text);
  std::fflush(stdout);
#if VELDRAKE_HAS_HOST_UI
  // The input script's sections start and stop on these lines.
  host::ui::NoteRunLine(text);
#endif
}

}  // namespace zk
