#pragma once
// The application's screen requests: the loading screen's progress in millionths, the
// request counters of the loading screen and the system message, and the system
// message's record that its script reads and answers.
#include <cstdint>

namespace app {

// A screen request counter: 0 means no request; each new request counts on and never
// wraps to 0. States: 0 not set up, 1 set up, 2 idle, 3 opening, 4 shown.
struct ScreenRequest {
  uint32_t requests = 0;
  uint32_t shown = 0;
  uint8_t state = 0;

  void Request() { requests = requests == 0xFFFFFFFFu ? 1u : requests + 1u; }
  // Without a running state machine (not set up) no screen can be open.
  bool open() const { return state != 0 && state != 2; }
};

class LoadingProgress {
 public:
  static constexpr uint32_t kFull = 1000000;

  void Reset() { progress_ = target_ = rate_ = 0; }
  // Aims at `percent` (clamped to 100) over `seconds`. A full target first sets the
  // progress to the displayed value; a target at or below the current one changes
  // nothing. Seconds of 0 or less (or not a number) reach the target at once.
  void Set(float percent, float seconds);
  // The shown value in 0..1: linear once the target is full, else eased towards the target.
  float Displayed() const;
  // One frame while the screen is shown: at least one millionth, clamped to the target.
  void Advance(float frame_seconds);

  uint32_t progress() const { return progress_; }
  uint32_t target() const { return target_; }
  uint32_t rate() const { return rate_; }

 private:
  uint32_t progress_ = 0;
  uint32_t target_ = 0;
  uint32_t rate_ = 0;
};

// The "SystemMessage" script's record.
struct SystemMessageRecord {
  static constexpr uint32_t kTextUnits = 512;
  char16_t text[kTextUnits] = {};
  uint8_t kind = 0;
  uint32_t parameter = 0;
  int32_t result = -1;

  // Copies at most 511 units and terminates; a null text is empty.
  void SetText(const char16_t* source);
};

}  // namespace app
