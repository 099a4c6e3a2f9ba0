#include "game_data/user_data_sections.h"

#include <algorithm>
#include <string_view>

#include "runtime/name_hash.h"

namespace app::system {

namespace {

// Default bindings: pad masks, mouse masks, key codes.
constexpr uint32_t kDefaultActionKeys[kKeyDeviceCount][kActionKeyCount] = {
    {0x20000, 0x40000, 0x80000, 0x100000, 0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x4, 0x1, 0x2, 0x8,
     0x2000, 0x4000, 0x20, 0x1000, 0x10, 0x200, 0x100, 0x8000, 0x80, 0x40, 0x400, 0x800},
    {0, 0, 0, 0, 0x10000000, 0x20000000, 0x40000000, 0x80000000, 0, 0, 0, 0x1,
     0x2, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0},
    {17, 31, 30, 32, 328, 336, 331, 333, 19, 18, 57, 2, 3, 42, 33, 46, 16, 45, 34, 76, 50, 15, 75, 77},
};
// Slots 0-3 of the pad row are the fixed directions. The keyboard row gives each menu
// button (slots 0-15: 0x100, 0x200, 0x400, 0x800, 0x4000, 0x10, 0x20, 0x2, 0x1, 0x4, 0x8,
// 0x2000000, 0x4000000, 0x8000, 0x80, 0x40) the key the menus' pad device starts with, so
// applying the default configuration keeps Space as the decide key and Esc as cancel.
constexpr uint32_t kDefaultMenuKeys[kKeyDeviceCount][kMenuKeyCount] = {
    {0x100, 0x200, 0x400, 0x800, 0x2, 0x1, 0x4, 0x8, 0x10, 0x20, 0x1000, 0x2000, 0x40, 0x80, 0x4000, 0x8000},
    {0x10000000, 0x20000000, 0x40000000, 0x80000000, 0x1, 0x2, 0, 0, 0x8, 0x10, 0, 0, 0, 0, 0, 0},
    {17, 31, 30, 32, 42, 16, 18, 57, 1, 2, 3, 328, 336, 50, 15, 25},
};
constexpr uint32_t kDefaultPhotoKeys[kKeyDeviceCount][kPhotoKeyCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0x1000, 0x2000, 0x8000, 0x4, 0x8, 0x100, 0x200, 0x400, 0x800, 0x10, 0x20, 0x1},
    {0, 0, 0, 0, 0x10000000, 0x20000000, 0x40000000, 0x80000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {17, 31, 30, 32, 328, 336, 331, 333, 33, 46, 45, 19, 50, 23, 37, 36, 38, 22, 24, 1},
};

template <uint32_t N>
bool AssignKey(uint32_t (&table)[kKeyDeviceCount][N], uint32_t device, uint32_t slot, uint32_t code) {
  if (device >= kKeyDeviceCount || slot >= N) return false;
  uint32_t* row = table[device];
  const uint32_t old = row[slot];
  if (old == code) return false;
  if (code != 0) {
    for (uint32_t i = 0; i < N; ++i) {
      if (i != slot && row[i] == code) row[i] = old;
    }
  }
  row[slot] = code;
  return true;
}

template <class Section>
uint32_t Tag() {
  static const uint32_t tag = qor::util::NameHash(std::string_view(Section::Name()));
  return tag;
}

template <class Section>
void WriteSection(SectionWriter& w, const Section& s) {
  const uint32_t at = w.BeginSection(Tag<Section>());
  s.Write(w);
  w.EndSection(at);
}

// Reads one section's bytes into a fresh copy, taken only when it reads whole.
template <class Section>
bool ReadSection(Section& s, const uint8_t* bytes, uint32_t size) {
  SectionReader r(bytes, size);
  Section* fresh = new Section();
  const bool ok = fresh->Read(r) && r.ok() && r.at_end();
  if (ok) s = *fresh;
  delete fresh;
  return ok;
}

struct SectionHead {
  uint32_t tag;
  const uint8_t* bytes;
  uint32_t size;
};

// Walks the section heads of a block; false when a head or its size runs past the end.
template <class Visit>
bool ForEachSection(const uint8_t* bytes, uint64_t size, Visit visit) {
  uint64_t at = 0;
  while (at < size) {
    if (size - at < 8) return false;
    SectionReader head(bytes + at, 8);
    const uint32_t tag = head.U32();
    const uint32_t n = head.U32();
    if (n > size - at - 8) return false;
    visit(SectionHead{tag, bytes + at + 8, n});
    at += 8 + uint64_t{n};
  }
  return true;
}

template <class Section>
void Match(const SectionHead& h, Section& s, bool& damaged) {
  if (h.tag == Tag<Section>() && !ReadSection(s, h.bytes, h.size)) {
    s.Reset();
    damaged = true;
  }
}

}  // namespace

void UserDataForHeader::Write(SectionWriter& w) const {
  w.U32(agreement);
  for (const auto& scenario : slots) {
    for (const SlotDescriptor& d : scenario) {
      w.U64(static_cast<uint64_t>(d.save_time));
      w.U64(d.play_time_ms);
      w.U32(d.mission_name_id);
      w.U32(d.required_addon_mask);
      w.U32(d.format_version);
    }
  }
}

bool UserDataForHeader::Read(SectionReader& r) {
  agreement = r.U32();
  for (auto& scenario : slots) {
    for (SlotDescriptor& d : scenario) {
      d.save_time = static_cast<int64_t>(r.U64());
      d.play_time_ms = r.U64();
      d.mission_name_id = r.U32();
      d.required_addon_mask = r.U32();
      d.format_version = r.U32();
    }
  }
  return r.ok();
}

void UserDataForSystem::Reset() {
  edited = volume_changed = gamma_changed = false;
  changed_options = 0;
  option_a = 0;
  camera_sensitivity = 2;
  option_b = 0;
  gamma = 10;
  ResetActionKeys();
  ResetMenuKeys();
  ResetPhotoKeys();
  for (uint32_t& v : volumes) v = 10;
}

void UserDataForSystem::ResetActionKeys() { std::copy(&kDefaultActionKeys[0][0], &kDefaultActionKeys[0][0] + sizeof(action_keys) / 4, &action_keys[0][0]); }
void UserDataForSystem::ResetMenuKeys() { std::copy(&kDefaultMenuKeys[0][0], &kDefaultMenuKeys[0][0] + sizeof(menu_keys) / 4, &menu_keys[0][0]); }
void UserDataForSystem::ResetPhotoKeys() { std::copy(&kDefaultPhotoKeys[0][0], &kDefaultPhotoKeys[0][0] + sizeof(photo_keys) / 4, &photo_keys[0][0]); }

bool UserDataForSystem::AssignActionKey(uint32_t device, uint32_t slot, uint32_t code) {
  return AssignKey(action_keys, device, slot, code);
}
bool UserDataForSystem::AssignMenuKey(uint32_t device, uint32_t slot, uint32_t code) {
  return AssignKey(menu_keys, device, slot, code);
}
bool UserDataForSystem::AssignPhotoKey(uint32_t device, uint32_t slot, uint32_t code) {
  return AssignKey(photo_keys, device, slot, code);
}

void UserDataForSystem::SetCameraReverseMode(uint32_t mode) {
  const uint32_t bits = mode == 1 ? 1u : mode == 2 ? 2u : mode == 3 ? 3u : 0u;
  const uint32_t next = (option_a & ~3u) | bits;
  if (next != option_a) edited = true;
  option_a = next;
}

void UserDataForSystem::SetMinimapDisplayType(uint32_t type) {
  const uint32_t bits = type == 1 ? 1u : type == 2 ? 2u : 0u;
  const uint32_t changed = (option_b ^ bits) & 3u;
  if (changed == 0) return;
  option_b = (option_b & ~3u) | bits;
  changed_options |= changed;
  edited = true;
}

void UserDataForSystem::SetGammaLevel(uint32_t level) {
  if (level == gamma) return;
  gamma = level;
  gamma_changed = true;
  edited = true;
}

void UserDataForSystem::SetHdrEnable(bool on) {
  if (IsHdrEnabled() == on) return;
  changed_options |= kHdrOff;
  edited = true;
  option_b = on ? (option_b & ~kHdrOff) : (option_b | kHdrOff);
}

void UserDataForSystem::Write(SectionWriter& w) const {
  w.U32(option_a);
  w.U32(camera_sensitivity);
  w.Words(volumes, 4);
  w.U32(option_b);
  w.U32(gamma);
  w.Words(&action_keys[0][0], kKeyDeviceCount * kActionKeyCount);
  w.Words(&menu_keys[0][0], kKeyDeviceCount * kMenuKeyCount);
  w.Words(&photo_keys[0][0], kKeyDeviceCount * kPhotoKeyCount);
}

bool UserDataForSystem::Read(SectionReader& r) {
  option_a = r.U32();
  camera_sensitivity = r.U32();
  r.Words(volumes, 4);
  option_b = r.U32();
  gamma = r.U32();
  r.Words(&action_keys[0][0], kKeyDeviceCount * kActionKeyCount);
  r.Words(&menu_keys[0][0], kKeyDeviceCount * kMenuKeyCount);
  r.Words(&photo_keys[0][0], kKeyDeviceCount * kPhotoKeyCount);
  // Volumes are 0-10; anything else is not a saved value.
  for (const uint32_t v : volumes) {
    if (v > 10) return false;
  }
  return r.ok();
}

void UserDataForGeneralPurpose::SetTutorialInputRestriction(uint32_t allowed) {
  static constexpr uint8_t kBitOfKind[kTutorialInputKinds] = {0, 1, 14, 13, 3, 4, 2, 5, 6,
                                                               11, 12, 10, 8, 9, 7, 15, 16, 17};
  tutorial_input_restriction = 0;
  for (uint32_t k = 0; k < kTutorialInputKinds; ++k) {
    if ((allowed & (1u << k)) == 0) tutorial_input_restriction |= 1u << kBitOfKind[k];
  }
}

void UserDataForGeneralPurpose::Write(SectionWriter& w) const {
  w.U32(costume_id);
  w.U32(tutorial_input_restriction);
  for (const float f : retire_position) w.F32(f);
  w.F32(retire_direction);
  w.U32(retire_stage);
  w.U32(current_stage);
  w.U32(current_mission);
  w.U32(saved_mission);
  w.U32(mission_name_id);
  w.U64(play_time_ms);
}

bool UserDataForGeneralPurpose::Read(SectionReader& r) {
  costume_id = r.U32();
  tutorial_input_restriction = r.U32();
  for (float& f : retire_position) f = r.F32();
  retire_direction = r.F32();
  retire_stage = r.U32();
  current_stage = r.U32();
  current_mission = r.U32();
  saved_mission = r.U32();
  mission_name_id = r.U32();
  play_time_ms = r.U64();
  return r.ok();
}

void UserDataForItemInventory::Write(SectionWriter& w) const {
  const uint32_t n = std::min(count, kCapacity);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) w.U32(entries[i].item_id), w.U32(entries[i].count);
  w.U32(accessories_over_capacity);
  w.Words(equipped, 3);
  w.U32(money);
}

