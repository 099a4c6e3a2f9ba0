// Seed inputs of the talk fuzz target: a talk file (first byte odd) and a conditions
// archive (first byte even) from the writer, good and cut short.
#include <vector>

#include "formats/cut_writer.h"
#include "formats/talk_writer.h"
#include "support/seed_writer.h"

namespace {
std::vector<uint8_t> Tagged(uint8_t tag, std::vector<uint8_t> image) {
  image.insert(image.begin(), tag);
  return image;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const std::vector<formats::TalkRecordValues> records = {
      formats::MakeTalkRecord(0, 1, 0x10, 0, 0, 0, 0, {{0x21, 0x51}, {0x22, 0x52}}),
      formats::MakeTalkRecord(0x51, 0, 0, 0, 0, 2, 0)};
  std::vector<uint8_t> talk = formats::BuildTalkFile(0x1234, records);
  out.Add("talk_file_fuzz", "talk", Tagged(1, talk));
  talk.resize(talk.size() - 30);
  out.Add("talk_file_fuzz", "talk_cut", Tagged(1, talk));
  std::vector<uint8_t> conditions = formats::BuildTalkConditions({{0x50, {{0x900, 0, 0, 1, 1}, {0x901, 3, 4, 0, 0}}},
                                                                  {1, {{0x902, 0, 0, 1, 0}}}});
  out.Add("talk_file_fuzz", "conditions", Tagged(0, conditions));
  conditions.resize(conditions.size() - 8);
  out.Add("talk_file_fuzz", "conditions_cut", Tagged(0, conditions));

  // Cut data: a cut archive (tag 0) plain and packed, a command stream (1), subtitles (2).
  formats::CutArchiveValues values{.cut_number = 7, .length_frames = 60.0f, .models = {{0x10, 2}}};
  formats::CutCommandValues eye{0x13176AC1u, 0.25f, {}};
  for (int i = 0; i < 5; ++i) formats::AppendPayloadFloat(&eye.payload, 1.0f);
  values.commands = {eye, {0x12345678u, 0.5f, {}}};
  values.has_subtitles = true;
  values.subtitle_length_frames = 60.0f;
  values.subtitles = {{0.1f, 5, 1}, {0.8f, 0, 0}};
  out.Add("cut_data_fuzz", "cut", Tagged(0, formats::BuildCutArchive(values)));
  values.packed = true;
  out.Add("cut_data_fuzz", "cut_packed", Tagged(0, formats::BuildCutArchive(values)));
  out.Add("cut_data_fuzz", "stream", Tagged(1, formats::BuildCutStreamImage(values.commands)));
  out.Add("cut_data_fuzz", "stream_open", Tagged(1, formats::BuildCutStreamImage(values.commands, false)));
  out.Add("cut_data_fuzz", "subtitles", Tagged(2, formats::BuildSubtitleData(30.0f, values.subtitles)));
  return out.Result();
}
