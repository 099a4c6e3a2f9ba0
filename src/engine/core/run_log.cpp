#include "engine/core/run_log.h"

#include <cstdarg>
#include <cstdio>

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
}

}  // namespace zk
