#pragma once
// The sound smoke's frame loop: real-time 60 Hz frames that step the asset manager and
// the effect service (which steps the game sound controller and, through its manager,
// the sound layer). Each frame passes the time that really went by, so fades follow the
// clock the audio kit plays by even when a loaded machine runs frames late; every wait
// is bounded by the clock, never by a count of frames.
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zk {
class AssetManager;
}
namespace app::system {
class EffectService;
}

namespace sound_smoke {

class SmokeFrames {
 public:
  SmokeFrames(zk::AssetManager* assets, app::system::EffectService* service) : assets_(assets), service_(service) {}

  // One frame: waits for the next 60 Hz tick, then steps assets and service by the time
  // since the previous frame (at most 0.25 s).
  void Frame();
  // Frames for `ms` of clock time.
  void FramesFor(int64_t ms);
  // Frames until `done` holds or `limit_ms` have passed on the clock; answers `done`.
  template <class Done>
  bool FramesUntil(Done done, int64_t limit_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limit_ms)) return false;
      Frame();
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  zk::AssetManager* assets_;
  app::system::EffectService* service_;
  Clock::time_point last_ = Clock::now();
};

inline bool Fail(const char* what) {
  std::fprintf(stderr, "sound_smoke: %s\n", what);
  return false;
}

}  // namespace sound_smoke
