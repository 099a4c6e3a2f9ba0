#include "formats/motion_pack_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "formats/qarc_writer.h"

namespace formats {

namespace {

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

bool Number(const std::string& word, double* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  *out = word.rfind("0x", 0) == 0 ? static_cast<double>(std::strtoull(word.c_str() + 2, &end, 16))
                                  : std::strtod(word.c_str(), &end);
  return end != nullptr && *end == '\0';
}

}  // namespace

bool ParseMotionPackManifest(std::string_view text, MotionPack* out, std::string* error) {
  *out = {};
  out->variants.emplace_back();
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::vector<double> values;
    std::vector<std::string> flags;
    for (std::string w; words >> w;) {
      double v;
      if (Number(w, &v)) {
        values.push_back(v);
      } else {
        flags.push_back(w);
      }
    }
    std::vector<MotionPackMotion>& motions = out->variants.back();
    if (keyword == "param" && values.size() == 1) {
      out->param_names.push_back(static_cast<uint32_t>(values[0]));
    } else if (keyword == "variant" && values.empty()) {
      out->variants.emplace_back();
    } else if (keyword == "motion" && !values.empty()) {
      MotionPackMotion m;
      m.id = static_cast<uint32_t>(values[0]);
      for (const std::string& f : flags) {
        if (f == "loop") {
          m.loop = true;
        } else if (f != "root") {
          return fail("unknown motion flag " + f);
        }
      }
      if (values.size() > 1) m.root_mode = static_cast<uint8_t>(values[1]);
      motions.push_back(m);
    } else if (motions.empty()) {
      return fail(keyword + " before any motion");
    } else if (keyword == "row" && values.size() == 3) {
      motions.back().rows.push_back(
          {static_cast<uint32_t>(values[0]), static_cast<float>(values[1]), static_cast<uint8_t>(values[2])});
    } else if (keyword == "slot" && values.size() == 3) {
      motions.back().params.push_back(
          {static_cast<uint32_t>(values[0]), static_cast<uint16_t>(values[1]), static_cast<uint16_t>(values[2])});
    } else if (keyword == "clip" && !values.empty() && (values.size() - 1) % 6 == 0) {
      MotionPackClip clip{static_cast<uint32_t>(values[0]), {}};
      for (size_t k = 1; k + 5 < values.size(); k += 6) {
        clip.ranges.push_back({static_cast<float>(values[k]), static_cast<float>(values[k + 1]),
                               static_cast<float>(values[k + 2]), static_cast<float>(values[k + 3]),
                               static_cast<float>(values[k + 4]), static_cast<float>(values[k + 5])});
      }
      motions.back().clips.push_back(clip);
    } else {
      return fail("bad statement " + keyword);
    }
  }
  return true;
}

std::vector<uint8_t> WriteMotionDefinition(const MotionPackMotion& m) {
  std::vector<uint8_t> out;
  Put<uint8_t>(out, static_cast<uint8_t>(m.clips.size()));
  Put<uint8_t>(out, static_cast<uint8_t>(m.params.size()));
  Put<uint8_t>(out, m.loop ? 1 : 0);
  Put<uint8_t>(out, 0);
  Put<uint16_t>(out, static_cast<uint16_t>(m.rows.size()));
  Put<uint8_t>(out, m.root_mode);
  Put<uint8_t>(out, 0);
  for (const MotionPackRow& r : m.rows) Put(out, r.source_id);
  for (const MotionPackRow& r : m.rows) {
    Put(out, r.start_position);
    Put(out, r.fade_frames);
    for (int i = 0; i < 3; ++i) Put<uint8_t>(out, 0);
  }
  for (const MotionPackParam& p : m.params) {
    Put(out, p.index);
    Put(out, p.minimum);
    Put(out, p.maximum);
  }
  for (const MotionPackClip& c : m.clips) {
    Put(out, c.clip_id);
    for (const MotionPackRange& r : c.ranges) {
      for (float v : {r.low, r.high, r.weight_low, r.weight_high, r.rate_low, r.rate_high}) Put(out, v);
    }
  }
  return out;
}

std::vector<uint8_t> WriteMotionPack(const MotionPack& pack) {
  std::vector<uint8_t> header = {'e', 'A', 'N', 'M'};
  Put(header, pack.version);
  uint8_t slots = pack.clip_slots;
  if (slots == 0) {
    for (const auto& variant : pack.variants) {
      for (const MotionPackMotion& m : variant) slots = std::max<uint8_t>(slots, static_cast<uint8_t>(m.clips.size()));
    }
  }
  Put<uint8_t>(header, static_cast<uint8_t>(pack.param_names.size()));
  Put<uint8_t>(header, slots);
  header.resize(16, 0);
  for (uint32_t name : pack.param_names) Put(header, name);
  QarcWriter archive;
  archive.Add(0, 0, header);
  uint32_t v = 0;
  for (const auto& variant : pack.variants) {
    QarcWriter table;
    for (const MotionPackMotion& m : variant) table.Add(m.id, m.id, WriteMotionDefinition(m));
    archive.AddArchive(v + 1, v + 1, table, {});
    ++v;
  }
  return archive.Build();
}

std::vector<uint8_t> WriteTimeline(const std::vector<TimelineEvent>& events, uint32_t version) {
  std::vector<uint8_t> out = {'e', 'T', 'M', 'L'};
  Put(out, version);
  for (const TimelineEvent& e : events) {
    Put(out, e.name);
    Put(out, e.category);
    Put(out, e.position);
    Put<uint16_t>(out, static_cast<uint16_t>(e.data.size()));
    Put<uint16_t>(out, 0);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  Put<uint32_t>(out, 0);
  Put<uint32_t>(out, 0);
  Put(out, -1.0f);
  return out;
}

std::vector<uint8_t> WriteTimelinePack(const std::vector<std::vector<Timeline>>& variants) {
  QarcWriter archive;
  uint32_t v = 0;
  for (const auto& variant : variants) {
    QarcWriter table;
    for (const Timeline& t : variant) table.Add(t.motion_id, t.motion_id, WriteTimeline(t.events));
    archive.AddArchive(v, v, table, {});
    ++v;
  }
  return archive.Build();
}

}  // namespace formats
