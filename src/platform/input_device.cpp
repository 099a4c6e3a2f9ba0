#include "platform/input_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/client/client.h"
#include "host/input/pad.h"
#include "host/os/clock.h"
#include "host/ui/power.h"
#include "platform/game_window.h"
#include "platform/platform_client.h"

namespace qor::system {
namespace {

constexpr int64_t kDetectionDelayMs = 1000;
constexpr int32_t kEnumerationFrames = 30;
constexpr float kPadDeadZone = 0.24f;
constexpr float kJoystickDeadZone = 0.25f;
constexpr float kStickThreshold = 0.5f;

struct BitMap {
  uint32_t from;
  uint32_t to;
};

constexpr BitMap kPadButtons[] = {
    {host::input::kPadB, kPadFaceRight},
    {host::input::kPadA, kPadFaceBottom},
    {host::input::kPadY, kPadFaceTop},
    {host::input::kPadX, kPadFaceLeft},
    {host::input::kPadLeftShoulder, kPadLeftShoulder},
    {host::input::kPadRightShoulder, kPadRightShoulder},
    {host::input::kPadStart, kPadStart},
    {host::input::kPadBack, kPadBack},
    {host::input::kPadUp, kPadUp},
    {host::input::kPadDown, kPadDown},
    {host::input::kPadLeft, kPadLeft},
    {host::input::kPadRight, kPadRight},
    {host::input::kPadLeftThumb, kPadLeftStickPress},
    {host::input::kPadRightThumb, kPadRightStickPress},
};

struct KnownJoystick {
  uint16_t vendor;
  uint16_t product;
  const BitMap* map;
};

constexpr BitMap kJoystickMapA[] = {
    {0x8, 0x1},     {0x4, 0x2},     {0x2, 0x4},      {0x1, 0x8},      {0x10, 0x10},     {0x20, 0x20},
    {0x40, 0x1000}, {0x80, 0x2000}, {0x100, 0x80},   {0x200, 0x40},   {0x400, 0x4000},  {0x800, 0x8000},
};
constexpr BitMap kJoystickMapB[] = {
    {0x2, 0x1},     {0x4, 0x2},     {0x1, 0x4},      {0x8, 0x8},      {0x40, 0x10},     {0x80, 0x20},
    {0x100, 0x40},  {0x200, 0x80},  {0x10, 0x1000},  {0x20, 0x2000},  {0x400, 0x4000},  {0x800, 0x8000},
};
constexpr KnownJoystick kKnownJoysticks[] = {
    {0x05B8, 0x1004, kJoystickMapA},
    {0x054C, 0x0268, kJoystickMapB},
    {0x0925, 0x1802, kJoystickMapB},
};

constexpr BitMap kPovBits[] = {
    {0, 0x100},     {4500, 0x900},  {9000, 0x800},  {13500, 0xA00},
    {18000, 0x200}, {22500, 0x600}, {27000, 0x400}, {31500, 0x500},
};

constexpr BitMap kEmulationKeys[] = {
    {'A', 0x1},  {'B', 0x2},  {'X', 0x4},   {'Y', 0x8},   {0x67, 0x10},  {0x69, 0x20},
    {0x0D, 0x40}, {0x60, 0x80}, {0x26, 0x100}, {0x28, 0x200}, {0x25, 0x400}, {0x27, 0x800},
};

int64_t NowMs() { return host::os::PerfCounter() / (host::os::PerfFrequency() / 1000); }

uint32_t MapBits(uint32_t raw, const BitMap* map, size_t n) {
  uint32_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (raw & map[i].from) out |= map[i].to;
  }
  return out;
}

// Zeroes a stick inside the dead zone, clamps the rest; true when outside it.
bool ApplyDeadZone(float* x, float* y, float zone) {
  if (std::fabs(*x) < zone && std::fabs(*y) < zone) {
    *x = *y = 0.0f;
    return false;
  }
  *x = std::clamp(*x, -1.0f, 1.0f);
  *y = std::clamp(*y, -1.0f, 1.0f);
  return true;
}

bool KeyHeld(uint16_t vk) {
  for (const HeldKey& k : GetWindowState().held_keys) {
    if (k.scan != 0 && k.vkey == vk) return true;
  }
  return false;
}

}  // namespace

float ScaleJoystickAxis(uint32_t value, uint32_t min, uint32_t max) {
  // The old scaling 2v/range - 1 ignored the minimum and divided by zero for a zero
  // range; the reading is scaled over [min, max] and a degenerate range reads centred.
  if (max <= min) return 0.0f;
  const double v = 2.0 * (static_cast<double>(value) - min) / (static_cast<double>(max) - min) - 1.0;
  return static_cast<float>(v);
}

bool IsVibrationEnabled() { return true; }

InputDevice::InputDevice(uint8_t index) { Reset(index); }

