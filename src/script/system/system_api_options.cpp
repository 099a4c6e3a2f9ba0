// The game options and key configuration family: options, volumes and the three key
// tables of the saved System section, the playing difficulty and the input-device word.
// Writers take the Database lock (the save worker writes the section out on its own
// thread); the single-word readers listed as unlocked take none. Channels, devices and
// slots outside the section's tables give 0 or false and change nothing.
#include "game_data/database.h"
#include "platform/input_devices.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"

namespace app::system {

using namespace AngelScript;

namespace {

constexpr uint32_t kVolumeChannels = 4;
constexpr uint32_t kVolumeMax = 10;

using Scope = qor::async::ScopedCriticalSection;

// Runs `change` on the System section under the lock and raises the settings word;
// nothing without a Database.
template <class F>
void ChangeSystem(F change) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  Scope scope(db->lock());
  change(db->save_data().system_data.system);
  db->RaiseSettingsWord();
}

template <class R, class F>
R ReadSystem(F read, bool locked) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return R{};
  if (!locked) return read(db->save_data().system_data.system);
  Scope scope(db->lock());
  return read(db->save_data().system_data.system);
}

bool IsConfigEdited() {
  return ReadSystem<bool>([](const UserDataForSystem& s) { return s.edited; }, false);
}

uint32_t GetCameraReverseMode() {
  return ReadSystem<uint32_t>([](const UserDataForSystem& s) { return s.GetCameraReverseMode(); }, true);
}

void SetCameraReverseMode(uint32_t mode) {
  ChangeSystem([mode](UserDataForSystem& s) { s.SetCameraReverseMode(mode); });
}

uint32_t GetCameraSensitivity() {
  return ReadSystem<uint32_t>([](const UserDataForSystem& s) { return s.camera_sensitivity; }, false);
}

void SetCameraSensitivity(uint32_t value) {
  ChangeSystem([value](UserDataForSystem& s) {
    if (s.camera_sensitivity == value) return;
    s.camera_sensitivity = value;
    s.edited = true;
  });
}

constexpr uint32_t kSubtitlesOff = 0x4;
constexpr uint32_t kVibrationOff = 0x4;

bool IsSubtitlesEnable() {
  return ReadSystem<bool>([](const UserDataForSystem& s) { return (s.option_b & kSubtitlesOff) == 0; }, true);
}

void SetSubtitlesEnable(bool on) {
  ChangeSystem([on](UserDataForSystem& s) {
    if (((s.option_b & kSubtitlesOff) == 0) == on) return;
    s.changed_options |= kSubtitlesOff;
    s.edited = true;
    s.option_b = on ? (s.option_b & ~kSubtitlesOff) : (s.option_b | kSubtitlesOff);
  });
}

bool IsPadVibrationEnable() {
  return ReadSystem<bool>([](const UserDataForSystem& s) { return (s.option_a & kVibrationOff) == 0; }, false);
}

void SetPadVibrationEnable(bool on) {
  ChangeSystem([on](UserDataForSystem& s) {
    if (((s.option_a & kVibrationOff) == 0) == on) return;
    s.edited = true;
    s.option_a = on ? (s.option_a & ~kVibrationOff) : (s.option_a | kVibrationOff);
  });
}

// The title screen (no scenario selected) always shows the full map.
uint32_t GetMinimapDisplayType() {
  const Database* db = ScriptDatabase();
  if (db == nullptr || db->save_data().scenario_id == 0) return 2;
  return ReadSystem<uint32_t>([](const UserDataForSystem& s) { return s.GetMinimapDisplayType(); }, true);
}

void SetMinimapDisplayType(uint32_t type) {
  ChangeSystem([type](UserDataForSystem& s) { s.SetMinimapDisplayType(type); });
}

uint32_t GetSoundVolume(int32_t channel) {
  if (channel < 0 || static_cast<uint32_t>(channel) >= kVolumeChannels) return 0;
  return ReadSystem<uint32_t>([channel](const UserDataForSystem& s) { return s.volumes[channel]; }, true);
}

// The value's low 8 bits, capped at 10.
void SetSoundVolume(int32_t channel, uint32_t value) {
  if (channel < 0 || static_cast<uint32_t>(channel) >= kVolumeChannels) return;
  uint32_t volume = value & 0xFFu;
  if (volume > kVolumeMax) volume = kVolumeMax;
  ChangeSystem([channel, volume](UserDataForSystem& s) {
    if (s.volumes[channel] == volume) return;
    s.volumes[channel] = volume;
    s.volume_changed = true;
    s.edited = true;
  });
}

