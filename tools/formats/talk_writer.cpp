#include "formats/talk_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "formats/qarc_writer.h"
#include "formats/manifest_text.h"

namespace formats {
namespace {

void PutWord(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Splits each non-comment line into a keyword and numbers; calls `take` per line.
template <typename Take>
bool ForEachLine(std::string_view text, std::string* error, Take take) {
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::vector<uint32_t> values;
    std::string token;
    bool ok = true;
    while (words >> token) {
      uint32_t v = 0;
      ok = ok && ManifestWord(token, &v);
      values.push_back(v);
    }
    if (!ok || !take(keyword, values)) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  return true;
}

}  // namespace

TalkRecordValues MakeTalkRecord(uint32_t label, uint32_t speaker, uint32_t message, uint32_t sound, uint32_t command,
                                uint32_t p0, uint32_t p1, std::vector<std::pair<uint32_t, uint32_t>> choices) {
  TalkRecordValues r;
  r.words = {label, speaker, message, sound, command, p0, p1};
  for (size_t i = 0; i < choices.size() && i < 4; ++i) {
    r.words[7 + 2 * i] = choices[i].first;
    r.words[8 + 2 * i] = choices[i].second;
  }
  return r;
}

std::vector<uint8_t> BuildTalkFile(uint32_t sound_bank_id, const std::vector<TalkRecordValues>& records) {
  std::vector<uint8_t> header;
  PutWord(&header, sound_bank_id);
  std::vector<uint8_t> body;
  for (const TalkRecordValues& r : records)
    for (uint32_t w : r.words) PutWord(&body, w);
  QarcWriter archive;
  archive.Add(0, 0, header, "header");
  archive.Add(1, 1, body, "records");
  return archive.Build();
}

std::vector<uint8_t> BuildTalkConditions(const std::map<uint32_t, std::vector<TalkConditionValues>>& entries) {
  QarcWriter archive;
  for (const auto& [key, list] : entries) {
    std::vector<uint8_t> data;
    for (const TalkConditionValues& c : list) {
      PutWord(&data, c.talk_id);
      PutWord(&data, c.required_flag);
      PutWord(&data, c.forbidden_flag);
      data.push_back(c.kind);
      data.push_back(c.repeatable);
      data.push_back(0);
      data.push_back(0);
    }
    archive.Add(key, key, data);
  }
  QarcOptions options;
  options.sort_by_key = true;
  options.names = false;
  return archive.Build(options);
}

bool ParseTalkText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  uint32_t bank = 0;
  std::vector<TalkRecordValues> records;
  const bool ok = ForEachLine(text, error, [&](const std::string& keyword, const std::vector<uint32_t>& v) {
    if (keyword == "bank" && v.size() == 1) {
      bank = v[0];
      return true;
    }
    if (keyword != "record" || v.size() < 7 || v.size() > 15 || (v.size() - 7) % 2 != 0) return false;
    TalkRecordValues r;
    for (size_t i = 0; i < v.size(); ++i) r.words[i] = v[i];
    records.push_back(r);
    return true;
  });
  if (!ok) return false;
  *out = BuildTalkFile(bank, records);
  return true;
}

bool ParseTalkConditionsText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  std::map<uint32_t, std::vector<TalkConditionValues>> entries;
  bool have_key = false;
  uint32_t key = 0;
  const bool ok = ForEachLine(text, error, [&](const std::string& keyword, const std::vector<uint32_t>& v) {
    if (keyword == "key" && v.size() == 1) {
      key = v[0];
      have_key = true;
      entries[key];
      return true;
    }
    if (keyword != "talk" || v.size() != 5 || !have_key || v[3] > 255 || v[4] > 255) return false;
    entries[key].push_back({v[0], v[1], v[2], static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4])});
    return true;
  });
  if (!ok) return false;
  *out = BuildTalkConditions(entries);
  return true;
}

}  // namespace formats