void InputDevice::Reset(uint8_t index) {
  for (PadMotor& m : motors_) m = {};
  enabled_ = true;
  read_ = false;
  index_ = index;
  source_kind_ = previous_source_kind_ = 0;
  buttons_ = 0;
  repeat_ = {};
  repeat_delay_ = kDefaultRepeatDelay;
  repeat_interval_ = kDefaultRepeatInterval;
  std::fill(std::begin(repeat_counters_), std::end(repeat_counters_), 0);
  sticks_ = raw_ = {};
  custom_reader_ = nullptr;
  caps_ = {};
  joystick_id_ = 0;
  not_connected_ = false;
  keyboard_emulation_off_ = false;
  detection_retries_ = 0;
  detection_time_ms_ = 0;
  detection_pending_ = false;
  keyboard_emulation_pad_ = 0;
  enumeration_countdown_ = controller_count_ = 0;
  controller_handle_ = 0;
  RunDetection(false);
}

void InputDevice::RequestDetect() {
  not_connected_ = true;
  detection_time_ms_ = NowMs();
  detection_pending_ = true;
}

void InputDevice::RunDetection(bool wait) {
  const int64_t now = NowMs();
  if (wait && now - detection_time_ms_ < kDetectionDelayMs) return;
  // The pad takes the n-th joystick whose position reads, n being its index.
  not_connected_ = true;
  uint32_t readable = 0;
  for (uint32_t id = 0; id < 2; ++id) {
    host::input::JoyPos pos;
    if (host::input::GetJoyPos(id, &pos) != host::input::kJoyOk) continue;
    if (readable++ != index_) continue;
    joystick_id_ = id;
    not_connected_ = host::input::GetJoyCaps(id, &caps_) != host::input::kJoyOk;
    break;
  }
  if (not_connected_ && detection_retries_ < 1) {
    ++detection_retries_;
    detection_time_ms_ = now;
    detection_pending_ = true;
  } else {
    detection_retries_ = 0;
    detection_time_ms_ = 0;
    detection_pending_ = false;
  }
  if (IsPlatformClientRunning() && enabled_) {
    enumeration_countdown_ = kEnumerationFrames;
    controller_handle_ = 0;
  }
}

void InputDevice::Poll() {
  if (!enabled_) return;
  raw_ = {};
  read_ = false;
  if (custom_reader_) custom_reader_(this, &raw_);
  else DefaultRead();
}

void InputDevice::DefaultRead() {
  if (detection_pending_) {
    RunDetection(true);
    return;
  }
  if (!keyboard_emulation_off_ && index_ == keyboard_emulation_pad_) ReadKeyboardEmulation();
  if (!IsPlatformClientRunning()) return;  // pads are read only with the controller interface
  if (enumeration_countdown_ > 0) {
    --enumeration_countdown_;
    uint64_t handles[16] = {};
    controller_count_ = host::client::ConnectedControllers(handles, 16);
    if (index_ < controller_count_ && index_ < 16) controller_handle_ = handles[index_];
    return;
  }
  if (controller_count_ > 0 && controller_handle_ == 0) return;
  if (!ReadPad()) ReadJoystick();
}

void InputDevice::ReadKeyboardEmulation() {
  for (const BitMap& key : kEmulationKeys) {
    if (KeyHeld(static_cast<uint16_t>(key.from))) raw_.buttons |= key.to;
  }
  const bool ctrl = KeyHeld(0xA2) || KeyHeld(0xA3) || KeyHeld(0x11);
  float& x = ctrl ? raw_.right_x : raw_.left_x;
  float& y = ctrl ? raw_.right_y : raw_.left_y;
  if (KeyHeld(0x64)) x = -1.0f;
  if (KeyHeld(0x66)) x = 1.0f;
  if (KeyHeld(0x62)) y = -1.0f;
  if (KeyHeld(0x68)) y = 1.0f;
}

bool InputDevice::ReadPad() {
  if (not_connected_) return false;
  host::input::PadState state;
  if (host::input::GetPadState(index_, &state) != host::input::kOk) return false;
  raw_.buttons |= MapBits(state.buttons, kPadButtons, std::size(kPadButtons));
  if (state.left_trigger > 0.4f) raw_.buttons |= kPadLeftTrigger;
  if (state.right_trigger > 0.4f) raw_.buttons |= kPadRightTrigger;
  raw_.left_x = state.lx / 32767.0f;
  raw_.left_y = state.ly / 32767.0f;
  raw_.right_x = state.rx / 32767.0f;
  raw_.right_y = state.ry / 32767.0f;
  bool active = ApplyDeadZone(&raw_.left_x, &raw_.left_y, kPadDeadZone);
  active = ApplyDeadZone(&raw_.right_x, &raw_.right_y, kPadDeadZone) || active;
  FinishRead(active || raw_.buttons != 0, true);
  return true;
}