uint32_t GetPlayingGameDifficulty() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->save_data().difficulty : 0;
}

void SetPlayingGameDifficulty(uint32_t value) {
  if (Database* db = ScriptDatabase()) db->save_data().difficulty = value;
}

uint32_t GetUseGamePadType() {
  const Database* db = ScriptDatabase();
  return db != nullptr ? db->GetInputDeviceType() : 0;
}

template <uint32_t N>
uint32_t ReadKey(uint32_t (UserDataForSystem::*table)[kKeyDeviceCount][N], int32_t device, int32_t slot) {
  if (device < 0 || device >= static_cast<int32_t>(kKeyDeviceCount) || slot < 0 || slot >= static_cast<int32_t>(N))
    return 0;
  return ReadSystem<uint32_t>([&](const UserDataForSystem& s) { return (s.*table)[device][slot]; }, false);
}

template <bool (UserDataForSystem::*Assign)(uint32_t, uint32_t, uint32_t)>
void AssignKey(int32_t device, int32_t slot, uint32_t code) {
  // The section's operation refuses devices and slots outside its table.
  if (device < 0 || slot < 0) return;
  ChangeSystem([&](UserDataForSystem& s) {
    if ((s.*Assign)(static_cast<uint32_t>(device), static_cast<uint32_t>(slot), code)) s.edited = true;
  });
}

template <void (UserDataForSystem::*Reset)()>
void ResetKeys() {
  ChangeSystem([](UserDataForSystem& s) {
    (s.*Reset)();
    s.edited = true;
  });
}

// The first input pressed this frame on the device that the table accepts, else 0.
template <bool (Database::*Accepts)(uint32_t, uint32_t) const>
uint32_t CaptureKey(int32_t device) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  using namespace qor::system;
  switch (device) {
    case 0: {
      const InputDevice* pad = GetInputDevice(0);
      const uint32_t pressed = pad != nullptr ? pad->pressed() : 0;
      for (uint32_t bit = 0; bit <= 28; ++bit) {
        const uint32_t code = 1u << bit;
        if ((pressed & code) != 0 && (db->*Accepts)(0, code)) return code;
      }
      return 0;
    }
    case 1: {
      const MouseState* mouse = GetMouseState(0);
      const uint32_t pressed = mouse != nullptr ? mouse->pressed() : 0;
      for (uint32_t bit = 0; bit <= 6; ++bit) {
        const uint32_t code = 1u << bit;
        if ((pressed & code) != 0 && (db->*Accepts)(1, code)) return code;
      }
      return 0;
    }
    case 2: {
      const KeyboardState* keyboard = GetKeyboardState();
      if (keyboard == nullptr) return 0;
      for (uint32_t key = 0; key < kKeyMapSize; ++key) {
        if (keyboard->IsPressed(key) && (db->*Accepts)(2, key)) return key;
      }
      return 0;
    }
    default: return 0;
  }
}

bool IsConfigurableActionKeyType(int32_t device, int32_t slot) {
  Database* db = ScriptDatabase();
  if (db == nullptr || device < 0 || slot < 0) return false;
  Scope scope(db->lock());
  return db->IsActionKeySlotConfigurable(static_cast<uint32_t>(device), static_cast<uint32_t>(slot));
}

// The pad's tests compare the slot number only, so the slot is bounded here.
bool IsConfigurableMenuKeyType(int32_t device, int32_t slot) {
  if (device < 0 || slot < 0 || slot >= static_cast<int32_t>(kMenuKeyCount)) return false;
  return Database::IsMenuKeySlotConfigurable(static_cast<uint32_t>(device), static_cast<uint32_t>(slot));
}

bool IsConfigurablePhotoKeyType(int32_t device, int32_t slot) {
  if (device < 0 || slot < 0 || slot >= static_cast<int32_t>(kPhotoKeyCount)) return false;
  return Database::IsPhotoKeySlotConfigurable(static_cast<uint32_t>(device), static_cast<uint32_t>(slot));
}

