#include "formats/collision_mesh_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace formats {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

struct Grid {
  float origin[3];
  float s;
  uint32_t n[3];
  uint32_t Cell(float v, int a) const {
    const float f = std::floor((v - origin[a]) / s);
    return static_cast<uint32_t>(std::clamp(f, 0.0f, static_cast<float>(n[a] - 1)));
  }
};

// Per cell: the list words in cell order (count word then entries) and the offsets.
void BuildLists(const Grid& g, uint64_t items, int shift, const std::vector<std::array<float, 6>>& boxes,
                const std::vector<uint32_t>& entries, std::vector<uint32_t>& words, std::vector<uint32_t>& offsets) {
  const uint64_t cells = uint64_t{g.n[0]} * g.n[1] * g.n[2];
  std::vector<std::vector<uint32_t>> per(cells);
  for (uint64_t t = 0; t < items; ++t) {
    uint32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = g.Cell(boxes[t][a], a);
      hi[a] = g.Cell(boxes[t][3 + a], a);
    }
    for (uint32_t z = lo[2]; z <= hi[2]; ++z)
      for (uint32_t y = lo[1]; y <= hi[1]; ++y)
        for (uint32_t x = lo[0]; x <= hi[0]; ++x) per[x + g.n[0] * (y + uint64_t{g.n[1]} * z)].push_back(entries[t]);
  }
  offsets.assign(cells, 0xFFFFFFFFu);
  for (uint64_t c = 0; c < cells; ++c) {
    if (per[c].empty()) continue;
    offsets[c] = static_cast<uint32_t>(words.size());
    words.push_back(static_cast<uint32_t>(per[c].size()) << shift);
    words.insert(words.end(), per[c].begin(), per[c].end());
  }
}

}  // namespace

