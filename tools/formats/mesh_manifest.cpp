#include "formats/mesh_manifest.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "formats/manifest_text.h"
#include "formats/qtex_writer.h"

namespace formats {

namespace {

bool Float(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}

bool Signed(const std::string& s, int32_t* out) {
  if (s == "-1") {
    *out = -1;
    return true;
  }
  uint32_t v = 0;
  if (!ManifestNumber(s, &v) || v > 0x7FFFFFFF) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

template <typename Handle>
bool ForEachLine(std::string_view text, std::string* error, Handle handle) {
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    std::string reason;
    if (!handle(t, &reason)) {
      *error = "line " + std::to_string(n) + ": " + (reason.empty() ? "bad statement \"" + t[0] + "\"" : reason);
      return false;
    }
  }
  return true;
}

constexpr uint32_t kEmbeddedTextures = 0x1;
constexpr size_t kPixelTextureSlots = 16;
// Filter, address U, address V, reserved.
constexpr std::array<uint8_t, 4> kBilinearWrap = {1, 0, 0, 0};

struct Builder {
  MeshImageDesc* d;
  std::vector<std::vector<std::array<float, 3>>> positions;
  std::vector<std::vector<uint16_t>> indices;
};

}  // namespace

bool ParseMeshManifest(std::string_view text, MeshImageDesc* out, std::string* error) {
  *out = MeshImageDesc{};
  Builder b{out, {}, {}};
  const bool ok = ForEachLine(text, error, [&](const std::vector<std::string>& t, std::string* why) {
    const std::string& k = t[0];
    uint32_t u[5] = {};
    if (k == "flags" && t.size() == 2) return ManifestNumber(t[1], &out->flags);
    if (k == "texture" && t.size() == 5) {
      uint8_t rgba[4] = {};
      for (int i = 0; i < 4; ++i) {
        if (!ManifestNumber(t[1 + i], &u[i]) || u[i] > 255) return false;
        rgba[i] = static_cast<uint8_t>(u[i]);
      }
      out->textures.push_back(BuildSolidQtexImage(4, 4, rgba));
      out->flags |= kEmbeddedTextures;
      return true;
    }
    if (k == "material" && t.size() >= 3) {
      MeshMaterialDesc m;
      if (!ManifestNumber(t[1], &m.id) || !ManifestNumber(t[2], &m.shader_set)) return false;
      if (t.size() - 3 > kPixelTextureSlots) {
        *why = "a material has at most 16 pixel textures";
        return false;
      }
      for (size_t i = 3; i < t.size(); ++i) {
        uint32_t texture = 0;
        if (!ManifestNumber(t[i], &texture)) return false;
        m.pixel_textures.push_back(texture);
        m.pixel_samplers.push_back(kBilinearWrap);
      }
      out->materials.push_back(m);
      return true;
    }
    if (k == "geometry" && t.size() == 2) {
      MeshGeometryDesc g;
      if (!ManifestNumber(t[1], &g.format) || !(g.format & 1)) return false;
      out->geometries.push_back(g);
      b.positions.emplace_back();
      b.indices.emplace_back();
      return true;
    }
    if ((k == "vertex" || k == "triangle") && b.positions.empty()) {
      *why = k + " before any geometry";
      return false;
    }
    if (k == "vertex" && t.size() == 4) {
      std::array<float, 3> p{};
      for (int i = 0; i < 3; ++i)
        if (!Float(t[1 + i], &p[i])) return false;
      b.positions.back().push_back(p);
      return true;
    }
    if (k == "triangle" && t.size() == 4) {
      for (int i = 0; i < 3; ++i) {
        if (!ManifestNumber(t[1 + i], &u[i]) || u[i] > 0xFFFF) return false;
        b.indices.back().push_back(static_cast<uint16_t>(u[i]));
      }
      return true;
    }
    if (k == "primitive" && (t.size() == 5 || t.size() == 6)) {
      for (size_t i = 1; i < t.size(); ++i)
        if (!ManifestNumber(t[i], &u[i - 1])) return false;
      if (u[0] > 0xFFFF || u[1] > 0xFFFF) return false;
      out->primitives.push_back({static_cast<uint16_t>(u[0]), static_cast<uint16_t>(u[1]), u[4], u[2], u[3], {}});
      return true;
    }
    if (k == "nodebounds" && t.size() == 8) {
      MeshNodeBoundsDesc n;
      if (!ManifestNumber(t[1], &u[0]) || u[0] > 0xFFFF) return false;
      n.node = static_cast<uint16_t>(u[0]);
      for (int i = 0; i < 6; ++i)
        if (!Float(t[2 + i], &n.box[i])) return false;
      out->node_bounds.push_back(n);
      return true;
    }
    return false;
  });
  if (!ok) return false;
  if (out->flags & kEmbeddedTextures) {
    for (const MeshMaterialDesc& m : out->materials) {
      for (uint32_t texture : m.pixel_textures) {
        if (texture >= out->textures.size()) {
          *error = "a material names a texture the mesh does not embed";
          return false;
        }
      }
    }
  }
  for (size_t g = 0; g < out->geometries.size(); ++g) {
    MeshGeometryDesc& geo = out->geometries[g];
    geo.vertex_count = static_cast<uint32_t>(b.positions[g].size());
    geo.vertices = BuildVertices(geo.format, b.positions[g]);
    for (uint16_t i : b.indices[g]) {
      geo.indices.push_back(static_cast<uint8_t>(i));
      geo.indices.push_back(static_cast<uint8_t>(i >> 8));
    }
  }
  const float big = 3.4028235e38f;
  float mesh[6] = {big, big, big, -big, -big, -big};
  for (MeshPrimitiveDesc& p : out->primitives) {
    if (p.geometry >= out->geometries.size() || p.material >= out->materials.size() ||
        uint64_t{p.first_index} + p.index_count > b.indices[p.geometry].size()) {
      *error = "a primitive names a missing material, geometry or index range";
      return false;
    }
    float box[6] = {big, big, big, -big, -big, -big};
    for (uint32_t i = p.first_index; i < p.first_index + p.index_count; ++i) {
      const uint16_t v = b.indices[p.geometry][i];
      if (v >= b.positions[p.geometry].size()) {
        *error = "an index names a missing vertex";
        return false;
      }
      for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], b.positions[p.geometry][v][a]);
        box[3 + a] = std::max(box[3 + a], b.positions[p.geometry][v][a]);
      }
    }
    for (int a = 0; a < 6; ++a) {
      p.box[a] = box[a];
      mesh[a] = a < 3 ? std::min(mesh[a], box[a]) : std::max(mesh[a], box[a]);
    }
  }
  std::copy(mesh, mesh + 6, out->box);
  return true;
}

