#pragma once
// Challenge evaluation kinds and how their scores compare.
#include <cstdint>

namespace app::system {

inline constexpr uint32_t kChallengeKindTime = 0xE9677F53u;  // smaller is better
inline constexpr uint32_t kChallengeKindCountA = 0x1FEC596Eu;
inline constexpr uint32_t kChallengeKindCountB = 0x20DD52EFu;
inline constexpr uint32_t kChallengeKindScore = 0x2A0BC4BCu;

// The value format of a kind: 3 time, 1 the two counts, 2 score, 0 others.
uint32_t ChallengeValueFormat(uint32_t kind);
// The class packed into records: 3 time, 2 score, 1 the two counts, 0 others.
uint32_t ChallengeRecordClass(uint32_t kind);
// Whether `a` is at least as good as `b` for the kind.
bool ChallengeAtLeastAsGood(uint32_t kind, uint32_t a, uint32_t b);
// The stored date word of a calendar day: year bits 20 and up, month 16-19, day 8-15.
uint32_t ChallengeDateWord(int32_t year, int32_t month, int32_t day);

}  // namespace app::system
