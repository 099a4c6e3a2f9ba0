// Seed inputs of the talk fuzz target: a talk file (first byte odd) and a conditions
// archive (first byte even) from the writer, good and cut short.
#include <initializer_list>
#include <utility>
#include <vector>

#include "formats/cut_writer.h"
#include "formats/talk_writer.h"
#include "runtime/name_hash.h"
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

  // Cut commands: one record of every kind, as a bare stream (tag 0, tag 2 with a talk) and
  // in a cut archive with the actor's motion set and a camera motion (tag 1).
  const uint32_t actor = 0xA0C7000Au;
  const auto record = [](uint32_t kind, float time, std::vector<uint8_t> payload) {
    return formats::CutCommandValues{kind, time, std::move(payload)};
  };
  const auto words = [](std::initializer_list<uint32_t> list, size_t bytes) {
    std::vector<uint8_t> payload;
    for (uint32_t w : list) formats::AppendPayloadWord(&payload, w);
    payload.resize(bytes, 1);
    return payload;
  };
  const std::vector<formats::CutCommandValues> commands = {
      record(0x61B8613Fu, 0.0f, words({0x51}, 6)),
      record(0x13176AC1u, 0.0f, eye.payload),
      record(0x30390E72u, 0.1f, words({0, 0x40000000u}, 8)),
      record(0xED8A4FECu, 0.1f, words({0, 0, 0, 0x41000000u}, 16)),
      record(0xF7D5ACEAu, 0.2f, words({0x41000000u}, 4)),
      record(0x283CD271u, 0.2f, words({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, actor, 0}, 51)),
      record(0x3DB66AC8u, 0.3f, words({2, 7, 0x3F000000u, 100, 0, 0, 0, actor, 0}, 37)),
      record(0x48993BDEu, 0.3f, words({3, 7, 0x3F000000u, 100, 0, 0, 0, 0, 0}, 38)),
      record(0x7B210B93u, 0.4f, words({4, 7, 0x3F000000u, 100, 0, 0, 0, actor, 0}, 37)),
      record(0x2BCB0F39u, 0.4f, words({0x30, 0, 500}, 12)),
      record(0x5249F2DDu, 0.5f, words({0x3F000000u, 100}, 8)),
      record(0xCC14C735u, 0.5f, words({0, 1000}, 8)),
      record(0x6DE64B11u, 0.6f, words({}, 1)),
      record(0xC79F7ED2u, 0.6f, words({actor, 9, 0}, 13)),
      record(0xDC067B5Bu, 0.7f, words({actor, 9, 0}, 12)),
      record(0xC79F7ED2u, 0.8f, words({actor, 10, 0}, 13)),
  };
  out.Add("cut_commands_fuzz", "stream", Tagged(0, formats::BuildCutStreamImage(commands)));
  out.Add("cut_commands_fuzz", "stream_talk", Tagged(2, formats::BuildCutStreamImage(commands)));
  formats::CutArchiveValues with_motions{.cut_number = 1, .length_frames = 60.0f};
  with_motions.commands = commands;
  with_motions.extra = {{qor::util::NameHashContinue(".eanm", actor), words({0x4D4E4165u, 1, 2}, 32)},
                        {qor::util::NameHashContinue(".qmot", actor), words({1, 2, 3}, 32)},
                        {qor::util::NameHashContinue(".qcam", 0x51), words({1, 2, 3}, 32)}};
  out.Add("cut_commands_fuzz", "cut", Tagged(1, formats::BuildCutArchive(with_motions)));
  return out.Result();
}
