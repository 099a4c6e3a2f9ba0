#include "sound_placement_writer.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "formats/manifest_text.h"

namespace formats {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

bool ParseFloat(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(*out);
}

bool ParseInt(const std::string& s, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  *out = static_cast<int32_t>(v);
  return !s.empty() && end == s.c_str() + s.size() && v >= INT32_MIN && v <= INT32_MAX;
}

// The 36-byte description of a sound area: kind 0, group, sound id, volume, pitch.
std::array<uint8_t, 36> SoundDescription(uint32_t group, uint32_t sound, float volume, int32_t pitch) {
  std::vector<uint8_t> bytes;
  bytes.push_back(0);
  bytes.push_back(0);
  bytes.push_back(static_cast<uint8_t>(group));
  bytes.push_back(static_cast<uint8_t>(group >> 8));
  PutU32(bytes, sound);
  PutF32(bytes, volume);
  PutU32(bytes, static_cast<uint32_t>(pitch));
  std::array<uint8_t, 36> out{};
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// One area line past its shape word: keyword -> values.
bool ParseArea(const std::vector<std::string>& words, SoundPlacementRecordDesc* r, std::string* why) {
  static const std::map<std::string, size_t> kArity = {{"sound", 1},  {"at", 3},     {"radius", 2}, {"half", 3},
                                                       {"margin", 1}, {"turn", 3},   {"group", 1},  {"volume", 1},
                                                       {"pitch", 1}};
  const bool box = words[0] == "box";
  if (words.size() < 2 || !ManifestNumber(words[1], &r->id)) {
    *why = "expected an area id";
    return false;
  }
  std::map<std::string, std::vector<std::string>> fields;
  for (size_t i = 2; i < words.size();) {
    const auto arity = kArity.find(words[i]);
    const bool box_only = words[i] == "half" || words[i] == "margin" || words[i] == "turn";
    if (arity == kArity.end() || (box && words[i] == "radius") || (!box && box_only)) {
      *why = "unknown field \"" + words[i] + "\"";
      return false;
    }
    if (i + arity->second >= words.size()) {
      *why = "\"" + words[i] + "\" needs " + std::to_string(arity->second) + " values";
      return false;
    }
    fields[words[i]].assign(words.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            words.begin() + static_cast<std::ptrdiff_t>(i + 1 + arity->second));
    i += 1 + arity->second;
  }
  const char* required[] = {"sound", "at", box ? "half" : "radius"};
  for (const char* name : required) {
    if (fields.count(name) == 0) {
      *why = std::string("missing \"") + name + "\"";
      return false;
    }
  }
  auto floats = [&](const char* name, std::initializer_list<float> defaults, std::vector<float>* out) {
    out->assign(defaults);
    const auto it = fields.find(name);
    if (it == fields.end()) return true;
    for (size_t k = 0; k < out->size(); ++k) {
      if (!ParseFloat(it->second[k], &(*out)[k])) {
        *why = std::string("bad number in \"") + name + "\"";
        return false;
      }
    }
    return true;
  };
  uint32_t sound = 0, group = 0;
  int32_t pitch = 0;
  std::vector<float> at, volume, extent, margin, turn;
  if (!ManifestNumber(fields["sound"][0], &sound) ||
      (fields.count("group") != 0 && (!ManifestNumber(fields["group"][0], &group) || group > 0xFFFF)) ||
      (fields.count("pitch") != 0 && !ParseInt(fields["pitch"][0], &pitch))) {
    *why = "bad sound, group or pitch";
    return false;
  }
  if (!floats("at", {0, 0, 0}, &at) || !floats("volume", {1}, &volume) ||
      !(box ? floats("half", {0, 0, 0}, &extent) : floats("radius", {0, 0}, &extent)) || !floats("margin", {0}, &margin) ||
      !floats("turn", {0, 0, 0}, &turn)) {
    return false;
  }
  // The bounds hold the shape whatever its turn: the box's corner distance plus margin, or
  // the outer radius.
  const float reach = box ? std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]) + margin[0]
                          : extent[1];
  r->shape_type = box ? 2 : 0;
  r->desc = SoundDescription(group, sound, volume[0], pitch);
  r->parameters = {at[0], at[1], at[2], at[0] - reach, at[1] - reach, at[2] - reach,
                   at[0] + reach, at[1] + reach, at[2] + reach};
  if (box) {
    r->parameters.insert(r->parameters.end(), {extent[0], extent[1], extent[2], turn[0], turn[1], turn[2], margin[0]});
  } else {
    r->parameters.insert(r->parameters.end(), {extent[0], extent[1]});
  }
  return true;
}

}  // namespace

bool CompileSoundPlacement(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  SoundPlacementDesc desc;
  std::string_view rest(text);
  std::string_view line;
  int number = 0;
  while (NextManifestLine(rest, &line)) {
    ++number;
    const std::vector<std::string> words = ManifestTokens(line);
    if (words.empty()) continue;
    std::string why;
    if (words[0] == "bank") {
      uint32_t id = 0;
      if (words.size() == 2 && ManifestNumber(words[1], &id)) {
        desc.bank_ids.push_back(id);
        continue;
      }
      why = "expected: bank <id>";
    } else if (words[0] == "point" || words[0] == "box") {
      SoundPlacementRecordDesc r;
      if (ParseArea(words, &r, &why)) {
        if (!desc.records.empty() && r.id <= desc.records.back().id) {
          why = "area ids must ascend";
        } else {
          desc.records.push_back(std::move(r));
          continue;
        }
      }
    } else {
      why = "unknown line \"" + words[0] + "\"";
    }
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  }
  if (desc.bank_ids.size() > 0xFFFF || desc.records.size() > 0xFFFF) {
    *error = "too many banks or areas";
    return false;
  }
  *out = BuildSoundPlacement(desc);
  return true;
}

std::vector<uint8_t> BuildSoundPlacement(const SoundPlacementDesc& desc) {
  std::vector<uint8_t> out = {'k', 's', 'p', 'p'};
  PutU32(out, 1);
  const auto banks = static_cast<uint16_t>(desc.bank_ids.size());
  const auto records = static_cast<uint16_t>(desc.records.size());
  out.push_back(static_cast<uint8_t>(banks));
  out.push_back(static_cast<uint8_t>(banks >> 8));
  out.push_back(static_cast<uint8_t>(records));
  out.push_back(static_cast<uint8_t>(records >> 8));
  for (uint32_t id : desc.bank_ids) PutU32(out, id);
  for (const SoundPlacementRecordDesc& r : desc.records) {
    out.push_back(r.shape_type);
    out.insert(out.end(), 3, 0);
    PutU32(out, r.id);
    out.insert(out.end(), r.desc.begin(), r.desc.end());
    for (float f : r.parameters) PutF32(out, f);
  }
  return out;
}

}  // namespace formats