// A pad input shows as an icon, a mouse or keyboard input as the text of its label.
void GetKeyDisplayInfo(int32_t device, uint32_t code, uint32_t* icon, void* text) {
  *icon = 0; StoreText(text, 0);
  const Database* db = ScriptDatabase();
  if (db == nullptr || device < 0 || device >= static_cast<int32_t>(kKeyDeviceCount)) return;
  const uint32_t value = db->FindKeyboardInformation(static_cast<uint32_t>(device), code);
  if (device == 0) {
    *icon = value;
    return;
  }
  StoreText(text, MessageTextValue(value));
}

using U = UserDataForSystem;

uint32_t GetActionInputKey(int32_t d, int32_t s) { return ReadKey<kActionKeyCount>(&U::action_keys, d, s); }
uint32_t GetMenuInputKey(int32_t d, int32_t s) { return ReadKey<kMenuKeyCount>(&U::menu_keys, d, s); }
uint32_t GetPhotoInputKey(int32_t d, int32_t s) { return ReadKey<kPhotoKeyCount>(&U::photo_keys, d, s); }

}  // namespace

const std::vector<UiGlobalFunction>& OptionScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"void assign_action_input_key(int,int,uint)", asFUNCTION(AssignKey<&U::AssignActionKey>)},
      {"void assign_menu_input_key(int,int,uint)", asFUNCTION(AssignKey<&U::AssignMenuKey>)},
      {"void assign_photo_input_key(int,int,uint)", asFUNCTION(AssignKey<&U::AssignPhotoKey>)},
      {"uint get_action_input_key(int,int)", asFUNCTION(GetActionInputKey)},
      {"uint get_assign_action_input_key(int)", asFUNCTION(CaptureKey<&Database::IsAssignableActionKey>)},
      {"uint get_assign_menu_input_key(int)", asFUNCTION(CaptureKey<&Database::IsAssignableMenuKey>)},
      {"uint get_assign_photo_input_key(int)", asFUNCTION(CaptureKey<&Database::IsAssignablePhotoKey>)},
      {"uint get_camera_reverse_mode()", asFUNCTION(GetCameraReverseMode)},
      {"uint get_camera_sensitivity()", asFUNCTION(GetCameraSensitivity)},
      {"void get_key_display_info(int,uint,uint &out,vptr &out)", asFUNCTION(GetKeyDisplayInfo)},
      {"uint get_menu_input_key(int,int)", asFUNCTION(GetMenuInputKey)},
      {"uint get_minimap_display_type()", asFUNCTION(GetMinimapDisplayType)},
      {"uint get_photo_input_key(int,int)", asFUNCTION(GetPhotoInputKey)},
      {"uint get_playing_game_difficulty()", asFUNCTION(GetPlayingGameDifficulty)},
      {"uint get_sound_volume(int)", asFUNCTION(GetSoundVolume)},
      {"uint get_use_game_pad_type()", asFUNCTION(GetUseGamePadType)},
      {"bool is_config_edited()", asFUNCTION(IsConfigEdited)},
      {"bool is_configurable_action_key_type(int,int)", asFUNCTION(IsConfigurableActionKeyType)},
      {"bool is_configurable_menu_key_type(int,int)", asFUNCTION(IsConfigurableMenuKeyType)},
      {"bool is_configurable_photo_key_type(int,int)", asFUNCTION(IsConfigurablePhotoKeyType)},
      {"bool is_pad_vibration_enable()", asFUNCTION(IsPadVibrationEnable)},
      {"bool is_subtitles_enable()", asFUNCTION(IsSubtitlesEnable)},
      {"void reset_action_input_key()", asFUNCTION(ResetKeys<&U::ResetActionKeys>)},
      {"void reset_menu_input_key()", asFUNCTION(ResetKeys<&U::ResetMenuKeys>)},
      {"void reset_photo_input_key()", asFUNCTION(ResetKeys<&U::ResetPhotoKeys>)},
      {"void set_camera_reverse_mode(uint)", asFUNCTION(SetCameraReverseMode)},
      {"void set_camera_sensitivity(uint)", asFUNCTION(SetCameraSensitivity)},
      {"void set_minimap_display_type(uint)", asFUNCTION(SetMinimapDisplayType)},
      {"void set_pad_vibration_enable(bool)", asFUNCTION(SetPadVibrationEnable)},
      {"void set_playing_game_difficulty(uint)", asFUNCTION(SetPlayingGameDifficulty)},
      {"void set_sound_volume(int,uint)", asFUNCTION(SetSoundVolume)},
      {"void set_subtitles_enable(bool)", asFUNCTION(SetSubtitlesEnable)},
  };
  return rows;
}

}  // namespace app::system
