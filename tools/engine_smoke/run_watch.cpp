#include "run_watch.h"

#include <cmath>
#include <cstdlib>

namespace smoke {

RunWatch::RunWatch() : start_(std::chrono::steady_clock::now()) {
  if (const char* text = std::getenv("ENGINE_SMOKE_WAIT")) {
    const double s = std::strtod(text, nullptr);
    cap_seconds_ = std::isfinite(s) && s > 0.0 ? std::fmin(s, 600.0) : 0.0;
  }
}

double RunWatch::elapsed_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool RunWatch::ShouldEnd(bool all_happened) {
  if (!waiting()) return false;
  if (all_happened) return true;
  if (elapsed_seconds() < cap_seconds_) return false;
  timed_out_ = true;
  return true;
}

}  // namespace smoke
