#include "formats/environment_image_writer.h"

#include <cstdlib>
#include <cstring>

#include "formats/dds_writer.h"
#include "formats/manifest_text.h"
#include "formats/qtex_writer.h"

namespace formats {

namespace {

class Out {
 public:
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void F32s(const float* v, int n) {
    for (int i = 0; i < n; ++i) F32(v[i]);
  }
  void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

constexpr uint32_t kSectionBytes[7] = {36, 8, 8, 28, 36, 12, 20};

void WriteVolume(Out& o, const VolumeRecordDesc& v) {
  o.U32(v.id);
  o.F32s(v.placement, 12);
  o.F32s(v.half_extents, 3);
  o.F32(v.fade_time);
  o.U32(v.priority);
  o.U32(v.flags);
  if (v.flags & 1) {
    const VolumeExposureDesc& e = v.exposure;
    o.U8(0);
    o.U8(e.bloom);
    o.U8(e.second_tone_map);
    o.U8(e.spare);
    o.U16(0);
    o.U16(e.mode);
    if (e.mode != 0) {
      for (uint16_t i : e.indices) {
        o.U16(i);
        o.U16(0);
      }
      o.F32(e.exposure_value);
    } else {
      o.F32s(e.automatic, 4);
    }
    o.F32(e.bloom_threshold);
    o.F32(e.bloom_intensity);
    o.F32(e.last_value);
  }
  if (v.flags & 2) {
    o.U32(v.grading_enabled);
    o.U32(v.grading_index);
  }
  if (v.flags & 4) {
    o.U32(v.fog_c_enabled);
    o.F32(v.fog_c);
  }
  if (v.flags & 8) {
    o.U32(v.fog_d_enabled);
    o.F32s(v.fog_d, 6);
  }
  if (v.flags & 16) {
    o.U32(v.fog_e_enabled);
    o.F32s(v.fog_e + 1, 4);
    o.F32(v.fog_e[0]);
    o.F32s(v.fog_e + 5, 2);
    o.F32(v.fog_e[7]);
  }
  if (v.flags & 32) o.F32s(v.light_direction, 3);
  if (v.flags & 64) {
    o.U32(v.dof_enabled);
    o.F32s(v.dof, 4);
  }
}

uint64_t TexturesEnd(const PostProcessVolumeFileDesc& d) {
  uint64_t at = 16;
  for (const auto& t : d.textures) at += 8 + t.size();
  return at;
}

uint64_t VolumeBytes(const VolumeRecordDesc& v) {
  uint64_t n = 76;
  for (int b = 0; b < 7; ++b)
    if (v.flags & (1u << b)) n += kSectionBytes[b];
  return n;
}

uint64_t EnvironmentBytes(const EnvironmentRecordDesc& e) {
  uint64_t n = 124 + e.grading.size();
  for (const auto& b : e.blocks) n += 4 + b.size();
  return n;
}

}  // namespace

std::vector<uint64_t> PostProcessVolumeRecordOffsets(const PostProcessVolumeFileDesc& d) {
  std::vector<uint64_t> out;
  uint64_t at = TexturesEnd(d);
  for (const auto& v : d.volumes) {
    out.push_back(at);
    at += VolumeBytes(v);
  }
  return out;
}

std::vector<uint8_t> WritePostProcessVolumeFile(const PostProcessVolumeFileDesc& d) {
  Out o;
  o.U32(0);
  o.U32(d.file_id);
  o.U32(static_cast<uint32_t>(d.volumes.size()));
  o.U32(static_cast<uint32_t>(d.textures.size()));
  for (const auto& t : d.textures) {
    o.U32(static_cast<uint32_t>(t.size()));
    o.U32(0);
    o.Bytes(t);
  }
  for (const auto& v : d.volumes) WriteVolume(o, v);
  return o.bytes;
}

LightSetLayout LightSetFileLayout(const LightSetFileDesc& d) {
  LightSetLayout l;
  l.global_light = static_cast<uint32_t>(l.environment + EnvironmentBytes(d.environment));
  l.sky = l.global_light + 28;
  return l;
}

std::vector<uint8_t> WriteLightSetFile(const LightSetFileDesc& d) {
  const LightSetLayout l = LightSetFileLayout(d);
  const EnvironmentRecordDesc& e = d.environment;
  Out o;
  o.U8(d.sky ? 0x4 : 0);
  o.U8(0);
  o.U16(0);
  o.U32(l.environment);
  o.U32(l.global_light);
  o.U32(d.sky ? l.sky : 0);
  o.U8(e.switches_a);
  o.U8(e.switches_b);
  o.U16(e.tone_map_operator);
  o.U16(e.mode);
  for (uint16_t i : e.indices) o.U16(i);
  o.F32(e.exposure_value);
  o.F32s(e.automatic, 4);
  o.F32s(e.bloom, 2);
  o.F32s(e.fog_d, 6);
  o.F32s(e.fog_e + 1, 4);
  o.F32(e.fog_e[0]);
  o.F32s(e.fog_e + 5, 3);
  o.F32s(e.atmosphere, 2);
  o.F32s(e.atmosphere_pair, 2);
  o.F32(e.atmosphere_third);
  o.F32(e.fog_c);
  o.U32(static_cast<uint32_t>(e.grading.size()));
  o.Bytes(e.grading);
  for (const auto& b : e.blocks) {
    o.U32(static_cast<uint32_t>(b.size()));
    o.Bytes(b);
  }
  o.F32s(d.global_light, 7);
  if (d.sky) {
    for (int i = 0; i < 12; ++i) o.U8(0);
    o.F32(d.sky_intensity);
    o.U32(static_cast<uint32_t>(d.sky_entries.size() / 3));
    o.U32(0);
    o.F32s(d.sky_entries.data(), static_cast<int>(d.sky_entries.size() / 3 * 3));
    o.Bytes(d.sky_image);
  }
  return o.bytes;
}

std::vector<uint8_t> BuildLookupTexture(uint32_t texture_id) {
  QtexImageDesc q;
  q.texture_id = texture_id;
  return BuildQtexImage(q, BuildDdsImage(DdsImageDesc{}, 64));
}

namespace {

bool Float(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end != nullptr && *end == '\0';
}

// Reads words[first ...] into n floats; false when any is missing or not a number.
bool Floats(const std::vector<std::string>& w, size_t first, float* out, size_t n) {
  if (w.size() < first + n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!Float(w[first + i], &out[i])) return false;
  return true;
}

bool Number(const std::vector<std::string>& w, size_t i, uint32_t* out) {
  return i < w.size() && ManifestNumber(w[i], out);
}

template <class Handle>
bool ParseLines(std::string_view text, std::string* error, Handle handle) {
  std::string_view line;
  uint32_t n = 0;
  while (NextManifestLine(text, &line)) {
    ++n;
    const std::vector<std::string> w = ManifestTokens(line);
    if (w.empty()) continue;
    std::string reason;
    if (!handle(w, &reason)) {
      *error = "line " + std::to_string(n) + ": " + (reason.empty() ? "bad " + w[0] + " statement" : reason);
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParsePostProcessVolumeText(std::string_view text, PostProcessVolumeFileDesc* out, std::string* error) {
  *out = PostProcessVolumeFileDesc{};
  return ParseLines(text, error, [&](const std::vector<std::string>& w, std::string* reason) {
    const std::string& k = w[0];
    uint32_t u = 0;
    if (k == "file") return Number(w, 1, &out->file_id);
    if (k == "texture") {
      if (!Number(w, 1, &u)) return false;
      out->textures.push_back(BuildLookupTexture(u));
      return true;
    }
    if (k == "volume") {
      VolumeRecordDesc v;
      float at[3] = {0, 0, 0};
      if (!Number(w, 1, &v.id) || !Number(w, 2, &v.priority) || !Floats(w, 3, &v.fade_time, 1) ||
          !Floats(w, 4, v.half_extents, 3) || (w.size() > 7 && !Floats(w, 7, at, 3)))
        return false;
      v.placement[3] = at[0];
      v.placement[7] = at[1];
      v.placement[11] = at[2];
      out->volumes.push_back(v);
      return true;
    }
    if (out->volumes.empty()) {
      *reason = k + " before any volume";
      return false;
    }
    VolumeRecordDesc& v = out->volumes.back();
    if (k == "exposure") {
      uint32_t mode = 0, bloom = 0;
      float values[6];
      if (!Number(w, 1, &mode) || !Number(w, 2, &bloom) || !Floats(w, 3, values, 6)) return false;
      v.exposure.mode = static_cast<uint16_t>(mode);
      v.exposure.bloom = static_cast<uint8_t>(bloom);
      if (mode == 0) {
        std::memcpy(v.exposure.automatic, values, 16);
      } else {
        for (int i = 0; i < 3; ++i) v.exposure.indices[i] = static_cast<uint16_t>(values[i]);
        v.exposure.exposure_value = values[3];
      }
      v.exposure.bloom_threshold = values[4];
      v.exposure.bloom_intensity = values[5];
      v.flags |= 1;
      return true;
    }
    if (k == "grading") {
      v.flags |= 2;
      return Number(w, 1, &v.grading_enabled) && Number(w, 2, &v.grading_index);
    }
    if (k == "fog_c") {
      v.flags |= 4;
      return Number(w, 1, &v.fog_c_enabled) && Floats(w, 2, &v.fog_c, 1);
    }
    if (k == "fog_d") {
      v.flags |= 8;
      return Number(w, 1, &v.fog_d_enabled) && Floats(w, 2, v.fog_d, 6);
    }
    if (k == "fog_e") {
      v.flags |= 16;
      return Number(w, 1, &v.fog_e_enabled) && Floats(w, 2, v.fog_e, 8);
    }
    if (k == "light") {
      v.flags |= 32;
      return Floats(w, 1, v.light_direction, 3);
    }
    if (k == "dof") {
      v.flags |= 64;
      return Number(w, 1, &v.dof_enabled) && Floats(w, 2, v.dof, 4);
    }
    *reason = "unknown statement " + k;
    return false;
  });
}

bool ParseLightSetText(std::string_view text, LightSetFileDesc* out, std::string* error) {
  *out = LightSetFileDesc{};
  EnvironmentRecordDesc& e = out->environment;
  return ParseLines(text, error, [&](const std::vector<std::string>& w, std::string* reason) {
    const std::string& k = w[0];
    uint32_t u = 0, v = 0;
    if (k == "switches") {
      if (!Number(w, 1, &u) || !Number(w, 2, &v)) return false;
      e.switches_a = static_cast<uint8_t>(u);
      e.switches_b = static_cast<uint8_t>(v);
      return true;
    }
    if (k == "tone_map") {
      if (!Number(w, 1, &u)) return false;
      e.tone_map_operator = static_cast<uint16_t>(u);
      return true;
    }
    if (k == "exposure") {
      float values[4];
      if (!Number(w, 1, &u) || !Floats(w, 2, values, 4)) return false;
      e.mode = static_cast<uint16_t>(u);
      if (u == 0) {
        std::memcpy(e.automatic, values, 16);
      } else {
        for (int i = 0; i < 3; ++i) e.indices[i] = static_cast<uint16_t>(values[i]);
        e.exposure_value = values[3];
      }
      return true;
    }
    if (k == "bloom") return Floats(w, 1, e.bloom, 2);
    if (k == "fog_c") return Floats(w, 1, &e.fog_c, 1);
    if (k == "fog_d") return Floats(w, 1, e.fog_d, 6);
    if (k == "fog_e") return Floats(w, 1, e.fog_e, 8);
    if (k == "atmosphere") {
      return Floats(w, 1, e.atmosphere, 2) && Floats(w, 3, e.atmosphere_pair, 2) && Floats(w, 5, &e.atmosphere_third, 1);
    }
    if (k == "grading") {
      if (!Number(w, 1, &u)) return false;
      e.grading = BuildLookupTexture(u);
      return true;
    }
    if (k == "block") {
      if (!Number(w, 1, &u) || !Number(w, 2, &v) || u >= 10 || v > (1u << 20)) return false;
      e.blocks[u].resize(v);
      for (uint32_t i = 0; i < v; ++i) e.blocks[u][i] = static_cast<uint8_t>(i);
      return true;
    }
    if (k == "texture_block") {
      if (!Number(w, 1, &u) || !Number(w, 2, &v) || u >= 10) return false;
      e.blocks[u] = BuildLookupTexture(v);
      return true;
    }
    if (k == "light") return Floats(w, 1, out->global_light, 7);
    if (k == "sky") {
      if (!Floats(w, 1, &out->sky_intensity, 1) || !Number(w, 2, &u) || (w.size() - 3) % 3 != 0) return false;
      out->sky = true;
      out->sky_image = BuildLookupTexture(u);
      out->sky_entries.resize(w.size() - 3);
      return Floats(w, 3, out->sky_entries.data(), w.size() - 3);
    }
    *reason = "unknown statement " + k;
    return false;
  });
}

}  // namespace formats
