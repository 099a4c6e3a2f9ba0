#pragma once
// Frame submission on the rendering thread: the present copy (when the frame was drawn
// off screen), the wait for the previous frame's batch, the timing slots, Present, the
// submission of this frame's batch and the full-screen probe.
#include <cstdint>

namespace qor::gfx {

// Throws the 32-bit removal code when Present reports the device removed, hung or reset:
// every later call on a lost device fails, so going on would present nothing for ever
// while the run reported success. Other Present results are not examined.
void SubmitFrame(uint32_t sync_interval, uint32_t present_flags);
// Advances the deferred release ring.
void EndFrame();
// Submits the main context's list and waits until the RHI thread has performed it.
void FlushAndWaitForDevice();

struct FrameStatistics {
  float gpu_frame_ms;  // minimum of the last four GPU frame times
  float frame_ms;      // CPU time of the last measured frame
  uint32_t present_count;
};
FrameStatistics GetFrameStatistics();

}  // namespace qor::gfx
