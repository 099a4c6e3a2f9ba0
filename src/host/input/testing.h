#pragma once
// Test seam of host::input: a fake backend whose devices tests set by hand.
// Link host_input_testing.
#include <array>
#include <optional>
#include <vector>

#include "host/input/backend.h"

namespace host::input::testing {

class FakeBackend final : public Backend {
 public:
  struct Vibration {
    uint32_t user;
    uint16_t left, right;
  };

  // An empty optional disconnects the device.
  void SetPad(uint32_t user, std::optional<PadState> state);
  void SetJoystick(uint32_t id, std::optional<JoyCaps> caps, std::optional<JoyPos> pos);
  const std::vector<Vibration>& vibrations() const { return vibrations_; }
  int pad_reads() const { return pad_reads_; }
  int joystick_reads() const { return joystick_reads_; }

  uint32_t GetPadState(uint32_t user, PadState* state) override;
  uint32_t SetPadVibration(uint32_t user, uint16_t left, uint16_t right) override;
  uint32_t GetJoyCaps(uint32_t id, JoyCaps* caps) override;
  uint32_t GetJoyPos(uint32_t id, JoyPos* pos) override;

 private:
  std::array<std::optional<PadState>, kMaxPads> pads_;
  std::array<std::optional<JoyCaps>, 16> caps_;
  std::array<std::optional<JoyPos>, 16> positions_;
  std::vector<Vibration> vibrations_;
  int pad_reads_ = 0;
  int joystick_reads_ = 0;
};

// Installs a fake backend for the lifetime of a scope.
class ScopedFakeBackend {
 public:
  ScopedFakeBackend() { SetBackend(&fake_); }
  ~ScopedFakeBackend() { SetBackend(nullptr); }
  ScopedFakeBackend(const ScopedFakeBackend&) = delete;
  ScopedFakeBackend& operator=(const ScopedFakeBackend&) = delete;
  FakeBackend* operator->() { return &fake_; }
  FakeBackend& fake() { return fake_; }

 private:
  FakeBackend fake_;
};

}  // namespace host::input::testing
