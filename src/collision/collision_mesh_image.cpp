#include "collision/collision_mesh_image.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace zk {

namespace {

using Error = CollisionMeshImageError;

bool IsMagic(const char* m, const char* want) { return std::memcmp(m, want, 4) == 0; }

// Checks every cell's list: an offset inside the list words (or "none"), a count that
// fits, and entries whose triangle exists. `shift` is where the count and entry values
// start; `entry_ok` checks one entry's payload.
template <class EntryOk>
bool CheckLists(const uint32_t* cells, uint64_t cell_count, const uint32_t* words, uint64_t word_count, int shift,
                EntryOk entry_ok) {
  for (uint64_t c = 0; c < cell_count; ++c) {
    const uint32_t offset = cells[c];
    if (offset == kCollisionNoList) continue;
    if (offset >= word_count) return false;
    const uint64_t k = words[offset] >> shift;
    if (k > word_count - offset - 1) return false;
    for (uint64_t j = 1; j <= k; ++j) {
      if (!entry_ok(words[offset + j])) return false;
    }
  }
  return true;
}

Error Check(const uint8_t* base, uint64_t size, CollisionMeshImage& v) {
  if (size < sizeof(CollisionMeshHeader)) return Error::kTruncated;
  if ((reinterpret_cast<uintptr_t>(base) & 3) != 0) return Error::kMisaligned;
  const auto* h = reinterpret_cast<const CollisionMeshHeader*>(base);
  const bool zcol = IsMagic(h->magic, "ZCOL");
  if (!zcol && !IsMagic(h->magic, "QMCL") && !IsMagic(h->magic, "QHCL")) return Error::kMagic;
  for (uint32_t n : {h->cells_x, h->cells_y, h->cells_z}) {
    if (n == 0 || n > 0xFFFF) return Error::kGrid;
  }
  if (h->cell_size == 0) return Error::kGrid;
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(h->bounds_min[a]) || !std::isfinite(h->bounds_max[a]) || h->bounds_min[a] > h->bounds_max[a]) {
      return Error::kGrid;
    }
  }
  if (h->index_count % 3 != 0) return Error::kIndices;
  const uint64_t vertices = h->vertex_count, indices = h->index_count, words = h->list_word_count;
  const uint64_t triangles = indices / 3;
  const uint64_t cells = uint64_t{h->cells_x} * h->cells_y * h->cells_z;
  // Every count is below 2^32 and there are at most 2^48 cells: no sum below overflows.
  uint64_t at = sizeof(CollisionMeshHeader);
  const uint64_t vertex_at = at;
  at += 16 * vertices;
  const uint64_t index_at = at;
  at += 4 * indices;
  const uint64_t list_at = at;
  at += 4 * words;
  const uint64_t cell_at = at;
  at += 4 * cells;
  const uint64_t attribute_at = at;
  at += 2 * triangles;
  if (at > size) return Error::kTruncated;
  uint64_t record_at = 0, point_at = 0, edge_record_at = 0, edge_list_at = 0, edge_cell_at = 0;
  const uint64_t edges = h->edge_count, edge_words = h->edge_list_word_count;
  if (zcol) {
    at = attribute_at + 2 * ((triangles + 1) & ~uint64_t{1});
    record_at = at;
    at += 12 * triangles;
    point_at = at;
    at += 24 * edges;
    edge_record_at = at;
    at += 12 * edges;
    edge_list_at = at;
    at += 4 * edge_words;
    edge_cell_at = at;
    at += 4 * cells;
    if (at > size) return Error::kTruncated;
  }
  const auto* index = reinterpret_cast<const uint32_t*>(base + index_at);
  for (uint64_t i = 0; i < indices; ++i) {
    if (index[i] >= vertices) return Error::kIndices;
  }
  const auto* vertex = reinterpret_cast<const float*>(base + vertex_at);
  for (uint64_t i = 0; i < vertices; ++i) {
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(vertex[4 * i + a])) return Error::kVertices;
    }
  }
  const auto* list = reinterpret_cast<const uint32_t*>(base + list_at);
  const auto* cell = reinterpret_cast<const uint32_t*>(base + cell_at);
  const bool lists_ok = CheckLists(cell, cells, list, words, 12, [&](uint32_t entry) {
    const uint64_t p = entry >> 12;
    if (p % 3 != 0 || p + 2 >= indices) return false;
    for (int s = 0; s < 6; ++s) {
      if (((entry >> (2 * s)) & 3) == 3) return false;
    }
    return true;
  });
  if (!lists_ok) return Error::kLists;
  if (zcol) {
    const auto* edge_list = reinterpret_cast<const uint32_t*>(base + edge_list_at);
    const auto* edge_cell = reinterpret_cast<const uint32_t*>(base + edge_cell_at);
    const bool edges_ok = CheckLists(edge_cell, cells, edge_list, edge_words, 6, [&](uint32_t entry) {
      const uint64_t i = entry >> 6;
      return i + 1 < 2 * edges;
    });
    if (!edges_ok) return Error::kEdges;
    v.triangle_records = reinterpret_cast<const float*>(base + record_at);
    v.edge_points = reinterpret_cast<const float*>(base + point_at);
    v.edge_records = reinterpret_cast<const float*>(base + edge_record_at);
    v.edge_lists = edge_list;
    v.edge_cells = edge_cell;
  }
  v.header = h;
  v.vertices = vertex;
  v.indices = index;
  v.lists = list;
  v.cells = cell;
  v.attributes = reinterpret_cast<const uint16_t*>(base + attribute_at);
  v.size = size;
  return Error::kNone;
}

}  // namespace

CollisionMeshImageError BindCollisionMeshImage(const void* data, uint64_t size, CollisionMeshImage* out) {
  *out = CollisionMeshImage{};
  if (data == nullptr) return Error::kTruncated;
  CollisionMeshImage views;
  const Error e = Check(static_cast<const uint8_t*>(data), size, views);
  if (e == Error::kNone) *out = views;
  return e;
}

}  // namespace zk
