#include "formats/reflection_file_writer.h"

#include <cstdlib>
#include <cstring>

#include "formats/dds_writer.h"
#include "formats/manifest_text.h"
#include "formats/qtex_writer.h"

namespace formats {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloats(std::vector<uint8_t>& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t word;
    std::memcpy(&word, v + i, 4);
    Put32(out, word);
  }
}

// Statement name, then numbers; the handler reads what it needs.
template <class Handle>
bool ParseNumbers(std::string_view text, std::string* error, Handle handle) {
  std::string_view line;
  uint32_t n = 0;
  while (NextManifestLine(text, &line)) {
    ++n;
    const std::vector<std::string> w = ManifestTokens(line);
    if (w.empty()) continue;
    std::vector<float> values;
    for (size_t i = 1; i < w.size(); ++i) {
      char* end = nullptr;
      const float v = std::strtof(w[i].c_str(), &end);
      if (end == nullptr || *end != '\0') {
        *error = "line " + std::to_string(n) + ": bad number " + w[i];
        return false;
      }
      values.push_back(v);
    }
    if (!handle(w[0], values)) {
      *error = "line " + std::to_string(n) + ": bad " + w[0] + " statement";
      return false;
    }
  }
  return true;
}

bool Take(const std::vector<float>& values, float* out, size_t n) {
  if (values.size() != n) return false;
  std::memcpy(out, values.data(), n * sizeof(float));
  return true;
}

}  // namespace

std::vector<uint8_t> WriteReflectionCaptureFile(const ReflectionCaptureFileDesc& d) {
  std::vector<uint8_t> out;
  Put32(out, 0);
  PutFloats(out, d.placement, 12);
  PutFloats(out, d.influence, 3);
  PutFloats(out, d.blend, 3);
  Put32(out, 0);
  out.insert(out.end(), d.cube.begin(), d.cube.end());
  return out;
}

std::vector<uint8_t> WriteIrradianceVolumeFile(const IrradianceVolumeFileDesc& d) {
  std::vector<uint8_t> out;
  Put32(out, 0);
  PutFloats(out, d.placement, 12);
  PutFloats(out, d.half_extents, 3);
  for (uint32_t r : d.resolution) Put32(out, r);
  PutFloats(out, &d.value, 1);
  for (const std::vector<uint8_t>& t : d.textures) {
    Put32(out, static_cast<uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

std::vector<uint8_t> BuildCaptureCubeImage(uint32_t seed) {
  DdsImageDesc dds;
  dds.width = dds.height = 128;
  dds.mip_count = 8;
  dds.flags |= 0x20000;  // mip count
  dds.dx10 = true;
  dds.dx10_format = 95;  // BC6H unsigned 16-bit float
  dds.dx10_dimension = 3;
  dds.dx10_misc = 0x4;  // cube
  const uint64_t bytes = DdsChainBytes(128, 128, 0, 8, 6, 0, 16);
  std::vector<uint8_t> image = BuildDdsImage(dds, bytes);
  const size_t texels = image.size() - bytes;
  for (size_t i = texels; i < image.size(); ++i) image[i] = static_cast<uint8_t>(image[i] ^ (seed * 131u + 17u));
  QtexImageDesc q;
  q.format = 62;
  q.width = q.height = 128;
  q.mip_count = 8;
  q.texture_id = 0x52430000u | (seed & 0xFFFF);
  return BuildQtexImage(q, image);
}

std::vector<uint8_t> BuildProbeVolumeImage(uint32_t width, uint32_t height, uint32_t depth) {
  DdsImageDesc dds;
  dds.width = width;
  dds.height = height;
  dds.depth = depth;
  dds.flags |= 0x800000;  // depth
  dds.dx10 = true;
  dds.dx10_format = 28;   // R8G8B8A8 unorm
  dds.dx10_dimension = 4;  // 3-D
  QtexImageDesc q;
  q.format = 15;
  q.width = static_cast<uint16_t>(width);
  q.height = static_cast<uint16_t>(height);
  return BuildQtexImage(q, BuildDdsImage(dds, DdsChainBytes(width, height, depth, 1, 1, 32)));
}

bool CompileReflectionCaptureText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  ReflectionCaptureFileDesc d;
  uint32_t seed = 0;
  const bool ok = ParseNumbers(text, error, [&](const std::string& k, const std::vector<float>& v) {
    if (k == "placement") return Take(v, d.placement, 12);
    if (k == "influence") return Take(v, d.influence, 3);
    if (k == "blend") return Take(v, d.blend, 3);
    if (k == "seed" && v.size() == 1 && v[0] >= 0.0f) {
      seed = static_cast<uint32_t>(v[0]);
      return true;
    }
    return false;
  });
  if (!ok) return false;
  d.cube = BuildCaptureCubeImage(seed);
  *out = WriteReflectionCaptureFile(d);
  return true;
}

bool CompileIrradianceVolumeText(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  IrradianceVolumeFileDesc d;
  const bool ok = ParseNumbers(text, error, [&](const std::string& k, const std::vector<float>& v) {
    if (k == "placement") return Take(v, d.placement, 12);
    if (k == "half") return Take(v, d.half_extents, 3);
    if (k == "value") return Take(v, &d.value, 1);
    if (k == "resolution" && v.size() == 3) {
      for (int i = 0; i < 3; ++i) {
        if (!(v[i] >= 1.0f && v[i] <= 64.0f)) return false;
        d.resolution[i] = static_cast<uint32_t>(v[i]);
      }
      return true;
    }
    return false;
  });
  if (!ok) return false;
  for (std::vector<uint8_t>& t : d.textures)
    t = BuildProbeVolumeImage(d.resolution[0], d.resolution[1], d.resolution[2]);
  *out = WriteIrradianceVolumeFile(d);
  return true;
}

}  // namespace formats