bool UserDataForItemInventory::Read(SectionReader& r) {
  count = r.Count(kCapacity, 8);
  for (uint32_t i = 0; i < count; ++i) entries[i].item_id = r.U32(), entries[i].count = r.U32();
  accessories_over_capacity = r.U32();
  r.Words(equipped, 3);
  // Sections written before the money word end here.
  money = r.at_end() ? 0 : r.U32();
  // An equipped slot names an entry of the list or none.
  for (const uint32_t e : equipped) {
    if (e != kNotEquipped && e >= count) return false;
  }
  return r.ok();
}

void UserDataForMission::Write(SectionWriter& w) const {
  w.F32(marker_x);
  w.F32(marker_y);
  w.U32(marker_area);
  const uint32_t n = std::min(cleared_count, kClearedCapacity);
  w.U32(n);
  w.Words(cleared, n);
  const uint32_t c = std::min(challenge_count, kChallengeCapacity);
  w.U32(c);
  for (uint32_t i = 0; i < c; ++i) {
    const ChallengeEntry& e = challenges[i];
    w.U32(e.mission_code), w.U32(e.kind), w.U32(e.latest.value), w.U32(e.latest.date);
    for (const ChallengeResult& b : e.best) w.U32(b.value), w.U32(b.date);
  }
  const uint32_t d = std::min(completed_count, kCompletedCapacity);
  w.U32(d);
  w.Words(completed, d);
}

