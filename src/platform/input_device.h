#pragma once
// A game pad of the input device set: a raw state filled each frame by its reader
// (a custom one, or pads of the pad interface, else the three known generic
// joysticks, plus a keyboard emulation of pad 0) and a committed state with the
// frame's edges and auto-repeat. Main thread only.
#include <cstdint>

#include "host/input/joystick.h"
#include "platform/button_repeat.h"

namespace qor::system {

// Button bits shared by every pad reader.
inline constexpr uint32_t kPadFaceRight = 0x1;
inline constexpr uint32_t kPadFaceBottom = 0x2;
inline constexpr uint32_t kPadFaceTop = 0x4;
inline constexpr uint32_t kPadFaceLeft = 0x8;
inline constexpr uint32_t kPadLeftShoulder = 0x10;
inline constexpr uint32_t kPadRightShoulder = 0x20;
inline constexpr uint32_t kPadStart = 0x40;
inline constexpr uint32_t kPadBack = 0x80;
inline constexpr uint32_t kPadUp = 0x100;
inline constexpr uint32_t kPadDown = 0x200;
inline constexpr uint32_t kPadLeft = 0x400;
inline constexpr uint32_t kPadRight = 0x800;
inline constexpr uint32_t kPadLeftTrigger = 0x1000;
inline constexpr uint32_t kPadRightTrigger = 0x2000;
inline constexpr uint32_t kPadLeftStickPress = 0x4000;
inline constexpr uint32_t kPadRightStickPress = 0x8000;
inline constexpr uint32_t kPadLeftStickUp = 0x20000;
inline constexpr uint32_t kPadLeftStickDown = 0x40000;
inline constexpr uint32_t kPadLeftStickLeft = 0x80000;
inline constexpr uint32_t kPadLeftStickRight = 0x100000;
inline constexpr uint32_t kPadAnyUp = 0x200000;
inline constexpr uint32_t kPadAnyDown = 0x400000;
inline constexpr uint32_t kPadAnyLeft = 0x800000;
inline constexpr uint32_t kPadAnyRight = 0x1000000;
inline constexpr uint32_t kPadRightStickUp = 0x2000000;
inline constexpr uint32_t kPadRightStickDown = 0x4000000;
inline constexpr uint32_t kPadRightStickLeft = 0x8000000;
inline constexpr uint32_t kPadRightStickRight = 0x10000000;

inline constexpr uint8_t kDefaultRepeatDelay = 16;
inline constexpr uint8_t kDefaultRepeatInterval = 4;
inline constexpr uint32_t kPadRepeatBits = 29;

struct PadRawState {
  uint32_t buttons = 0;
  float left_x = 0, right_x = 0, left_y = 0, right_y = 0;  // [-1, 1], up and right positive
};

class InputDevice;
using PadReader = void (*)(InputDevice* device, PadRawState* raw);

struct PadMotor {
  bool active = false;
  uint8_t level = 0;
  int32_t elapsed = 0;
  int32_t duration = 0;  // frames; 0 runs until stopped
};

class InputDevice {
 public:
  explicit InputDevice(uint8_t index);
  virtual ~InputDevice() = default;

  void Reset(uint8_t index);
  void Poll();
  void Latch();
  // Zeroes the button word, the edges, the repeat counters and both stick records, as
  // while input is not read.
  void ClearStates();
  void SetFeedback(uint32_t motor, uint8_t level, uint32_t duration_frames);
  void ClearFeedback(uint32_t motor);
  // Marks the pad not connected and detects its joystick again one second later.
  void RequestDetect();
  void Shutdown() {}

  void SetCustomReader(PadReader reader) { custom_reader_ = reader; }
  void SetKeyboardEmulationOff(bool off) { keyboard_emulation_off_ = off; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Frames a held button waits before it first repeats, and between repeats.
  void SetRepeatTimings(uint8_t delay, uint8_t interval) { repeat_delay_ = delay, repeat_interval_ = interval; }
  uint8_t repeat_delay() const { return repeat_delay_; }
  uint8_t repeat_interval() const { return repeat_interval_; }

  bool enabled() const { return enabled_; }
  bool read() const { return read_; }
  uint8_t index() const { return index_; }
  bool not_connected() const { return not_connected_; }
  uint32_t joystick_id() const { return joystick_id_; }
  bool detection_pending() const { return detection_pending_; }
  uint8_t detection_retries() const { return detection_retries_; }
  int32_t enumeration_countdown() const { return enumeration_countdown_; }
  int32_t controller_count() const { return controller_count_; }
  uint64_t controller_handle() const { return controller_handle_; }

  uint32_t buttons() const { return buttons_; }
  uint32_t pressed() const { return repeat_.pressed; }
  uint32_t released() const { return repeat_.released; }
  uint32_t pressed_or_repeated() const { return repeat_.pressed_or_repeated; }
  const PadRawState& sticks() const { return sticks_; }  // committed sticks (buttons unused)
  const PadRawState& raw() const { return raw_; }
  const PadMotor& motor(uint32_t i) const { return motors_[i & 1]; }

 private:
  void DefaultRead();
  void RunDetection(bool wait);
  void ReadKeyboardEmulation();
  bool ReadPad();
  void ReadJoystick();
  // Wake request, motor countdown and the read mark, shared by both device readers.
  void FinishRead(bool active, bool send_to_pad);

  PadMotor motors_[2];
  bool enabled_ = true;
  bool read_ = false;
  uint8_t index_ = 0;
  uint32_t source_kind_ = 0;
  uint32_t previous_source_kind_ = 0;
  uint32_t buttons_ = 0;
  ButtonRepeat repeat_;
  uint8_t repeat_delay_ = kDefaultRepeatDelay;
  uint8_t repeat_interval_ = kDefaultRepeatInterval;
  uint8_t repeat_counters_[kPadRepeatBits] = {};
  PadRawState sticks_;
  PadRawState raw_;
  PadReader custom_reader_ = nullptr;
  host::input::JoyCaps caps_;
  uint32_t joystick_id_ = 0;
  bool not_connected_ = false;
  bool keyboard_emulation_off_ = false;
  uint8_t detection_retries_ = 0;
  int64_t detection_time_ms_ = 0;
  bool detection_pending_ = false;  // the time alone cannot tell, as a clock may read 0
  uint8_t keyboard_emulation_pad_ = 0;
  int32_t enumeration_countdown_ = 0;
  int32_t controller_count_ = 0;
  uint64_t controller_handle_ = 0;
};

bool IsVibrationEnabled();

// Scales a joystick axis reading to [-1, 1] over its range; a zero range reads 0.
float ScaleJoystickAxis(uint32_t value, uint32_t min, uint32_t max);

}  // namespace qor::system
