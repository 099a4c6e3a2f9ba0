#pragma once
// Builds talk files (an archive: entry 0 the header with the sound bank id, entry 1 the
// 76-byte records) and the talk conditions archive (one entry per character key, each an
// array of 16-byte conditions), from values or from text.
//
// Talk text, one item per line ('#' starts a comment):
//   bank <sound bank id>
//   record <label> <speaker> <message> <sound> <command> <p0> <p1> [<choice message> <choice label>]...
// Conditions text:
//   key <key>
//   talk <talk id> <required flag> <forbidden flag> <kind> <repeatable>
// Numbers are decimal, 0x-hexadecimal or negative decimal (stored as 32-bit words).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct TalkRecordValues {
  std::array<uint32_t, 19> words{};
};

struct TalkConditionValues {
  uint32_t talk_id = 0;
  uint32_t required_flag = 0;
  uint32_t forbidden_flag = 0;
  uint8_t kind = 0;
  uint8_t repeatable = 0;
};

// A record from its leading words; choices are (message, label) pairs, at most four.
TalkRecordValues MakeTalkRecord(uint32_t label, uint32_t speaker, uint32_t message, uint32_t sound, uint32_t command,
                                uint32_t p0, uint32_t p1, std::vector<std::pair<uint32_t, uint32_t>> choices = {});

std::vector<uint8_t> BuildTalkFile(uint32_t sound_bank_id, const std::vector<TalkRecordValues>& records);
std::vector<uint8_t> BuildTalkConditions(const std::map<uint32_t, std::vector<TalkConditionValues>>& entries);

// From text; false with `error` naming the line when it cannot be read.
bool ParseTalkText(std::string_view text, std::vector<uint8_t>* out, std::string* error);
bool ParseTalkConditionsText(std::string_view text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