bool UserDataForMission::Read(SectionReader& r) {
  marker_x = r.F32();
  marker_y = r.F32();
  marker_area = r.U32();
  cleared_count = r.Count(kClearedCapacity, 4);
  r.Words(cleared, cleared_count);
  challenge_count = r.Count(kChallengeCapacity, 56);
  for (uint32_t i = 0; i < challenge_count; ++i) {
    ChallengeEntry& e = challenges[i];
    e.mission_code = r.U32(), e.kind = r.U32(), e.latest.value = r.U32(), e.latest.date = r.U32();
    for (ChallengeResult& b : e.best) b.value = r.U32(), b.date = r.U32();
  }
  completed_count = 0;
  if (r.ok() && !r.at_end()) {
    completed_count = r.Count(kCompletedCapacity, 4);
    r.Words(completed, completed_count);
  }
  // The cleared and completed lists are searched by halving: they must be sorted.
  return r.ok() && std::is_sorted(cleared, cleared + cleared_count) &&
         std::is_sorted(completed, completed + completed_count);
}

void UserDataForMusicPlayer::Write(SectionWriter& w) const {
  w.U32(mode);
  w.U32(current_cue);
  const uint32_t n = std::min(playlist_count, kPlaylistCapacity);
  w.U32(n);
  w.Words(playlist, n);
}

bool UserDataForMusicPlayer::Read(SectionReader& r) {
  mode = r.U32();
  current_cue = r.U32();
  playlist_count = r.Count(kPlaylistCapacity, 4);
  r.Words(playlist, playlist_count);
  return r.ok();
}

