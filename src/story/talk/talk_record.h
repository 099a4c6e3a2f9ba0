#pragma once
// Talk files: an archive whose entry 0 is the header (its first word names the sound bank,
// 0 = none) and whose entry 1 is an array of 76-byte records of 19 little-endian words.
// A record with message id 0 is a command record, executed at once; any other shows a
// message. Readers go through these accessors, which check every index.
#include <cstdint>
#include <cstring>

namespace app::game::action {

inline constexpr uint32_t kTalkRecordSize = 76;
inline constexpr uint32_t kTalkRecordWords = 19;
inline constexpr uint32_t kTalkConditionSize = 16;
inline constexpr uint32_t kMaxTalkChoices = 4;

enum TalkRecordWord : uint32_t {
  kWordLabel = 0,
  kWordSpeaker = 1,
  kWordMessage = 2,
  kWordSound = 3,
  kWordCommand = 4,
  kWordP0 = 5,
  kWordP1 = 6,
  kWordChoiceMessage = 7,  // choice i: message 7 + 2i, label 8 + 2i
  kWordChoiceLabel = 8,
};

// A view of a record array inside a file image; `count` whole records.
struct TalkRecords {
  const uint8_t* data = nullptr;
  uint32_t count = 0;

  uint32_t Word(uint32_t record, uint32_t word) const {
    if (data == nullptr || record >= count || word >= kTalkRecordWords) return 0;
    uint32_t value;
    std::memcpy(&value, data + uint64_t{record} * kTalkRecordSize + word * 4u, 4);
    return value;
  }
  bool IsCommand(uint32_t record) const { return Word(record, kWordMessage) == 0; }
  // Non-zero choice message ids among words 7, 9, 11, 13 before the first zero.
  uint32_t ChoiceCount(uint32_t record) const {
    uint32_t n = 0;
    while (n < kMaxTalkChoices && Word(record, kWordChoiceMessage + 2 * n) != 0) ++n;
    return n;
  }
};

// One 16-byte entry of the talk conditions archive (and of a mob talk).
struct TalkCondition {
  uint32_t talk_id;
  uint32_t required_flag;   // 0 = none
  uint32_t forbidden_flag;  // 0 = none
  uint8_t kind;             // 1 conversation offer, 0 ambient-talk offer
  uint8_t repeatable;
  uint8_t unused[2];
};
static_assert(sizeof(TalkCondition) == kTalkConditionSize);

inline constexpr uint32_t kTalkMobTalkId = 0xFFFFFFFFu;

// The motion and expression tables of commands 33 and 34: 0 when p1 has no row.
uint32_t TalkMotionValue(uint32_t key);
uint32_t TalkExpressionValue(uint32_t key);
// Window style 0-18 of a styled-window message.
uint32_t TalkWindowStyle(uint32_t style_key, uint32_t speaker_id);

}  // namespace app::game::action
