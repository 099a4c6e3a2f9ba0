#include "formats/effect_file_writer.h"

#include <algorithm>
#include <cstring>

#include "formats/dds_writer.h"
#include "formats/manifest_text.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"

namespace formats {

namespace {

struct FieldInfo {
  const char* name;
  uint16_t offset;
  uint8_t count;
  bool integer;
};

constexpr FieldInfo kFields[] = {
    {"flags", 4, 1, true},
    {"offset", 8, 3, false},
    {"rotation", 20, 3, false},
    {"scale", 32, 3, false},
    {"wrap_axes", 44, 1, true},
    {"wrap_half_extents", 48, 3, false},
    {"emitter_shape", 60, 1, true},
    {"emitter_radii", 64, 3, false},
    {"emitter_inner_ratio", 76, 1, false},
    {"rate", 80, 1, false},
    {"rate_random", 84, 1, false},
    {"start_delay", 88, 1, true},
    {"start_delay_random", 92, 1, false},
    {"duration", 96, 1, true},
    {"duration_random", 100, 1, false},
    {"interval", 104, 1, true},
    {"interval_random", 108, 1, false},
    {"direction", 112, 2, false},
    {"spread", 120, 2, false},
    {"speed", 128, 1, false},
    {"speed_random", 132, 1, false},
    {"drag", 136, 1, false},
    {"wind", 140, 1, false},
    {"gravity", 212, 1, false},
    {"lifetime", 224, 1, true},
    {"lifetime_random", 228, 1, false},
    {"size_start", 236, 2, false},
    {"size_middle", 244, 2, false},
    {"size_end", 252, 2, false},
    {"size_middle_time", 260, 1, false},
    {"rotation_speed", 292, 3, false},
    {"kind", 324, 1, true},
    {"colour_start", 328, 4, false},
    {"colour_middle", 344, 4, false},
    {"colour_end", 360, 4, false},
    {"colour_middle_time", 376, 1, false},
    {"brightness", 396, 3, false},
    {"material_parameter", 412, 1, false},
    {"light_kind", 416, 1, true},
    {"light_range", 456, 3, false},
    {"light_intensity", 468, 3, false},
    {"render", 508, 1, true},
    {"shader", 512, 1, true},
    {"texture", 516, 1, true},
    {"grid", 520, 2, true},
    {"address", 528, 2, true},
    {"scroll", 536, 2, false},
    {"texcoord_table", 544, 1, true},
    {"primitive", 548, 1, true},
    {"model", 552, 1, true},
    {"motion", 556, 1, true},
    {"timeline", 560, 1, true},
};

constexpr size_t kChildEntries = 572;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ParseInt(const std::string& s, int32_t* out) {
  if (!s.empty() && s[0] == '-') {
    uint32_t v = 0;
    if (!ManifestNumber(s.substr(1), &v) || v > 0x80000000u) return false;
    *out = static_cast<int32_t>(0u - v);
    return true;
  }
  uint32_t v = 0;
  if (!ManifestNumber(s, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end != nullptr && *end == '\0';
}

std::vector<uint8_t> SolidTexture(uint32_t width, uint32_t height) {
  QtexImageDesc q;
  q.width = static_cast<uint16_t>(width);
  q.height = static_cast<uint16_t>(height);
  DdsImageDesc dds;
  dds.width = width;
  dds.height = height;
  return BuildQtexImage(q, BuildDdsImage(dds, DdsChainBytes(width, height, 1, 1, 1, 32)));
}

// Header, the four offset tables, the records and (unless `records_only`) the images.
std::vector<uint8_t> BuildBare(const EffectFileDesc& desc, bool records_only, uint8_t flags) {
  const std::vector<std::vector<uint8_t>>* images[3] = {&desc.textures, &desc.models, &desc.motions};
  const uint32_t counts[4] = {static_cast<uint32_t>(desc.records.size()), static_cast<uint32_t>(desc.textures.size()),
                              static_cast<uint32_t>(desc.models.size()), static_cast<uint32_t>(desc.motions.size())};
  std::vector<uint8_t> out(32, 0);
  std::memcpy(out.data(), "qEFC", 4);
  out[9] = flags;
  for (int i = 0; i < 4; ++i) PutU32(out, 16 + 4 * i, counts[i]);
  size_t table = out.size();
  out.resize(out.size() + 4 * (counts[0] + counts[1] + counts[2] + counts[3]), 0);
  for (const EffectRecordBytes& r : desc.records) {
    PutU32(out, table, static_cast<uint32_t>(out.size()));
    table += 4;
    out.insert(out.end(), r.begin(), r.end());
  }
  for (const auto* list : images) {
    for (const std::vector<uint8_t>& image : *list) {
      if (!records_only) {
        while (out.size() % 16 != 0) out.push_back(0);
        PutU32(out, table, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), image.begin(), image.end());
      }
      table += 4;
    }
  }
  return out;
}

}  // namespace

EffectRecordBytes DefaultEffectRecord(uint32_t id) {
  EffectRecordBytes r{};
  SetEffectI32(r, 0, static_cast<int32_t>(id));
  for (size_t i = 0; i < 3; ++i) SetEffectF32(r, 32 + 4 * i, 1.0f);
  for (size_t c = 0; c < 12; ++c) SetEffectF32(r, 328 + 4 * c, 1.0f);
  for (size_t i = 0; i < 3; ++i) SetEffectF32(r, 396 + 4 * i, 1.0f);
  SetEffectI32(r, 516, -1);
  SetEffectI32(r, 520, 1);
  SetEffectI32(r, 524, 1);
  SetEffectI32(r, 548, 3);
  SetEffectI32(r, 552, -1);
  SetEffectI32(r, 556, -1);
  for (uint32_t i = 0; i < 8; ++i) SetEffectChild(r, i, 0, 0xFFFFFFFFu, 0);
  return r;
}

void SetEffectI32(EffectRecordBytes& record, size_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void SetEffectF32(EffectRecordBytes& record, size_t offset, float value) {
  uint32_t v;
  std::memcpy(&v, &value, 4);
  SetEffectI32(record, offset, static_cast<int32_t>(v));
}

void SetEffectChild(EffectRecordBytes& record, uint32_t index, uint32_t trigger, uint32_t effect_id,
                    uint8_t inherit) {
  const size_t at = kChildEntries + 12 * size_t{index};
  SetEffectI32(record, at, static_cast<int32_t>(trigger));
  SetEffectI32(record, at + 4, static_cast<int32_t>(effect_id));
  record[at + 8] = inherit;
}

bool SetEffectField(EffectRecordBytes& record, std::string_view name, const std::vector<std::string>& values) {
  if (name.size() == 6 && name.substr(0, 5) == "child" && name[5] >= '0' && name[5] <= '7') {
    int32_t trigger = 0, id = 0, inherit = 0;
    if (values.size() != 3 || !ParseInt(values[0], &trigger) || !ParseInt(values[1], &id) ||
        !ParseInt(values[2], &inherit)) {
      return false;
    }
    SetEffectChild(record, static_cast<uint32_t>(name[5] - '0'), static_cast<uint32_t>(trigger),
                   static_cast<uint32_t>(id), static_cast<uint8_t>(inherit));
    return true;
  }
  for (const FieldInfo& f : kFields) {
    if (name != f.name) continue;
    if (values.size() != f.count) return false;
    for (size_t i = 0; i < f.count; ++i) {
      if (f.integer) {
        int32_t v = 0;
        if (!ParseInt(values[i], &v)) return false;
        SetEffectI32(record, f.offset + 4 * i, v);
      } else {
        float v = 0;
        if (!ParseFloat(values[i], &v)) return false;
        SetEffectF32(record, f.offset + 4 * i, v);
      }
    }
    return true;
  }
  return false;
}

std::vector<uint8_t> BuildEffectFile(const EffectFileDesc& desc) { return BuildBare(desc, false, desc.flags); }

std::vector<uint8_t> BuildWrappedEffectFile(const EffectFileDesc& desc) {
  QarcWriter archive;
  archive.Add(0, 0, BuildBare(desc, true, desc.flags));
  uint32_t id = 1;
  for (const auto* list : {&desc.textures, &desc.models, &desc.motions}) {
    for (const std::vector<uint8_t>& image : *list) archive.Add(id++, 0, image);
  }
  QarcOptions options;
  options.names = false;
  return archive.Build(options);
}

bool CompileEffectManifest(const std::string& text, const EffectImageLoader& load, std::vector<uint8_t>* out,
                           std::string* error) {
  EffectFileDesc desc;
  bool wrapped = false;
  EffectRecordBytes* record = nullptr;
  std::string_view rest = text;
  std::string_view line;
  while (NextManifestLine(rest, &line)) {
    const std::vector<std::string> words = ManifestTokens(line);
    if (words.empty()) continue;
    const std::vector<std::string> values(words.begin() + 1, words.end());
    const std::string& key = words[0];
    uint32_t a = 0, b = 0;
    if (key == "wrapped" && values.empty()) {
      wrapped = true;
    } else if (key == "texture" && record == nullptr && values.size() == 2 && ManifestNumber(values[0], &a) &&
               ManifestNumber(values[1], &b) && a > 0 && b > 0 && a <= 4096 && b <= 4096) {
      desc.textures.push_back(SolidTexture(a, b));
    } else if ((key == "model" || key == "motion") && record == nullptr && values.size() == 1) {
      std::vector<uint8_t> image;
      if (!load(key, values[0], &image, error)) return false;
      (key == "model" ? desc.models : desc.motions).push_back(std::move(image));
    } else if (key == "effect" && values.size() == 1 && ManifestNumber(values[0], &a)) {
      desc.records.push_back(DefaultEffectRecord(a));
      record = &desc.records.back();
    } else if (record == nullptr || !SetEffectField(*record, key, values)) {
      *error = "bad effect line: " + std::string(line);
      return false;
    }
  }
  std::sort(desc.records.begin(), desc.records.end(), [](const EffectRecordBytes& x, const EffectRecordBytes& y) {
    uint32_t ix, iy;
    std::memcpy(&ix, x.data(), 4);
    std::memcpy(&iy, y.data(), 4);
    return ix < iy;
  });
  *out = wrapped ? BuildWrappedEffectFile(desc) : BuildEffectFile(desc);
  return true;
}

}  // namespace formats
