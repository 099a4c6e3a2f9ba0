#include "formats/mission_record_writer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "formats/manifest_text.h"
#include "formats/qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> BuildMissionRecord(const MissionRecordValues& v) {
  std::vector<uint8_t> out(kMissionRecordSize, 0);
  Put32(out, 0, v.code);
  Put32(out, 4, v.save_mission_id);
  Put32(out, 8, v.title_text_id);
  Put32(out, 12, v.challenge_id);
  for (size_t i = 0; i < 5; ++i) Put32(out, 16 + 4 * i, v.rewards[i]);
  Put32(out, 36, v.start_flag);
  Put32(out, 40, v.done_flag);
  Put32(out, 44, v.end_flag);
  for (size_t i = 0; i < 4; ++i) Put32(out, 48 + 4 * i, v.prerequisites[i]);
  Put32(out, 64, v.karma_category);
  Put32(out, 68, v.required_karma);
  Put32(out, 72, v.sort_key);
  Put32(out, 76, v.script_id);
  Put32(out, 80, v.treasure_map);
  Put32(out, 84, v.treasure_flag);
  const size_t stored = std::min<size_t>(v.purposes.size(), 16);
  for (size_t i = 0; i < stored; ++i) {
    const MissionPurposeValues& p = v.purposes[i];
    const size_t at = 88 + 48 * i;
    Put32(out, at + 0, p.purpose_id);
    Put32(out, at + 4, p.list_text_id);
    Put32(out, at + 8, p.text_id);
    Put32(out, at + 16, p.time_limit);
    Put32(out, at + 20, p.severe_time);
    Put32(out, at + 24, p.mild_time);
    Put32(out, at + 32, p.counter_label_id);
    Put32(out, at + 36, p.music_cue);
    Put32(out, at + 40, p.target_id);
    out[at + 44] = p.target_kind;
    out[at + 45] = p.markers_hidden;
    out[at + 46] = p.mode;
    out[at + 47] = p.show_elapsed;
  }
  Put16(out, 856, v.purpose_count.value_or(static_cast<uint16_t>(stored)));
  Put16(out, 858, v.evaluation_count);
  out[860] = v.type;
  out[861] = v.difficulty;
  out[862] = v.completion;
  out[863] = v.may_progress_restricted;
  out[864] = v.addon;
  return out;
}

bool ParseMissionRecordsText(std::string_view text, std::vector<std::vector<uint8_t>>* out, std::string* error) {
  std::vector<MissionRecordValues> records;
  std::string_view line;
  uint32_t line_number = 0;
  const auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (NextManifestLine(text, &line)) {
    ++line_number;
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    std::vector<uint32_t> n;
    for (size_t i = 1; i < t.size(); ++i) {
      uint32_t value = 0;
      if (t[i].rfind("hash:", 0) == 0 && t[i].size() > 5) {
        value = qor::util::NameHash(t[i].c_str() + 5);
      } else if (!ManifestNumber(t[i], &value)) {
        return fail("not a number: " + t[i]);
      }
      n.push_back(value);
    }
    const std::string& key = t[0];
    if (key == "mission") {
      if (n.size() != 1) return fail("mission needs a code");
      records.emplace_back();
      records.back().code = n[0];
      continue;
    }
    if (records.empty()) return fail("'" + key + "' before the first mission");
    MissionRecordValues& r = records.back();
    const auto one = [&](auto* field) {
      if (n.size() != 1) return false;
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(n[0]);
      return true;
    };
    bool ok = true;
    if (key == "save") ok = one(&r.save_mission_id);
    else if (key == "title") ok = one(&r.title_text_id);
    else if (key == "challenge") ok = one(&r.challenge_id);
    else if (key == "sort") ok = one(&r.sort_key);
    else if (key == "script") ok = one(&r.script_id);
    else if (key == "type") ok = one(&r.type);
    else if (key == "difficulty") ok = one(&r.difficulty);
    else if (key == "evaluations") ok = one(&r.evaluation_count);
    else if (key == "completion") ok = one(&r.completion);
    else if (key == "restricted") ok = one(&r.may_progress_restricted);
    else if (key == "addon") ok = one(&r.addon);
    else if (key == "purposes") {
      ok = n.size() == 1;
      if (ok) r.purpose_count = static_cast<uint16_t>(n[0]);
    } else if (key == "rewards") {
      ok = !n.empty() && n.size() <= 5;
      for (size_t i = 0; ok && i < n.size(); ++i) r.rewards[i] = n[i];
    } else if (key == "prerequisites") {
      ok = !n.empty() && n.size() <= 4;
      for (size_t i = 0; ok && i < n.size(); ++i) r.prerequisites[i] = n[i];
    } else if (key == "flags") {
      ok = n.size() == 3;
      if (ok) r.start_flag = n[0], r.done_flag = n[1], r.end_flag = n[2];
    } else if (key == "karma") {
      ok = n.size() == 2;
      if (ok) r.karma_category = n[0], r.required_karma = n[1];
    } else if (key == "treasure") {
      ok = n.size() == 2;
      if (ok) r.treasure_map = n[0], r.treasure_flag = n[1];
    } else if (key == "purpose") {
      ok = n.size() == 13 && r.purposes.size() < 16;
      if (ok) {
        MissionPurposeValues p;
        p.purpose_id = n[0], p.list_text_id = n[1], p.text_id = n[2];
        p.time_limit = n[3], p.severe_time = n[4], p.mild_time = n[5];
        p.counter_label_id = n[6], p.music_cue = n[7], p.target_id = n[8];
        p.target_kind = static_cast<uint8_t>(n[9]), p.markers_hidden = static_cast<uint8_t>(n[10]);
        p.mode = static_cast<uint8_t>(n[11]), p.show_elapsed = static_cast<uint8_t>(n[12]);
        r.purposes.push_back(p);
      }
    } else {
      return fail("unknown item '" + key + "'");
    }
    if (!ok) return fail("wrong arguments for '" + key + "'");
  }
  out->clear();
  for (const MissionRecordValues& r : records) out->push_back(BuildMissionRecord(r));
  return true;
}

