#pragma once
// Test seam of the kit's file system. Link host_kit_fs_testing.
#include <cstdint>

namespace host::kit::fs::testing {

// With the manual pump on (set before Initialize) no I/O thread runs: queued binds,
// unbinds and read chunks advance only inside Pump.
void SetManualPump(bool on);
// Runs up to `steps` queued steps (a bind, an unbind, one read-unit chunk of a
// load); returns how many ran.
uint32_t Pump(uint32_t steps = 1);
// Steps waiting to run.
uint32_t PendingSteps();

// The next `times` loads of `name` (a pack entry name or a loose path; empty for
// any load) end in kLoaderError.
void FailNextRead(const char* name, uint32_t times);

struct Counts {
  uint32_t binds;       // bind records in use
  uint32_t loaders;     // loaders created
  uint32_t loading;     // loaders with a load running
  uint32_t open_files;  // files the kit holds open
  uint32_t peak_binds;  // highest bind count since Initialize
};
Counts OpenCounts();

}  // namespace host::kit::fs::testing
