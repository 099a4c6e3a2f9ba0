#include "host/input/testing.h"

namespace host::input::testing {

void FakeBackend::SetPad(uint32_t user, std::optional<PadState> state) {
  if (user < pads_.size()) pads_[user] = state;
}

void FakeBackend::SetJoystick(uint32_t id, std::optional<JoyCaps> caps, std::optional<JoyPos> pos) {
  if (id >= caps_.size()) return;
  caps_[id] = caps;
  positions_[id] = pos;
}

uint32_t FakeBackend::GetPadState(uint32_t user, PadState* state) {
  ++pad_reads_;
  if (user >= pads_.size() || !pads_[user] || !state) return kNotConnected;
  *state = *pads_[user];
  return kOk;
}

uint32_t FakeBackend::SetPadVibration(uint32_t user, uint16_t left, uint16_t right) {
  if (user >= pads_.size() || !pads_[user]) return kNotConnected;
  vibrations_.push_back({user, left, right});
  return kOk;
}

uint32_t FakeBackend::GetJoyCaps(uint32_t id, JoyCaps* caps) {
  if (id >= caps_.size() || !caps) return kJoyBadId;
  if (!caps_[id]) return kJoyUnplugged;
  *caps = *caps_[id];
  return kJoyOk;
}

uint32_t FakeBackend::GetJoyPos(uint32_t id, JoyPos* pos) {
  ++joystick_reads_;
  if (id >= positions_.size() || !positions_[id] || !pos) return kJoyUnplugged;
  *pos = *positions_[id];
  return kJoyOk;
}

}  // namespace host::input::testing
