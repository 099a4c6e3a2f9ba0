#pragma once
// The ten user-data sections of the saved game. Header and System live in block 0
// of the save file and survive title resets; the other eight form one save slot.
// Each section writes and reads itself as {u32 tag, u32 size, bytes}; a reader that
// finds a count above its capacity or data that does not fit refuses the section.
#include <cstdint>
#include <vector>

#include "game_data/section_stream.h"

namespace app::system {

inline constexpr uint32_t kScenarioCount = 4;
inline constexpr uint32_t kSlotCount = 30;
inline constexpr uint32_t kAutoSaveFirstSlot = 20;
inline constexpr uint32_t kSaveFormatVersion = 0x10100;

inline constexpr uint32_t kKeyDeviceCount = 3;  // 0 pad, 1 mouse, 2 keyboard
inline constexpr uint32_t kActionKeyCount = 24;
inline constexpr uint32_t kMenuKeyCount = 16;
inline constexpr uint32_t kPhotoKeyCount = 20;

struct SlotDescriptor {
  int64_t save_time = 0;  // seconds since 1970; 0 for an empty slot
  uint64_t play_time_ms = 0;
  uint32_t mission_name_id = 0;
  uint32_t required_addon_mask = 0;
  uint32_t format_version = 0;  // low 24 bits
};

struct UserDataForHeader {
  static const char* Name() { return "UserDataForHeader"; }
  void Reset() { *this = UserDataForHeader{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);
  SlotDescriptor& slot(uint32_t scenario, uint32_t slot) { return slots[scenario][slot]; }

  uint32_t agreement = 0;  // 1 once the licence was agreed
  SlotDescriptor slots[kScenarioCount][kSlotCount];
};

struct UserDataForSystem {
  static const char* Name() { return "UserDataForSystem"; }
  UserDataForSystem() { Reset(); }
  void Reset();
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  // Each puts the code into (device, slot); another slot of the same row that held
  // the code receives the old one. 0 clears the slot. True when the table changed.
  bool AssignActionKey(uint32_t device, uint32_t slot, uint32_t code);
  bool AssignMenuKey(uint32_t device, uint32_t slot, uint32_t code);
  bool AssignPhotoKey(uint32_t device, uint32_t slot, uint32_t code);
  void ResetActionKeys();
  void ResetMenuKeys();
  void ResetPhotoKeys();
  uint32_t GetCameraReverseMode() const { return ((option_a & 2) ? 2u : 0u) + ((option_a & 1) ? 1u : 0u); }
  void SetCameraReverseMode(uint32_t mode);
  uint32_t GetMinimapDisplayType() const { return (option_b & 2) ? 2u : (option_b & 1); }
  void SetMinimapDisplayType(uint32_t type);
  // Each change sets its changed mark and the edited mark; a value already stored
  // changes nothing.
  void SetGammaLevel(uint32_t level);
  bool IsHdrEnabled() const { return (option_b & kHdrOff) == 0; }
  void SetHdrEnable(bool on);

  static constexpr uint32_t kHdrOff = 0x8;
  static constexpr uint32_t kGammaLevelMax = 20;

