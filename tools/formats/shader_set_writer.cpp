#include "formats/shader_set_writer.h"

#include <algorithm>

#include "formats/manifest_text.h"
#include "formats/shader_container_writer.h"
#include "formats/word_store.h"

namespace formats {

std::vector<uint8_t> BuildShaderSetImage(const ShaderSetDesc& d) {
  std::vector<uint8_t> out(kShaderSetValuesOffset + 4 * d.values.size(), 0);
  PutU32(out, kShaderSetIdOffset, d.id);
  for (int i = 0; i < 5; ++i) out[kShaderSetModesOffset + i] = d.modes[i];
  PutU32(out, kShaderSetFlagsOffset, d.flags);
  PutU32(out, kShaderSetValueCountOffset, static_cast<uint32_t>(d.values.size()));
  for (size_t i = 0; i < d.values.size(); ++i) PutU32(out, kShaderSetValuesOffset + 4 * i, d.values[i]);
  for (uint32_t slot = 0; slot < kShaderSetSlots; ++slot) {
    const std::vector<uint8_t>& blob = d.blobs[slot];
    if (blob.empty()) continue;
    out.resize((out.size() + 15) & ~size_t{15}, 0);
    PutU32(out, kShaderSetBlobsOffset + 8 * slot, static_cast<uint32_t>(out.size()));
    PutU32(out, kShaderSetBlobsOffset + 8 * slot + 4, static_cast<uint32_t>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
  }
  return out;
}

bool ParseShaderSetManifest(std::string_view text, ShaderSetManifest* out, std::string* error) {
  *out = ShaderSetManifest{};
  uint32_t line_number = 0;
  bool has_id = false;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(line_number) + ": " + reason;
    return false;
  };
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::vector<std::string> t = ManifestTokens(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    if (t.empty()) continue;
    const size_t n = t.size();
    if (t[0] == "set" && n == 2) {
      if (!ManifestNumber(t[1], &out->desc.id)) return fail("bad set id");
      has_id = true;
    } else if (t[0] == "modes" && n == 6) {
      for (int i = 0; i < 5; ++i) {
        uint32_t v = 0;
        if (!ManifestNumber(t[1 + i], &v) || v > 0xFF) return fail("bad mode");
        out->desc.modes[i] = static_cast<uint8_t>(v);
      }
    } else if (t[0] == "flags" && n == 2) {
      if (!ManifestNumber(t[1], &out->desc.flags)) return fail("bad flags");
    } else if (t[0] == "values" && n >= 2) {
      for (size_t i = 1; i < n; ++i) {
        uint32_t v = 0;
        if (!ManifestNumber(t[i], &v)) return fail("bad value");
        out->desc.values.push_back(v);
      }
    } else if (t[0] == "slot" && n == 3) {
      uint32_t slot = 0;
      if (!ManifestNumber(t[1], &slot) || slot >= kShaderSetSlots) return fail("bad slot");
      out->slot_sources[slot] = t[2];
    } else {
      return fail("unknown statement " + t[0]);
    }
  }
  if (!has_id) {
    line_number = 0;
    return fail("no set id");
  }
  return true;
}

bool CompileShaderSetManifest(std::string_view text, const ShaderSourceReader& read, std::vector<uint8_t>* out,
                              std::string* error) {
  ShaderSetManifest manifest;
  if (!ParseShaderSetManifest(text, &manifest, error)) return false;
  for (uint32_t slot = 0; slot < kShaderSetSlots; ++slot) {
    const std::string& source = manifest.slot_sources[slot];
    if (source.empty()) continue;
    std::string shader_text;
    if (!read(source, &shader_text)) {
      *error = "cannot read " + source;
      return false;
    }
    ShaderContainerDesc shader;
    if (!ParseShaderManifest(shader_text, &shader, error)) {
      *error = source + ": " + *error;
      return false;
    }
    manifest.desc.blobs[slot] = BuildShaderContainer(shader);
  }
  *out = BuildShaderSetImage(manifest.desc);
  return true;
}

}  // namespace formats
