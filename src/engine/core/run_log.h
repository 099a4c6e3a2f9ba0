#pragma once
// The run's progress lines: one line on standard output per screen the game reaches and
// per save it makes, so a run without a picture (headless) still shows where it went.
namespace zk {

// Prints "veldrake: " and the formatted text as one line, flushed at once.
void LogRunStep(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zk