bool ParseModelManifest(std::string_view text, SkeletonDesc* out, std::string* mesh_source, std::string* error) {
  *out = SkeletonDesc{};
  mesh_source->clear();
  const bool ok = ForEachLine(text, error, [&](const std::vector<std::string>& t, std::string*) {
    const std::string& k = t[0];
    uint32_t a = 0, c = 0;
    if (k == "mesh" && t.size() == 2) {
      *mesh_source = t[1];
      return true;
    }
    if (k == "node" && (t.size() == 4 || t.size() == 7)) {
      SkeletonNodeDesc n;
      int32_t palette = 0;
      if (!ManifestNumber(t[1], &n.id) || !Signed(t[2], &n.parent) || !Signed(t[3], &palette) || palette > 127)
        return false;
      n.palette = static_cast<int8_t>(palette);
      for (size_t i = 4; i < t.size(); ++i)
        if (!Float(t[i], &n.rest[4 * (i - 4) + 3])) return false;
      out->nodes.push_back(n);
      return true;
    }
    if (k == "pose" && t.size() == 4 && !out->nodes.empty()) {
      for (size_t i = 1; i < 4; ++i)
        if (!Float(t[i], &out->nodes.back().position[i - 1])) return false;
      return true;
    }
    if (k == "palette" && t.size() >= 2) {
      std::vector<uint16_t> bones;
      for (size_t i = 1; i < t.size(); ++i) {
        if (!ManifestNumber(t[i], &a) || a > 0xFFFF) return false;
        bones.push_back(static_cast<uint16_t>(a));
      }
      out->palettes.push_back(bones);
      return true;
    }
    if (k == "drawn" && t.size() == 2 && ManifestNumber(t[1], &a) && a <= 0xFFFF) {
      out->drawn_nodes = static_cast<uint16_t>(a);
      return true;
    }
    if (k == "bones" && t.size() == 3 && ManifestNumber(t[1], &a) && ManifestNumber(t[2], &c) && a <= 0xFFFF &&
        c <= 0xFFFF) {
      out->first_bone = static_cast<uint16_t>(a);
      out->bone_count = static_cast<uint16_t>(c);
      return true;
    }
    return false;
  });
  if (ok && mesh_source->empty()) {
    *error = "no mesh statement";
    return false;
  }
  return ok;
}

}  // namespace formats
