#pragma once
// Hooks of the kit's file system behind its test seam (testing.h); not for callers.
#include <cstdint>

#include "host/kit/fs/testing.h"

namespace host::kit::fs::detail {

void SetManualPump(bool on);
uint32_t Pump(uint32_t steps);
uint32_t PendingSteps();
void FailNextRead(const char* name, uint32_t times);
testing::Counts OpenCounts();

}  // namespace host::kit::fs::detail