  // Runtime marks, not saved.
  bool edited = false;
  bool volume_changed = false;
  bool gamma_changed = false;
  uint32_t changed_options = 0;
  // Saved.
  uint32_t option_a = 0;  // bits 0, 1 camera reverse; bit 2 vibration off
  uint32_t camera_sensitivity = 2;
  uint32_t volumes[4] = {};
  uint32_t option_b = 0;  // bits 0, 1 minimap; bit 2 subtitles off; bit 3 HDR off
  uint32_t gamma = 10;
  uint32_t action_keys[kKeyDeviceCount][kActionKeyCount] = {};
  uint32_t menu_keys[kKeyDeviceCount][kMenuKeyCount] = {};
  uint32_t photo_keys[kKeyDeviceCount][kPhotoKeyCount] = {};
};

struct UserDataForGeneralPurpose {
  static constexpr uint32_t kTutorialInputKinds = 18;
  static const char* Name() { return "UserDataForGeneralPurpose"; }
  void Reset() { *this = UserDataForGeneralPurpose{}; }
  // Rebuilds the restriction from the tutorial's 18 input kinds: bit k of `allowed`
  // set leaves kind k usable; each other kind sets the player-input bit it locks.
  void SetTutorialInputRestriction(uint32_t allowed);
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t costume_id = 0;
  uint32_t tutorial_input_restriction = 0;  // bit n locks player input n
  float retire_position[3] = {};
  float retire_direction = 0.0f;
  uint32_t retire_stage = 0;
  uint32_t current_stage = 0;
  uint32_t current_mission = 0;
  uint32_t saved_mission = 0;
  uint32_t mission_name_id = 0;
  uint64_t play_time_ms = 0;
};

struct InventoryEntry {
  uint32_t item_id;
  uint32_t count;
};

struct UserDataForItemInventory {
  static constexpr uint32_t kCapacity = 256;
  static constexpr uint32_t kNotEquipped = 0xFFFFFFFFu;
  static const char* Name() { return "UserDataForItemInventory"; }
  void Reset() { *this = UserDataForItemInventory{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t count = 0;
  InventoryEntry entries[kCapacity] = {};
  uint32_t accessories_over_capacity = 0;
  uint32_t equipped[3] = {kNotEquipped, kNotEquipped, kNotEquipped};
  uint32_t money = 0;
};

struct ChallengeResult {
  uint32_t value;
  uint32_t date;  // year bits 20 and up, month 16-19, day 8-15; 0 empty
};

struct ChallengeEntry {
  uint32_t mission_code;
  uint32_t kind;
  ChallengeResult latest;
  ChallengeResult best[5];
};

// A challenge result packed for the user interface: the value and a word with the
// class in bits 0-3, the year (at most 2999) in 4-15, the month (at most 12) in 16-19
// and the day (at most 31) in 20-24.
struct PackedChallengeRecord {
  uint32_t value;
  uint32_t info;
};

struct UserDataForMission {
  static constexpr uint32_t kClearedCapacity = 512;
  static constexpr uint32_t kChallengeCapacity = 32;
  static const char* Name() { return "UserDataForMission"; }
  void Reset() { *this = UserDataForMission{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);
  // The used result slots of a mission's best five in slot order; the rest of the
  // buffer is cleared. Returns the number filled.
  uint32_t GetChallengeRecords(uint32_t mission_code, PackedChallengeRecord* buffer, uint32_t n) const;
  // The mission's latest result; false when the mission has no entry.
  bool GetLatestChallengeRecord(uint32_t mission_code, PackedChallengeRecord* out) const;
  const ChallengeEntry* FindChallenge(uint32_t mission_code) const;

  float marker_x = 0.0f, marker_y = 0.0f;
  uint32_t marker_area = 0;  // 0 no marker
  uint32_t cleared_count = 0;
  uint32_t cleared[kClearedCapacity] = {};  // sorted
  uint32_t challenge_count = 0;
  ChallengeEntry challenges[kChallengeCapacity] = {};
  // Codes of the main-scenario missions completed, sorted; written after the
  // challenges (a section without them reads as none completed).
  static constexpr uint32_t kCompletedCapacity = 128;
  uint32_t completed_count = 0;
  uint32_t completed[kCompletedCapacity] = {};
};

struct UserDataForMusicPlayer {
  static constexpr uint32_t kPlaylistCapacity = 64;
  static const char* Name() { return "UserDataForMusicPlayer"; }
  void Reset() { *this = UserDataForMusicPlayer{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t mode = 0;  // bit 0 playing, bit 1 random
  uint32_t current_cue = 0;
  uint32_t playlist_count = 0;
  uint32_t playlist[kPlaylistCapacity] = {};
};

struct UserDataForCharacterAbility {
  static constexpr uint32_t kLearnedCapacity = 128;
  static const char* Name() { return "UserDataForCharacterAbility"; }
  void Reset() { *this = UserDataForCharacterAbility{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t ability_points = 0;
  uint32_t learned_count = 0;
  uint32_t learned[kLearnedCapacity] = {};  // sorted
};

struct UserDataForPartyEvent {
  static constexpr uint32_t kNoExploration = 9;
  static const char* Name() { return "UserDataForPartyEvent"; }
  void Reset() { *this = UserDataForPartyEvent{}; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t exploration_state = kNoExploration;  // 0-8 under way
  uint32_t exploration_flags = 0;
  int64_t exploration_stamp = 0;
  uint32_t member = 0;
  uint32_t recipe = 0;
};

struct UserDataForPlayLog {
  static constexpr uint32_t kValueCount = 64;
  // The karma achievements' play-log ids, by the two bit sets they come from.
  static constexpr uint32_t kIdListCapacity = 128;
  static const char* Name() { return "UserDataForPlayLog"; }
  void Reset() { *this = UserDataForPlayLog{}; }
  // The id lists follow the values; a section written without them reads as empty lists.
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  uint32_t values[kValueCount] = {};
  uint32_t first_id_count = 0;
  uint32_t first_ids[kIdListCapacity] = {};
  uint32_t second_id_count = 0;
  uint32_t second_ids[kIdListCapacity] = {};
};

struct GameRecord {
  uint32_t kind;  // 1, 2 talk played; 4 defeated group; ...
  uint32_t id;
  uint32_t count;
};

// The game flags that are set, by id, and the game's id records. The flag list is as
// long as the flag table makes it: a slot whose sections do not fit its block is not
// written at all, so no flag is ever dropped from a save.
struct UserDataForGameRecord {
  static constexpr uint32_t kRecordCapacity = 512;
  static const char* Name() { return "UserDataForGameRecord"; }
  void Reset() { flags.clear(), record_count = 0; }
  void Write(SectionWriter& w) const;
  bool Read(SectionReader& r);

  std::vector<uint32_t> flags;
  uint32_t record_count = 0;
  GameRecord records[kRecordCapacity] = {};
};

// Bytes the largest slot and block 0 can take, with their section heads.
inline constexpr uint32_t kSystemBlockCapacity = 8 * 1024;
inline constexpr uint32_t kSlotBlockCapacity = 24 * 1024;

// Block 0: Header and System.
struct SystemUserData {
  void Reset() { header.Reset(), system.Reset(); }
  UserDataForHeader header;
  UserDataForSystem system;
};

// One save slot: the eight scenario sections.
struct SlotUserData {
  void Reset();
  UserDataForGeneralPurpose general;
  UserDataForItemInventory inventory;
  UserDataForMission mission;
  UserDataForMusicPlayer music;
  UserDataForCharacterAbility ability;
  UserDataForPartyEvent party;
  UserDataForPlayLog play_log;
  UserDataForGameRecord records;
};

// Result of reading a block's sections.
enum class SectionReadResult { kOk, kDamaged };

// Writes the sections into `buffer`; the size written, 0 when they did not fit.
uint32_t WriteSystemUserData(const SystemUserData& data, uint8_t* buffer, uint32_t capacity);
uint32_t WriteSlotUserData(const SlotUserData& data, uint8_t* buffer, uint32_t capacity);
// Reads the sections it knows; unknown tags are skipped, missing sections keep their
// defaults. A section that is malformed keeps its defaults and makes the result
// kDamaged, as does a head that does not fit the block.
SectionReadResult ReadSystemUserData(SystemUserData& data, const uint8_t* bytes, uint64_t size);
SectionReadResult ReadSlotUserData(SlotUserData& data, const uint8_t* bytes, uint64_t size);

}  // namespace app::system
