#pragma once
// Builds cut-scene data: cut archives (header with the placed models, the command stream
// in its two nested archives, an optional ".csbt" subtitle entry, further entries by id),
// effect archives of a cut scene (entries by key), ".csbt" subtitle data and the subtitle
// archives of movies (several ".csbt" entries played in turn), from values or from text.
//
// Cut text (mkdisc ".cut"), one item per line ('#' starts a comment):
//   cut <cut number>                         the number the ".csbt" entry is named by
//   length <frames>                          the header's length (frames of 1/60 s)
//   model <model id> <instance count>
//   command <kind> <time ratio> [<value>]... payload values in order: a number with a '.'
//                                            is an f32, "b:<n>" a byte, anything else a u32
//   subtitle_length <frames>                 the cut's subtitle data (with the lines below)
//   subtitle <time ratio> <message id> <visible>
//   packed                                   the command and subtitle streams gzip-packed
// Movie subtitle text (mkdisc ".subtitles"): "entry <length frames>" starts each ".csbt"
// entry, "subtitle" lines as above fill it.
// Numbers are decimal, 0x-hexadecimal or negative decimal.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formats {

struct CutCommandValues {
  uint32_t kind = 0;
  float time = 0.0f;
  std::vector<uint8_t> payload;
};

// Little-endian payload fields at the end of `payload`.
void AppendPayloadWord(std::vector<uint8_t>* payload, uint32_t value);
void AppendPayloadFloat(std::vector<uint8_t>* payload, float value);

struct SubtitleValues {
  float time = 0.0f;
  uint32_t message_id = 0;
  uint8_t visible = 1;
  uint32_t kind = 0x3C6DC39Au;
};

// 8 leading bytes, the records, then the terminator unless `terminate` is false.
std::vector<uint8_t> BuildCutStreamImage(const std::vector<CutCommandValues>& records, bool terminate = true);
// A ".csbt" image: the header (length at +8) and the nested stream archives.
std::vector<uint8_t> BuildSubtitleData(float length_frames, const std::vector<SubtitleValues>& subtitles,
                                       bool packed = false);

struct CutArchiveValues {
  uint32_t cut_number = 0;
  float length_frames = 0.0f;
  std::vector<std::pair<uint32_t, uint32_t>> models;  // model id, instance count
  std::vector<CutCommandValues> commands;
  bool packed = false;
  bool has_subtitles = false;
  float subtitle_length_frames = 0.0f;
  std::vector<SubtitleValues> subtitles;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extra;  // entries by id
};

std::vector<uint8_t> BuildCutArchive(const CutArchiveValues& cut);
// Entries by key: 0xF88EC384 is the cut scene's effect data, others nested effect archives.
std::vector<uint8_t> BuildCutSceneEffectArchive(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& entries);
// A movie's subtitle archive: its ".csbt" images in play order.
std::vector<uint8_t> BuildMovieSubtitleArchive(const std::vector<std::vector<uint8_t>>& entries);

// From text; false with `error` naming the line when it cannot be read.
bool ParseCutText(std::string_view text, std::vector<uint8_t>* out, std::string* error);
bool ParseMovieSubtitleText(std::string_view text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