void InputDevice::ReadJoystick() {
  if (not_connected_) return;
  host::input::JoyPos pos;
  if (host::input::GetJoyPos(joystick_id_, &pos) != host::input::kJoyOk) return;
  const KnownJoystick* known = nullptr;
  for (const KnownJoystick& k : kKnownJoysticks) {
    if (k.vendor == caps_.vendor && k.product == caps_.product) known = &k;
  }
  if (!known) return;
  raw_.buttons |= MapBits(pos.buttons, known->map, 12);
  for (const BitMap& p : kPovBits) {
    if (pos.pov == p.from) raw_.buttons |= p.to;
  }
  raw_.left_x = ScaleJoystickAxis(pos.x, caps_.x_min, caps_.x_max);
  raw_.left_y = -ScaleJoystickAxis(pos.y, caps_.y_min, caps_.y_max);
  raw_.right_x = ScaleJoystickAxis(pos.z, caps_.z_min, caps_.z_max);
  raw_.right_y = -ScaleJoystickAxis(pos.r, caps_.r_min, caps_.r_max);
  bool active = ApplyDeadZone(&raw_.left_x, &raw_.left_y, kJoystickDeadZone);
  active = ApplyDeadZone(&raw_.right_x, &raw_.right_y, kJoystickDeadZone) || active;
  FinishRead(active || raw_.buttons != 0, false);
}

void InputDevice::FinishRead(bool active, bool send_to_pad) {
  if (active) host::ui::SetExecutionState(host::ui::kExecutionSystemRequired | host::ui::kExecutionDisplayRequired);
  if (IsVibrationEnabled()) {
    for (PadMotor& m : motors_) {
      if (m.active && m.duration > 0 && ++m.elapsed >= m.duration) m = {};
    }
    if (send_to_pad) {
      uint32_t speed[2];
      for (int i = 0; i < 2; ++i) {
        speed[i] = motors_[i].active ? motors_[i].level * 257u : 0u;
        // With the platform client running, speeds are sent in its upper half range.
        if (speed[i] != 0 && IsPlatformClientRunning()) speed[i] = speed[i] / 2 + 32768;
      }
      host::input::SetPadVibration(index_, static_cast<uint16_t>(speed[0]), static_cast<uint16_t>(speed[1]));
    }
  }
  read_ = true;
}

void InputDevice::ClearStates() {
  buttons_ = 0;
  repeat_ = ButtonRepeat{};
  std::memset(repeat_counters_, 0, sizeof repeat_counters_);
  sticks_ = PadRawState{};
  raw_ = PadRawState{};
}

void InputDevice::Latch() {
  if (!enabled_) return;
  sticks_ = raw_;
  sticks_.buttons = 0;
  const uint32_t old = buttons_;
  uint32_t b = raw_.buttons;
  if (raw_.left_x < -kStickThreshold) b |= kPadLeftStickLeft;
  if (raw_.left_x > kStickThreshold) b |= kPadLeftStickRight;
  if (raw_.left_y > kStickThreshold) b |= kPadLeftStickUp;
  if (raw_.left_y < -kStickThreshold) b |= kPadLeftStickDown;
  if (raw_.right_x < -kStickThreshold) b |= kPadRightStickLeft;
  if (raw_.right_x > kStickThreshold) b |= kPadRightStickRight;
  if (raw_.right_y > kStickThreshold) b |= kPadRightStickUp;
  if (raw_.right_y < -kStickThreshold) b |= kPadRightStickDown;
  if (b & (kPadLeftStickLeft | kPadLeft)) b |= kPadAnyLeft;
  else if (b & (kPadLeftStickRight | kPadRight)) b |= kPadAnyRight;
  if (b & (kPadLeftStickUp | kPadUp)) b |= kPadAnyUp;
  else if (b & (kPadLeftStickDown | kPadDown)) b |= kPadAnyDown;
  if ((b & kPadUp) && (b & kPadDown)) b &= ~kPadDown;
  if ((b & kPadLeft) && (b & kPadRight)) b &= ~kPadRight;
  buttons_ = b;
  LatchButtons(old, buttons_, kPadRepeatBits, repeat_delay_, repeat_interval_, repeat_counters_, &repeat_);
}

void InputDevice::SetFeedback(uint32_t motor, uint8_t level, uint32_t duration_frames) {
  if (motor > 1) return;
  if (level == 0) {
    motors_[motor] = {};
    return;
  }
  motors_[motor] = {true, level, 0, static_cast<int32_t>(std::min<uint32_t>(duration_frames, INT32_MAX))};
}

void InputDevice::ClearFeedback(uint32_t motor) {
  if (motor <= 1) motors_[motor] = {};
}

}  // namespace qor::system