std::vector<uint8_t> BuildCollisionMeshImage(const CollisionMeshSource& src) {
  const uint64_t v_count = src.vertices.size() / 3;
  const uint64_t t_count = src.indices.size() / 3;
  const uint64_t e_count = src.edge_points.size() / 6;
  const bool zcol = std::memcmp(src.magic, "ZCOL", 4) == 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (uint64_t v = 0; v < v_count; ++v) {
    for (int a = 0; a < 3; ++a) {
      const float c = src.vertices[3 * v + a];
      lo[a] = v == 0 ? c : std::min(lo[a], c);
      hi[a] = v == 0 ? c : std::max(hi[a], c);
    }
  }
  Grid g{{lo[0], lo[1], lo[2]}, static_cast<float>(src.cell_size == 0 ? 1 : src.cell_size), {1, 1, 1}};
  for (int a = 0; a < 3; ++a) {
    g.n[a] = static_cast<uint32_t>(std::clamp(std::floor((hi[a] - lo[a]) / g.s) + 1.0f, 1.0f, 65535.0f));
  }
  // Triangle boxes and entries: the index position and the corner selectors (later
  // corners win ties).
  std::vector<std::array<float, 6>> boxes(t_count);
  std::vector<uint32_t> entries(t_count);
  for (uint64_t t = 0; t < t_count; ++t) {
    uint32_t selectors = 0;
    for (int a = 0; a < 3; ++a) {
      int small = 0, large = 0;
      for (int k = 1; k < 3; ++k) {
        const float c = src.vertices[3 * src.indices[3 * t + k] + a];
        if (c <= src.vertices[3 * src.indices[3 * t + small] + a]) small = k;
        if (c >= src.vertices[3 * src.indices[3 * t + large] + a]) large = k;
      }
      boxes[t][a] = src.vertices[3 * src.indices[3 * t + small] + a];
      boxes[t][3 + a] = src.vertices[3 * src.indices[3 * t + large] + a];
      selectors |= static_cast<uint32_t>(small) << (2 * a);
      selectors |= static_cast<uint32_t>(large) << (6 + 2 * a);
    }
    entries[t] = static_cast<uint32_t>(3 * t) << 12 | selectors;
  }
  std::vector<uint32_t> words, offsets;
  BuildLists(g, t_count, 12, boxes, entries, words, offsets);
  std::vector<uint32_t> edge_words, edge_offsets;
  if (zcol) {
    std::vector<std::array<float, 6>> edge_boxes(e_count);
    std::vector<uint32_t> edge_entries(e_count);
    for (uint64_t e = 0; e < e_count; ++e) {
      uint32_t selectors = 0;
      for (int a = 0; a < 3; ++a) {
        const float p = src.edge_points[6 * e + a], q = src.edge_points[6 * e + 3 + a];
        edge_boxes[e][a] = std::min(p, q);
        edge_boxes[e][3 + a] = std::max(p, q);
        if (q <= p) selectors |= 1u << a;
        if (q >= p) selectors |= 1u << (3 + a);
      }
      edge_entries[e] = static_cast<uint32_t>(2 * e) << 6 | selectors;
    }
    BuildLists(g, e_count, 6, edge_boxes, edge_entries, edge_words, edge_offsets);
  }

  std::vector<uint8_t> out;
  out.insert(out.end(), src.magic, src.magic + 4);
  Put32(out, src.cell_size);
  for (uint32_t n : g.n) Put32(out, n);
  Put32(out, static_cast<uint32_t>(src.indices.size()));
  Put32(out, static_cast<uint32_t>(e_count));
  Put32(out, static_cast<uint32_t>(v_count));
  Put32(out, static_cast<uint32_t>(words.size()));
  for (float f : lo) PutF(out, f);
  Put32(out, static_cast<uint32_t>(edge_words.size()));
  for (float f : hi) PutF(out, f);
  Put32(out, 0);
  for (uint64_t v = 0; v < v_count; ++v) {
    for (int a = 0; a < 3; ++a) PutF(out, src.vertices[3 * v + a]);
    PutF(out, 1.0f);
  }
  for (uint32_t i : src.indices) Put32(out, i);
  for (uint32_t w : words) Put32(out, w);
  for (uint32_t o : offsets) Put32(out, o);
  const uint64_t attribute_count = zcol ? (t_count + 1) & ~uint64_t{1} : t_count;
  for (uint64_t t = 0; t < attribute_count; ++t) Put16(out, t < src.attributes.size() ? src.attributes[t] : 0);
  while (out.size() % 4 != 0) out.push_back(0);
  if (zcol) {
    for (uint64_t t = 0; t < t_count; ++t) {
      for (int k = 0; k < 3; ++k) PutF(out, 0.0f);
    }
    for (float f : src.edge_points) PutF(out, f);
    for (uint64_t e = 0; e < e_count; ++e) {
      for (int k = 0; k < 3; ++k) PutF(out, 3 * e + k < src.edge_normals.size() ? src.edge_normals[3 * e + k] : 0.0f);
    }
    for (uint32_t w : edge_words) Put32(out, w);
    for (uint32_t o : edge_offsets) Put32(out, o);
  }
  return out;
}

CollisionMeshSource HeightFieldSource(uint32_t w, uint32_t h, const std::vector<float>& heights, float spacing,
                                      uint32_t cell_size) {
  CollisionMeshSource src;
  std::memcpy(src.magic, "QHCL", 4);
  src.cell_size = cell_size;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      src.vertices.insert(src.vertices.end(), {x * spacing, heights[y * uint64_t{w} + x], y * spacing});
    }
  }
  for (uint32_t y = 0; y + 1 < h; ++y) {
    for (uint32_t x = 0; x + 1 < w; ++x) {
      const uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
      src.indices.insert(src.indices.end(), {a, c, b, b, c, d});
    }
  }
  return src;
}

std::vector<uint8_t> BuildHeightFieldImage(uint32_t w, uint32_t h, const std::vector<float>& heights, float spacing,
                                           uint32_t cell_size) {
  return BuildCollisionMeshImage(HeightFieldSource(w, h, heights, spacing, cell_size));
}

}  // namespace formats