bool CompileMissionTable(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  const QarcOptions sorted{.sort_by_key = true, .names = false};
  QarcWriter table;
  std::vector<uint32_t> scenarios;
  std::string_view rest = text, line;
  uint32_t line_number = 0, group_first_line = 0;
  bool in_group = false;
  uint32_t scenario = 0;
  std::string group;
  const auto close_group = [&]() {
    std::vector<std::vector<uint8_t>> records;
    std::string inner_error;
    if (!ParseMissionRecordsText(group, &records, &inner_error)) {
      // The inner parser counts the group's lines; name the manifest's line instead.
      const size_t colon = inner_error.find(':');
      uint32_t inner_line = 0;
      if (inner_error.rfind("line ", 0) == 0 && colon != std::string::npos)
        inner_line = static_cast<uint32_t>(std::strtoul(inner_error.c_str() + 5, nullptr, 10));
      if (error != nullptr)
        *error = "line " + std::to_string(group_first_line + inner_line) + (colon != std::string::npos ? inner_error.substr(colon) : ": " + inner_error);
      return false;
    }
    QarcWriter missions;
    for (const std::vector<uint8_t>& record : records) {
      uint32_t code = 0;
      std::memcpy(&code, record.data(), 4);
      missions.Add(code, code, record);
    }
    table.AddArchive(scenario, scenario, missions, sorted);
    return true;
  };
  while (NextManifestLine(rest, &line)) {
    ++line_number;
    const std::vector<std::string> t = ManifestTokens(line);
    if (!t.empty() && t[0] == "scenario") {
      if (in_group && !close_group()) return false;
      uint32_t id = 0;
      const bool named = t.size() == 2 && t[1].rfind("hash:", 0) == 0 && t[1].size() > 5;
      if (named) id = qor::util::NameHash(t[1].c_str() + 5);
      if (t.size() != 2 || (!named && !ManifestNumber(t[1], &id)) || id == 0 ||
          std::find(scenarios.begin(), scenarios.end(), id) != scenarios.end()) {
        if (error != nullptr) *error = "line " + std::to_string(line_number) + ": scenario needs a new non-zero id";
        return false;
      }
      scenarios.push_back(id);
      scenario = id;
      in_group = true;
      group.clear();
      group_first_line = line_number;
      continue;
    }
    if (!in_group) {
      if (t.empty()) continue;
      if (error != nullptr) *error = "line " + std::to_string(line_number) + ": '" + t[0] + "' before the first scenario";
      return false;
    }
    group.append(line.data(), line.size());
    group += '\n';
  }
  if (in_group && !close_group()) return false;
  *out = table.Build(sorted);
  return true;
}

bool CompileClimaxText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  std::vector<uint32_t> words{0};
  std::string_view line;
  uint32_t line_number = 0;
  while (NextManifestLine(text, &line)) {
    ++line_number;
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    uint32_t v[3] = {};
    if (t[0] != "entry" || t.size() != 4 || !ManifestNumber(t[1], &v[0]) || !ManifestNumber(t[2], &v[1]) ||
        !ManifestNumber(t[3], &v[2])) {
      if (error != nullptr) *error = "line " + std::to_string(line_number) + ": expected \"entry <kind> <id> <count>\"";
      return false;
    }
    words.insert(words.end(), v, v + 3);
    ++words[0];
  }
  out->assign(words.size() * 4, 0);
  for (size_t i = 0; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b) (*out)[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  return true;
}

}  // namespace formats
