#include "ui/controls/remapped_pad_device.h"

#include <bit>

#include "platform/input_devices.h"

namespace {

uint32_t BitIndex(uint32_t bit) { return bit == 0 ? 32 : uint32_t(std::countr_zero(bit)); }

int32_t Layout(const uint32_t* table, uint32_t first) {
  bool group1 = true, group3 = true;
  for (uint32_t k = 0; k < 4; ++k) {
    group1 = group1 && table[first + k] == 0x20000u << k;
    group3 = group3 && table[first + k] == 0x2000000u << k;
  }
  return group1 ? 0 : group3 ? 1 : -1;
}

}  // namespace

RemappedPadDevice::RemappedPadDevice(qor::system::InputDevice* source, uint8_t index)
    : InputDevice(index), source_(source) {
  for (uint32_t i = 0; i < 32; ++i) source_table_[i] = 1u << i, key_table_[i] = kNoKey;
  SetCustomReader(&RemappedPadDevice::ReadState);
  DetectDirectionLayout();
}

void RemappedPadDevice::RemapButton(uint32_t output, uint32_t source_bits, bool swap) {
  const uint32_t i = BitIndex(output);
  if (i >= 32) return;
  if (swap && source_bits != 0) {
    for (uint32_t j = 0; j < 32; ++j) {
      if (j != i && source_table_[j] == source_bits) source_table_[j] = source_table_[i];
    }
  }
  source_table_[i] = source_bits;
  DetectDirectionLayout();
}

void RemappedPadDevice::AssignKey(uint32_t output, uint32_t key_code, bool swap) {
  const uint32_t i = BitIndex(output);
  if (i >= 32) return;
  if (swap && key_code != kNoKey) {
    for (uint32_t j = 0; j < 32; ++j) {
      if (j != i && key_table_[j] == key_code) key_table_[j] = key_table_[i];
    }
  }
  key_table_[i] = key_code;
}

void RemappedPadDevice::DetectDirectionLayout() {
  layout_a_ = Layout(source_table_, 17);
  layout_b_ = Layout(source_table_, 25);
}

void RemappedPadDevice::Update() {
  if (!enabled()) return;
  Poll();
  Latch();
}

void RemappedPadDevice::ReadState(qor::system::InputDevice* device, qor::system::PadRawState* state) {
  auto* self = static_cast<RemappedPadDevice*>(device);
  *state = {};
  const qor::system::InputDevice* src = self->source_;
  if (src != nullptr) {
    const uint32_t buttons = src->buttons();
    for (uint32_t i = 0; i < 32; ++i) {
      if ((self->source_table_[i] & buttons) != 0) state->buttons |= 1u << i;
    }
    const qor::system::PadRawState& s = src->sticks();
    auto x = [&s](int32_t stick) { return stick == 0 ? s.left_x : s.right_x; };
    auto y = [&s](int32_t stick) { return stick == 0 ? s.left_y : s.right_y; };
    if (self->layout_a_ >= 0) state->left_x = x(self->layout_a_), state->left_y = y(self->layout_a_);
    if (self->layout_b_ >= 0) state->right_x = x(self->layout_b_), state->right_y = y(self->layout_b_);
  }
  if (self->keys_enabled_ != 0) {
    // Codes from a saved key configuration: the keyboard reads codes past its map as up.
    if (const qor::system::KeyboardState* keys = qor::system::GetKeyboardState()) {
      for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t code = self->key_table_[i];
        if (code != kNoKey && keys->IsHeld(code & 0xFFFF)) state->buttons |= 1u << i;
      }
    }
  }
}
