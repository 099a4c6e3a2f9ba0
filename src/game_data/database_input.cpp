// The database's input kind, key-table tests and the binding probe.
#include <cstddef>

#include "game_data/database.h"
#include "platform/input_devices.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;

enum TableFlag : uint8_t { kAction = 1, kMenu = 2, kPhoto = 4 };

// A button of the fixed tables: its code (one bit), its display value and the key
// tables it may go into.
struct ButtonEntry {
  uint32_t code;
  uint32_t display;
  uint8_t tables;
};

constexpr uint8_t kAll = kAction | kMenu | kPhoto;

constexpr uint32_t BitIndex(uint32_t code) {
  uint32_t i = 0;
  while (i < 31 && (code >> i) != 1) ++i;
  return i;
}
constexpr ButtonEntry Pad(uint32_t code, uint8_t tables) {
  return {code, Database::kPadIconBase + BitIndex(code), tables};
}
constexpr ButtonEntry Mouse(uint32_t code, uint8_t tables) {
  return {code, Database::kMouseLabelBase + BitIndex(code), tables};
}

// Sorted by code; a code not listed has no display value and may go into no table.
constexpr ButtonEntry kPadButtons[] = {
    Pad(0x1, kAll),     Pad(0x2, kAll),     Pad(0x4, kAll),     Pad(0x8, kAll),
    Pad(0x10, kAll),    Pad(0x20, kAll),    Pad(0x40, kAll),    Pad(0x80, kAll),
    Pad(0x100, kAction | kPhoto), Pad(0x200, kAction | kPhoto), Pad(0x400, kAction | kPhoto),
    Pad(0x800, kAction | kPhoto), Pad(0x1000, kAll), Pad(0x2000, kAll), Pad(0x4000, kAll), Pad(0x8000, kAll),
    Pad(0x20000, 0),    Pad(0x40000, 0),    Pad(0x80000, 0),    Pad(0x100000, 0),
    Pad(0x2000000, 0),  Pad(0x4000000, 0),  Pad(0x8000000, 0),  Pad(0x10000000, 0),
};
constexpr ButtonEntry kMouseButtons[] = {
    Mouse(0x1, kAction | kPhoto),  Mouse(0x2, kAction | kPhoto),  Mouse(0x4, kAction | kPhoto),
    Mouse(0x8, kAction | kPhoto),  Mouse(0x10, kAction | kPhoto), Mouse(0x20, kAction | kPhoto),
    Mouse(0x40, kAction | kPhoto), Mouse(0x10000000, 0),          Mouse(0x20000000, 0),
    Mouse(0x40000000, 0),          Mouse(0x80000000, 0),
};

template <size_t N>
constexpr bool SortedByCode(const ButtonEntry (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].code >= table[i].code) return false;
  return true;
}
static_assert(SortedByCode(kPadButtons) && SortedByCode(kMouseButtons), "the tables are searched by halving");

// The entry of `code`, null when the table does not list it.
template <size_t N>
const ButtonEntry* Find(const ButtonEntry (&table)[N], uint32_t code) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (table[mid].code == code) return &table[mid];
    if (table[mid].code < code) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

template <size_t N>
uint8_t FlagsOf(const ButtonEntry (&table)[N], uint32_t code) {
  const ButtonEntry* entry = Find(table, code);
  return entry != nullptr ? entry->tables : 0;
}

template <size_t N>
uint32_t DisplayOf(const ButtonEntry (&table)[N], uint32_t code) {
  const ButtonEntry* entry = Find(table, code);
  return entry != nullptr ? entry->display : 0;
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
    case 2:
      return code < qor::system::kKeyMapSize && db.FindKeyboardInformationColumn(Database::kKeyboardLabelColumn, code) != 0;
    default: return false;
  }
}

}  // namespace

uint32_t Database::FindKeyboardInformation(uint32_t device, uint32_t code) const {
  switch (device) {
    case kKeyDevicePad: return DisplayOf(kPadButtons, code);
    case kKeyDeviceMouse: return DisplayOf(kMouseButtons, code);
    case kKeyDeviceKeyboard:
      return code < qor::system::kKeyMapSize ? FindKeyboardInformationColumn(GetInputDeviceType(), code) : 0;
    default: return 0;
  }
}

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
