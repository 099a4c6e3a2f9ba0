#pragma once
// The pad the user interface reads: an input device whose state is built each poll from a
// source device through a per-button remap table and a per-button keyboard key table, so
// that the player's assignments apply to every menu. Main thread only.
#include <cstdint>

#include "platform/input_device.h"

class RemappedPadDevice : public qor::system::InputDevice {
 public:
  static constexpr uint32_t kNoKey = 0xFFFFFFFF;

  explicit RemappedPadDevice(qor::system::InputDevice* source, uint8_t index = 0);

  // output: a single bit; the entry becomes `source_bits`. With swap, another entry that
  // held those bits takes this entry's old bits.
  void RemapButton(uint32_t output, uint32_t source_bits, bool swap);
  // With swap, another entry that held the code takes this entry's old code.
  void AssignKey(uint32_t output, uint32_t key_code, bool swap);
  void DetectDirectionLayout();
  // Polls and latches while the device is enabled.
  void Update();
  void SetKeysEnabled(bool on) { keys_enabled_ = on ? 1 : 0; }

  uint32_t source_entry(uint32_t bit) const { return source_table_[bit & 31]; }
  uint32_t key_entry(uint32_t bit) const { return key_table_[bit & 31]; }
  int32_t layout_a() const { return layout_a_; }
  int32_t layout_b() const { return layout_b_; }

  static void ReadState(qor::system::InputDevice* device, qor::system::PadRawState* state);

 private:
  qor::system::InputDevice* source_;
  uint32_t source_table_[32];
  uint32_t key_table_[32];
  uint8_t keys_enabled_ = 0;
  int32_t layout_a_ = -1, layout_b_ = -1;
};
