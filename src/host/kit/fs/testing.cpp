#include "host/kit/fs/testing.h"

#include "host/kit/fs/detail.h"

namespace host::kit::fs::testing {

void SetManualPump(bool on) { detail::SetManualPump(on); }
uint32_t Pump(uint32_t steps) { return detail::Pump(steps); }
uint32_t PendingSteps() { return detail::PendingSteps(); }
void FailNextRead(const char* name, uint32_t times) { detail::FailNextRead(name, times); }
Counts OpenCounts() { return detail::OpenCounts(); }

}  // namespace host::kit::fs::testing
