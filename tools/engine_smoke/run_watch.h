#pragma once
// The smoke run's end: with ENGINE_SMOKE_WAIT=S the run waits for what it checks to happen
// and ends as soon as it all did, or after S seconds (at most 600) when it does not;
// without it the run ends only when the window closes (HOST_FRAMES=N closes it after N
// frames, in either mode).
#include <chrono>
#include <cstdint>

namespace smoke {

class RunWatch {
 public:
  // Reads ENGINE_SMOKE_WAIT.
  RunWatch();

  bool waiting() const { return cap_seconds_ > 0.0; }
  double cap_seconds() const { return cap_seconds_; }
  // Once per frame with whether every check has happened: true when the run should end now.
  bool ShouldEnd(bool all_happened);
  // The cap passed before everything happened.
  bool timed_out() const { return timed_out_; }
  double elapsed_seconds() const;

 private:
  std::chrono::steady_clock::time_point start_;
  double cap_seconds_ = 0.0;
  bool timed_out_ = false;
};

}  // namespace smoke
