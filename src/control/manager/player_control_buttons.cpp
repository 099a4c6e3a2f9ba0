#include <cmath>

#include "control/manager/player_control.h"
#include "game_data/database.h"
#include "platform/input_devices.h"
#include "runtime/time/time_stamp.h"

namespace app::game::action {

PlayerControl::PlayerControl(app::system::Database* database)
    : pad_(qor::system::GetInputDevice(0)),
      mouse_(qor::system::GetMouseState(0)),
      keyboard_(qor::system::GetKeyboardState()),
      database_(database) {
  ResetButtons();
}

void PlayerControl::ResetButtons() {
  if (database_ != nullptr) {
    ResetButtons(database_->save_data().system_data.system);
  } else {
    const app::system::UserDataForSystem defaults;
    ResetButtons(defaults);
  }
}

void PlayerControl::ResetButtons(const app::system::UserDataForSystem& config) {
  held_state_ = 0;
  for (uint32_t i = 0; i < kButtonCount; ++i) {
    LogicalButton& b = buttons_[i];
    b = LogicalButton{};
    using app::system::Database;
    b.key_code = config.action_keys[Database::kKeyDeviceKeyboard][i];
    b.mouse_mask = config.action_keys[Database::kKeyDeviceMouse][i];
    b.pad_mask = i >= kDirectionButtons ? config.action_keys[Database::kKeyDevicePad][i] : 0;
  }
}

void PlayerControl::ClearButtonState() {
  nearby_actor_ = 0;
  interaction_kind_ = 0;
  for (LogicalButton& b : buttons_) b.press_time = b.release_time = 0, b.tap_counter = 0;
  held_state_ = 0;
  special_latch_ = dash_latch_ = 0;
  camera_input_time_ = move_time_ = dash_move_time_ = 0.0f;
  distance_started_ = 0;
  below_limit_ = 0;
}

void PlayerControl::SetPlayerControlFlags(bool on, uint8_t mask) {
  if (on) flags_.fetch_or(mask, std::memory_order_acq_rel);
  else flags_.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_acq_rel);
}

ButtonMasks PlayerControl::MapLogicalButtons(bool enabled) {
  ButtonMasks out;
  const int64_t t = qor::util::TimeStamp::ToMilliseconds(qor::util::TimeStamp::Now());
  const uint32_t pad_word = pad_ != nullptr ? pad_->buttons() : 0;
  const uint32_t mouse_word = mouse_ != nullptr ? mouse_->buttons() : 0;
  for (uint32_t i = 0; i < kButtonCount; ++i) {
    LogicalButton& b = buttons_[i];
    const uint32_t bit = 1u << i;
    if (b.key_code == 0 && b.mouse_mask == 0 && b.pad_mask == 0) continue;
    // Only the low 16 bits of a key code index the keyboard; codes past the map read up.
    const bool key_held = b.key_code != 0 && keyboard_ != nullptr && keyboard_->IsHeld(b.key_code & 0xFFFFu);
    const bool held = (b.pad_mask != 0 && (pad_word & b.pad_mask) != 0) ||
                      (b.mouse_mask != 0 && (mouse_word & b.mouse_mask) != 0) || key_held;
    const bool was_held = (held_state_ & bit) != 0;
    if (enabled) {
      if (held && was_held) {
        const int64_t d = t - b.press_time;
        out.held |= bit;
        if (d > static_cast<int64_t>(b.long_hold_time)) {
          b.tap_counter = 0;
          out.long_hold |= bit;
        } else if (d >= b.multi_tap_window) {
          b.tap_counter = 0;
        }
      } else if (held) {
        if (t - b.release_time < b.multi_tap_window) {
          if (b.tap_counter < 255) ++b.tap_counter;
        } else {
          b.tap_counter = 0;
        }
        b.press_time = t;
        out.held |= bit;
        out.pressed |= bit;
      } else {
        if (was_held) {
          out.released |= bit;
          b.release_time = t;
        }
        if (t - b.release_time > b.multi_tap_window) b.tap_counter = 0;
      }
      if (b.multi_tap_window != 0 && b.tap_counter >= b.multi_tap_count) out.multi_tap |= bit;
    }
    if (held) held_state_ |= bit;
    else held_state_ &= ~bit;
  }
  if (control_flags() != 0) out = ButtonMasks{};
  return out;
}

void PlayerControl::ReadSticks(uint32_t held, qor::math::Vector3* move, qor::math::Vector3* camera,
                               qor::math::Vector3* mouse) const {
  if (control_flags() != 0) return;
  const qor::system::PadRawState sticks = pad_ != nullptr ? pad_->sticks() : qor::system::PadRawState{};
  *move = {sticks.left_x, -sticks.left_y, 0.0f};
  if (held & (1u << 0)) move->y = -1.0f;
  else if (held & (1u << 1)) move->y = 1.0f;
  if (held & (1u << 2)) move->x = -1.0f;
  else if (held & (1u << 3)) move->x = 1.0f;
  *camera = {-sticks.right_x, sticks.right_y, 0.0f};
  if (held & (1u << 4)) camera->y = 1.0f;
  else if (held & (1u << 5)) camera->y = -1.0f;
  if (held & (1u << 6)) camera->x = 1.0f;
  else if (held & (1u << 7)) camera->x = -1.0f;
  if (raw_mouse_ && mouse_ != nullptr) {
    const int32_t dx = mouse_->x() - mouse_->reference_x(), dy = mouse_->y() - mouse_->reference_y();
    if (dx != 0 || dy != 0) *mouse = {static_cast<float>(-dx), static_cast<float>(-dy), 0.0f};
  }
  const uint32_t r = Restriction();
  if (r & kNoMovement) *move = {0.0f, 0.0f, 0.0f};
  if (r & kNoCamera) *camera = {0.0f, 0.0f, 0.0f};
}

uint32_t PlayerControl::Restriction() const {
  return database_ != nullptr ? database_->save_data().slot_data().general.tutorial_input_restriction : 0;
}

}  // namespace app::game::action
