#pragma once
// Builds a scenario's mission records (868 little-endian bytes each) from values or from
// text.
//
// Layout: u32 code, save mission id (also the name text id), done title text id,
// challenge id, five reward ids, start, done and end flags, four prerequisite flags,
// karma category and required value, sort key, script id; u32 treasure-map id at 80 and
// its flag at 84; sixteen 48-byte purposes at 88 (u32 purpose id, list text id, text id,
// 0, time limit, severe and mild warning times, 0, counter label id, music cue, target
// id; u8 target kind, markers hidden, mode, show elapsed time); u16 purpose count at 856
// and evaluation count at 858; u8 type at 860, difficulty 861, completion 862, may
// progress while restricted 863, add-on 864.
//
// Text, one item per line ('#' starts a comment); each "mission" line starts a record
// and the other lines fill the last one:
//   mission <code>
//   save <id> | title <id> | challenge <id> | sort <key> | script <id>
//   rewards <id> [<id>]...          (at most five)
//   flags <start> <done> <end>
//   prerequisites <flag> [<flag>]... (at most four)
//   karma <category> <value>
//   treasure <map id> <flag>
//   type <t> | difficulty <d> | evaluations <n> | completion <0|1> | restricted <0|1> | addon <n>
//   purpose <id> <list text> <text> <limit> <severe> <mild> <label> <music> <target> <kind> <hidden> <mode> <elapsed>
//   purposes <n>                    (stores n as the count, otherwise the number of purpose lines)
// Numbers are decimal, 0x-hexadecimal or "hash:<name>" (the NameHash of the name).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr uint32_t kMissionRecordSize = 868;

struct MissionPurposeValues {
  uint32_t purpose_id = 0, list_text_id = 0, text_id = 0;
  uint32_t time_limit = 0, severe_time = 0, mild_time = 0;
  uint32_t counter_label_id = 0, music_cue = 0, target_id = 0;
  uint8_t target_kind = 0, markers_hidden = 0, mode = 0, show_elapsed = 0;
};

struct MissionRecordValues {
  uint32_t code = 0, save_mission_id = 0, title_text_id = 0, challenge_id = 0;
  std::array<uint32_t, 5> rewards{};
  uint32_t start_flag = 0, done_flag = 0, end_flag = 0;
  std::array<uint32_t, 4> prerequisites{};
  uint32_t karma_category = 0, required_karma = 0, sort_key = 0, script_id = 0;
  uint32_t treasure_map = 0, treasure_flag = 0;
  std::vector<MissionPurposeValues> purposes;  // at most 16 are stored
  std::optional<uint16_t> purpose_count;       // stored instead of the number of purposes
  uint16_t evaluation_count = 0;
  uint8_t type = 0, difficulty = 0, completion = 0, may_progress_restricted = 0, addon = 0;
};

std::vector<uint8_t> BuildMissionRecord(const MissionRecordValues& values);

// From text; false with `error` naming the line when it cannot be read.
bool ParseMissionRecordsText(std::string_view text, std::vector<std::vector<uint8_t>>* out, std::string* error);

// The database's mission table "mission_param" from text: "scenario <id>" lines (non-zero,
// each once) start a scenario's group, whose mission lines follow as above. The image is a
// key-sorted qARC with one entry per scenario, keyed by its id, each a key-sorted qARC of
// the scenario's records keyed by their codes. False with `error` naming the line.
bool CompileMissionTable(std::string_view text, std::vector<uint8_t>* out, std::string* error);

// A scenario's mission climax file "mission/<mission id>/climax.bin" (our own layout): u32
// entry count, then per entry u32 kind, id and count. From text, one "entry <kind> <id>
// <count>" line each ('#' starts a comment); false with `error` naming the line.
bool CompileClimaxText(std::string_view text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
