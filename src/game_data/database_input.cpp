// The database's input kind, key-table tests and the binding probe.
#include <cstddef>

#include "game_data/database.h"
#include "platform/input_devices.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

enum TableFlag : uint8_t { kAction = 1, kMenu = 2, kPhoto = 4 };

struct ButtonEntry {
  uint32_t code;
  uint8_t tables;
};

constexpr uint8_t kAll = kAction | kMenu | kPhoto;
// Sorted by code; a code not listed may go into no table.
constexpr ButtonEntry kPadButtons[] = {
    {0x1, kAll}, {0x2, kAll}, {0x4, kAll}, {0x8, kAll}, {0x10, kAll}, {0x20, kAll}, {0x40, kAll}, {0x80, kAll},
    {0x100, kAction | kPhoto}, {0x200, kAction | kPhoto}, {0x400, kAction | kPhoto}, {0x800, kAction | kPhoto},
    {0x1000, kAll}, {0x2000, kAll}, {0x4000, kAll}, {0x8000, kAll},
    {0x20000, 0}, {0x40000, 0}, {0x80000, 0}, {0x100000, 0},
    {0x2000000, 0}, {0x4000000, 0}, {0x8000000, 0}, {0x10000000, 0},
};
constexpr ButtonEntry kMouseButtons[] = {
    {0x1, kAction | kPhoto}, {0x2, kAction | kPhoto}, {0x4, kAction | kPhoto}, {0x8, kAction | kPhoto},
    {0x10, kAction | kPhoto}, {0x20, kAction | kPhoto}, {0x40, kAction | kPhoto},
    {0x10000000, 0}, {0x20000000, 0}, {0x40000000, 0}, {0x80000000, 0},
};

template <size_t N>
uint8_t FlagsOf(const ButtonEntry (&table)[N], uint32_t code) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (table[mid].code == code) return table[mid].tables;
    if (table[mid].code < code) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

template <size_t N>
bool AnyPressed(const uint32_t (&row)[N], uint32_t device) {
  using namespace qor::system;
  for (const uint32_t code : row) {
    if (code == 0) continue;
    if (device == 0) {
      const InputDevice* pad = GetInputDevice(0);
      if (pad != nullptr && (pad->pressed() & code) != 0) return true;
    } else if (device == 1) {
      const MouseState* mouse = GetMouseState(0);
      if (mouse != nullptr && (mouse->pressed() & code) != 0) return true;
    } else {
      const KeyboardState* keyboard = GetKeyboardState();
      if (keyboard != nullptr && keyboard->IsPressed(code)) return true;
    }
  }
  return false;
}

}  // namespace

void Database::SetInputKind(uint32_t kind, uint32_t keyboard_language) {
  uint32_t layout = 1;
  switch (keyboard_language) {
    case 0: layout = 0; break;
    case 2: layout = 2; break;
    case 3: layout = 5; break;
    case 4: layout = 3; break;
    case 5: layout = 4; break;
    case 9: layout = 8; break;
    case 11: layout = 6; break;
    case 13: layout = 7; break;
    default: break;
  }
  input_device_.store(kind, std::memory_order_release);
  key_layout_.store(layout, std::memory_order_release);
}

bool Database::HasAnyInputBinding(uint32_t device) const {
  if (device >= kKeyDeviceCount) return false;
  Scope scope(lock_);
  const UserDataForSystem& s = save_data_.system_data.system;
  return AnyPressed(s.action_keys[device], device) || AnyPressed(s.menu_keys[device], device) ||
         AnyPressed(s.photo_keys[device], device);
}

namespace {

bool IsAssignable(const Database& db, uint32_t device, uint32_t code, uint8_t table) {
  switch (device) {
    case 0: return (FlagsOf(kPadButtons, code) & table) != 0;
    case 1: return (FlagsOf(kMouseButtons, code) & table) != 0;
    case 2: return code < qor::system::kKeyMapSize && db.FindKeyboardInformation(Database::kKeyboardLabelColumn, code) != 0;
    default: return false;
  }
}

}  // namespace

bool Database::IsAssignableActionKey(uint32_t device, uint32_t code) const { return IsAssignable(*this, device, code, kAction); }
bool Database::IsAssignableMenuKey(uint32_t device, uint32_t code) const { return IsAssignable(*this, device, code, kMenu); }
bool Database::IsAssignablePhotoKey(uint32_t device, uint32_t code) const { return IsAssignable(*this, device, code, kPhoto); }

bool Database::IsActionKeySlotConfigurable(uint32_t device, uint32_t slot) const {
  if (device >= kKeyDeviceCount || slot >= kActionKeyCount) return false;
  const uint32_t code = save_data_.system_data.system.action_keys[device][slot];
  if (code == 0) return true;
  switch (device) {
    case 0: return slot >= 8;
    case 1: return (FlagsOf(kMouseButtons, code) & kAction) != 0;
    default: return true;
  }
}

bool Database::IsMenuKeySlotConfigurable(uint32_t device, uint32_t slot) {
  return device == 2 || (device == 0 && slot >= 4);
}

bool Database::IsPhotoKeySlotConfigurable(uint32_t device, uint32_t slot) {
  return device == 2 || (device == 0 && slot >= 8);
}

}  // namespace app::system
