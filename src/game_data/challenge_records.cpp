// Challenge results of the Mission section: best-five lists per mission and their
// packed form for the user interface.
#include "game_data/challenge_records.h"

#include <algorithm>
#include <cstring>

#include "game_data/user_data_sections.h"

namespace app::system {

uint32_t ChallengeValueFormat(uint32_t kind) {
  switch (kind) {
    case kChallengeKindTime: return 3;
    case kChallengeKindCountA:
    case kChallengeKindCountB: return 1;
    case kChallengeKindScore: return 2;
    default: return 0;
  }
}

uint32_t ChallengeRecordClass(uint32_t kind) {
  switch (kind) {
    case kChallengeKindTime: return 3;
    case kChallengeKindScore: return 2;
    case kChallengeKindCountA:
    case kChallengeKindCountB: return 1;
    default: return 0;
  }
}

bool ChallengeAtLeastAsGood(uint32_t kind, uint32_t a, uint32_t b) { return kind == kChallengeKindTime ? a <= b : a >= b; }

uint32_t ChallengeDateWord(int32_t year, int32_t month, int32_t day) {
  const auto clamp = [](int32_t v, int32_t hi) { return static_cast<uint32_t>(std::clamp(v, 0, hi)); };
  return clamp(year, 4095) << 20 | clamp(month, 15) << 16 | clamp(day, 255) << 8;
}

namespace {

PackedChallengeRecord Pack(uint32_t kind, const ChallengeResult& r) {
  const uint32_t year = std::min<uint32_t>(r.date >> 20, 2999);
  const uint32_t month = std::min<uint32_t>((r.date >> 16) & 0xF, 12);
  const uint32_t day = std::min<uint32_t>((r.date >> 8) & 0xFF, 31);
  return {r.value, ChallengeRecordClass(kind) | year << 4 | month << 16 | day << 20};
}

}  // namespace

const ChallengeEntry* UserDataForMission::FindChallenge(uint32_t mission_code) const {
  const uint32_t n = std::min(challenge_count, kChallengeCapacity);
  for (uint32_t i = 0; i < n; ++i)
    if (challenges[i].mission_code == mission_code) return &challenges[i];
  return nullptr;
}

uint32_t UserDataForMission::GetChallengeRecords(uint32_t mission_code, PackedChallengeRecord* buffer,
                                                 uint32_t n) const {
  if (buffer == nullptr) return 0;
  std::memset(buffer, 0, sizeof(PackedChallengeRecord) * n);
  const ChallengeEntry* entry = FindChallenge(mission_code);
  if (entry == nullptr) return 0;
  uint32_t filled = 0;
  for (const ChallengeResult& r : entry->best) {
    if (filled == n) break;
    if (r.date != 0) buffer[filled++] = Pack(entry->kind, r);
  }
  return filled;
}

bool UserDataForMission::GetLatestChallengeRecord(uint32_t mission_code, PackedChallengeRecord* out) const {
  const ChallengeEntry* entry = FindChallenge(mission_code);
  if (entry == nullptr || out == nullptr) return false;
  *out = Pack(entry->kind, entry->latest);
  return true;
}

}  // namespace app::system
