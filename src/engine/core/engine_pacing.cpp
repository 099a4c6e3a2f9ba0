// Frame pacing to the frame-rate cap.
#include <algorithm>

#include "engine/core/engine_proxy.h"
#include "host/os/clock.h"

namespace zk {

void EngineProxy::WaitForNextFrame() {
  if (frame_pacing_off_ != 0 || !(frame_rate_cap_ > 0.0f)) return;
  const auto period = static_cast<uint64_t>(1000000.0 / static_cast<double>(frame_rate_cap_));
  uint64_t now = NowMicroseconds();
  host::os::BeginTimerPeriod(1);
  // The first frame (no reference yet) has nothing to wait for; its reference is set
  // the same way as every later one's, so it starts at most 4000 us in the past.
  const bool first = pacing_reference_ == 0;
  uint64_t elapsed = now - pacing_reference_;
  // Sleep in 1 ms steps for the bulk of the wait, then yield through the last stretch
  // so the frame ends close to its deadline. When the counter did not move at all
  // over a yield (a manual clock), sleep instead so the wait still advances.
  constexpr uint64_t kSpinStretchUs = 1500;
  while (!first && elapsed < period) {
    if (period - elapsed > kSpinStretchUs) {
      host::os::Sleep(1);
    } else {
      const int64_t ticks = host::os::PerfCounter();
      host::os::Yield();
      if (host::os::PerfCounter() == ticks) host::os::Sleep(1);
    }
    now = NowMicroseconds();
    elapsed = now - pacing_reference_;
  }
  const auto overshoot = static_cast<int64_t>(elapsed - period);
  host::os::EndTimerPeriod(1);
  pacing_reference_ = now - static_cast<uint64_t>(std::min<int64_t>(overshoot, static_cast<int64_t>(kMaxCarriedLatenessUs)));
}

}  // namespace zk