void UserDataForCharacterAbility::Write(SectionWriter& w) const {
  w.U32(ability_points);
  const uint32_t n = std::min(learned_count, kLearnedCapacity);
  w.U32(n);
  w.Words(learned, n);
}

bool UserDataForCharacterAbility::Read(SectionReader& r) {
  ability_points = r.U32();
  learned_count = r.Count(kLearnedCapacity, 4);
  r.Words(learned, learned_count);
  return r.ok() && std::is_sorted(learned, learned + learned_count);
}

void UserDataForPartyEvent::Write(SectionWriter& w) const {
  w.U32(exploration_state);
  w.U32(exploration_flags);
  w.U64(static_cast<uint64_t>(exploration_stamp));
  w.U32(member);
  w.U32(recipe);
}

bool UserDataForPartyEvent::Read(SectionReader& r) {
  exploration_state = r.U32();
  exploration_flags = r.U32();
  exploration_stamp = static_cast<int64_t>(r.U64());
  member = r.U32();
  recipe = r.U32();
  return r.ok();
}

void UserDataForPlayLog::Write(SectionWriter& w) const {
  w.Words(values, kValueCount);
  const uint32_t first = std::min(first_id_count, kIdListCapacity);
  const uint32_t second = std::min(second_id_count, kIdListCapacity);
  w.U32(first);
  w.Words(first_ids, first);
  w.U32(second);
  w.Words(second_ids, second);
}

bool UserDataForPlayLog::Read(SectionReader& r) {
  r.Words(values, kValueCount);
  first_id_count = second_id_count = 0;
  if (r.ok() && !r.at_end()) {
    first_id_count = r.Count(kIdListCapacity, 4);
    r.Words(first_ids, first_id_count);
    second_id_count = r.Count(kIdListCapacity, 4);
    r.Words(second_ids, second_id_count);
  }
  return r.ok();
}

void UserDataForGameRecord::Write(SectionWriter& w) const {
  w.U32(static_cast<uint32_t>(flags.size()));
  w.Words(flags.data(), static_cast<uint32_t>(flags.size()));
  const uint32_t n = std::min(record_count, kRecordCapacity);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) w.U32(records[i].kind), w.U32(records[i].id), w.U32(records[i].count);
}

bool UserDataForGameRecord::Read(SectionReader& r) {
  // The count is bounded by the bytes left in the section, so it never asks for more
  // memory than the block holds.
  flags.resize(r.Count(kSlotBlockCapacity / 4, 4));
  r.Words(flags.data(), static_cast<uint32_t>(flags.size()));
  record_count = r.Count(kRecordCapacity, 12);
  for (uint32_t i = 0; i < record_count; ++i) {
    records[i].kind = r.U32(), records[i].id = r.U32(), records[i].count = r.U32();
  }
  return r.ok();
}

void SlotUserData::Reset() {
  general.Reset();
  inventory.Reset();
  mission.Reset();
  music.Reset();
  ability.Reset();
  party.Reset();
  play_log.Reset();
  records.Reset();
}

uint32_t WriteSystemUserData(const SystemUserData& data, uint8_t* buffer, uint32_t capacity) {
  SectionWriter w(buffer, capacity);
  WriteSection(w, data.header);
  WriteSection(w, data.system);
  return w.ok() ? w.size() : 0;
}

uint32_t WriteSlotUserData(const SlotUserData& data, uint8_t* buffer, uint32_t capacity) {
  SectionWriter w(buffer, capacity);
  WriteSection(w, data.general);
  WriteSection(w, data.inventory);
  WriteSection(w, data.mission);
  WriteSection(w, data.music);
  WriteSection(w, data.ability);
  WriteSection(w, data.party);
  WriteSection(w, data.play_log);
  WriteSection(w, data.records);
  return w.ok() ? w.size() : 0;
}

SectionReadResult ReadSystemUserData(SystemUserData& data, const uint8_t* bytes, uint64_t size) {
  bool damaged = false;
  const bool whole = ForEachSection(bytes, size, [&](const SectionHead& h) {
    Match(h, data.header, damaged);
    Match(h, data.system, damaged);
  });
  return whole && !damaged ? SectionReadResult::kOk : SectionReadResult::kDamaged;
}

SectionReadResult ReadSlotUserData(SlotUserData& data, const uint8_t* bytes, uint64_t size) {
  bool damaged = false;
  const bool whole = ForEachSection(bytes, size, [&](const SectionHead& h) {
    Match(h, data.general, damaged);
    Match(h, data.inventory, damaged);
    Match(h, data.mission, damaged);
    Match(h, data.music, damaged);
    Match(h, data.ability, damaged);
    Match(h, data.party, damaged);
    Match(h, data.play_log, damaged);
    Match(h, data.records, damaged);
  });
  return whole && !damaged ? SectionReadResult::kOk : SectionReadResult::kDamaged;
}

}  // namespace app::system
