#include "formats/cut_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "formats/gzip_writer.h"
#include "formats/qarc_writer.h"
#include "formats/manifest_text.h"
#include "runtime/name_hash.h"

namespace formats {
namespace {

constexpr uint32_t kCutHeaderId = 0xCBFB62CCu;
constexpr uint32_t kCommandArchiveId = 0x2FA91C32u;
constexpr uint32_t kStreamArchiveId = 0x861A9832u;
constexpr uint32_t kSubtitleHeaderKey = 0xF1ED22E9u;
constexpr uint32_t kSubtitleStreamKey = 0xA739C986u;

void PutWord(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t FloatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// The two nested archives around a stream image: the outer one holds entry 0x861A9832,
// an archive whose entry 0 is the stream (gzip-packed with `packed`).
std::vector<uint8_t> StreamArchives(const std::vector<uint8_t>& stream, bool packed) {
  QarcWriter inner;
  inner.Add(0, 0, stream);
  std::vector<uint8_t> inner_image = inner.Build();
  if (packed) inner_image = WriteGzip(inner_image);
  QarcWriter outer;
  outer.Add(kStreamArchiveId, 0, inner_image);
  return outer.Build();
}

std::vector<CutCommandValues> SubtitleRecords(const std::vector<SubtitleValues>& subtitles) {
  std::vector<CutCommandValues> records;
  for (const SubtitleValues& s : subtitles) {
    CutCommandValues r{s.kind, s.time, {}};
    AppendPayloadWord(&r.payload, s.message_id);
    r.payload.push_back(s.visible);
    records.push_back(std::move(r));
  }
  return records;
}

bool ParseFloat(const std::string& token, float* value) {
  if (token.empty()) return false;
  char* end = nullptr;
  *value = std::strtof(token.c_str(), &end);
  return *end == 0;
}

// A payload value: "b:<n>" a byte, a number with '.' an f32, else a u32.
bool ParseValue(const std::string& token, std::vector<uint8_t>* payload) {
  uint32_t word = 0;
  if (token.rfind("b:", 0) == 0) {
    if (!ManifestWord(token.substr(2), &word) || word > 0xFF) return false;
    payload->push_back(static_cast<uint8_t>(word));
    return true;
  }
  if (token.find('.') != std::string::npos) {
    float f;
    if (!ParseFloat(token, &f)) return false;
    AppendPayloadFloat(payload, f);
    return true;
  }
  if (!ManifestWord(token, &word)) return false;
  AppendPayloadWord(payload, word);
  return true;
}

template <typename Take>
bool ForEachLine(std::string_view text, std::string* error, Take take) {
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;) tokens.push_back(w);
    if (tokens.empty()) continue;
    if (!take(tokens)) {
      *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  return true;
}

bool ParseSubtitleLine(const std::vector<std::string>& t, std::vector<SubtitleValues>* out) {
  SubtitleValues s;
  uint32_t visible = 0;
  if (t.size() != 4 || !ParseFloat(t[1], &s.time) || !ManifestWord(t[2], &s.message_id) ||
      !ManifestWord(t[3], &visible) || visible > 1)
    return false;
  s.visible = static_cast<uint8_t>(visible);
  out->push_back(s);
  return true;
}

}  // namespace

void AppendPayloadWord(std::vector<uint8_t>* payload, uint32_t value) { PutWord(payload, value); }
void AppendPayloadFloat(std::vector<uint8_t>* payload, float value) { PutWord(payload, FloatWord(value)); }

std::vector<uint8_t> BuildCutStreamImage(const std::vector<CutCommandValues>& records, bool terminate) {
  std::vector<uint8_t> out(8, 0);
  for (const CutCommandValues& r : records) {
    PutWord(&out, r.kind);
    PutWord(&out, 0);
    PutWord(&out, FloatWord(r.time));
    PutWord(&out, static_cast<uint32_t>(r.payload.size() & 0xFFFF));
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  if (terminate) {
    PutWord(&out, 0);
    PutWord(&out, 0);
    PutWord(&out, FloatWord(-1.0f));
    PutWord(&out, 0);
  }
  return out;
}

std::vector<uint8_t> BuildSubtitleData(float length_frames, const std::vector<SubtitleValues>& subtitles, bool packed) {
  std::vector<uint8_t> header;
  PutWord(&header, 0);
  PutWord(&header, 0);
  PutWord(&header, FloatWord(length_frames));
  PutWord(&header, 0);
  QarcWriter data;
  data.Add(0, kSubtitleHeaderKey, header);
  data.Add(0, kSubtitleStreamKey, StreamArchives(BuildCutStreamImage(SubtitleRecords(subtitles)), packed));
  return data.Build();
}

std::vector<uint8_t> BuildCutArchive(const CutArchiveValues& cut) {
  std::vector<uint8_t> header;
  PutWord(&header, 0);
  PutWord(&header, 0);
  PutWord(&header, FloatWord(cut.length_frames));
  PutWord(&header, static_cast<uint32_t>(cut.models.size()));
  for (const auto& [id, count] : cut.models) {
    PutWord(&header, id);
    PutWord(&header, count);
  }
  QarcWriter archive;
  archive.Add(kCutHeaderId, 0, header);
  QarcWriter commands;
  commands.Add(kStreamArchiveId, 0, [&] {
    QarcWriter inner;
    inner.Add(0, 0, BuildCutStreamImage(cut.commands));
    std::vector<uint8_t> image = inner.Build();
    return cut.packed ? WriteGzip(image) : image;
  }());
  archive.Add(kCommandArchiveId, 0, commands.Build());
  if (cut.has_subtitles)
    archive.Add(qor::util::NameHashContinue(".csbt", cut.cut_number), 0,
                BuildSubtitleData(cut.subtitle_length_frames, cut.subtitles, cut.packed));
  for (const auto& [id, bytes] : cut.extra) archive.Add(id, 0, bytes);
  return archive.Build();
}

std::vector<uint8_t> BuildCutSceneEffectArchive(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& entries) {
  QarcWriter archive;
  for (const auto& [key, bytes] : entries) archive.Add(key, key, bytes);
  return archive.Build();
}

std::vector<uint8_t> BuildMovieSubtitleArchive(const std::vector<std::vector<uint8_t>>& entries) {
  QarcWriter archive;
  for (size_t i = 0; i < entries.size(); ++i) archive.Add(static_cast<uint32_t>(i), 0, entries[i]);
  return archive.Build();
}

bool ParseCutText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  CutArchiveValues cut;
  const bool ok = ForEachLine(text, error, [&](const std::vector<std::string>& t) {
    const std::string& word = t[0];
    if (word == "cut") return t.size() == 2 && ManifestWord(t[1], &cut.cut_number);
    if (word == "length") return t.size() == 2 && ParseFloat(t[1], &cut.length_frames);
    if (word == "packed") return t.size() == 1 && (cut.packed = true);
    if (word == "model") {
      uint32_t id = 0, count = 0;
      if (t.size() != 3 || !ManifestWord(t[1], &id) || !ManifestWord(t[2], &count)) return false;
      cut.models.push_back({id, count});
      return true;
    }
    if (word == "command") {
      CutCommandValues r;
      if (t.size() < 3 || !ManifestWord(t[1], &r.kind) || !ParseFloat(t[2], &r.time)) return false;
      for (size_t i = 3; i < t.size(); ++i)
        if (!ParseValue(t[i], &r.payload)) return false;
      if (r.payload.size() > 0xFFFF) return false;
      cut.commands.push_back(std::move(r));
      return true;
    }
    if (word == "subtitle_length") {
      cut.has_subtitles = true;
      return t.size() == 2 && ParseFloat(t[1], &cut.subtitle_length_frames);
    }
    if (word == "subtitle") {
      cut.has_subtitles = true;
      return ParseSubtitleLine(t, &cut.subtitles);
    }
    return false;
  });
  if (!ok) return false;
  *out = BuildCutArchive(cut);
  return true;
}

bool ParseMovieSubtitleText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  std::vector<std::pair<float, std::vector<SubtitleValues>>> entries;
  const bool ok = ForEachLine(text, error, [&](const std::vector<std::string>& t) {
    if (t[0] == "entry") {
      float length = 0.0f;
      if (t.size() != 2 || !ParseFloat(t[1], &length)) return false;
      entries.push_back({length, {}});
      return true;
    }
    if (t[0] == "subtitle") return !entries.empty() && ParseSubtitleLine(t, &entries.back().second);
    return false;
  });
  if (!ok) return false;
  std::vector<std::vector<uint8_t>> images;
  for (const auto& [length, subtitles] : entries) images.push_back(BuildSubtitleData(length, subtitles));
  *out = BuildMovieSubtitleArchive(images);
  return true;
}

}  // namespace formats
