#pragma once
// Baked triangle collision images ("QMCL" meshes, "QHCL" height fields, "ZCOL" meshes
// with an edge grid): a 68-byte header, vertices, indices, per-cell triangle lists, cell
// offsets and triangle attributes, and for "ZCOL" the edge arrays. Binding checks the
// whole image against its size once, so that queries can read the views unchecked.
#include <cstdint>

namespace zk {

struct CollisionMeshHeader {
  char magic[4];
  uint32_t cell_size;
  uint32_t cells_x;
  uint32_t cells_y;
  uint32_t cells_z;
  uint32_t index_count;
  uint32_t edge_count;
  uint32_t vertex_count;
  uint32_t list_word_count;
  float bounds_min[3];
  uint32_t edge_list_word_count;
  float bounds_max[3];
  uint32_t unused;
};
static_assert(sizeof(CollisionMeshHeader) == 68);

inline constexpr uint32_t kCollisionNoList = 0xFFFFFFFFu;

// Views into a bound image; all null while unbound or rejected.
struct CollisionMeshImage {
  const CollisionMeshHeader* header = nullptr;
  const float* vertices = nullptr;  // x, y, z, w per vertex
  const uint32_t* indices = nullptr;
  const uint32_t* lists = nullptr;
  const uint32_t* cells = nullptr;
  const uint16_t* attributes = nullptr;
  // "ZCOL" only.
  const float* triangle_records = nullptr;
  const float* edge_points = nullptr;
  const float* edge_records = nullptr;
  const uint32_t* edge_lists = nullptr;
  const uint32_t* edge_cells = nullptr;
  uint64_t size = 0;

  bool valid() const { return header != nullptr; }
  uint32_t triangle_count() const { return header->index_count / 3; }
  uint64_t cell_count() const { return uint64_t{header->cells_x} * header->cells_y * header->cells_z; }
  const float* Vertex(uint32_t v) const { return vertices + 4 * uint64_t{v}; }
};

enum class CollisionMeshImageError : uint32_t {
  kNone = 0,
  kTruncated,   // shorter than its header or its arrays
  kMisaligned,  // not on a 4-byte boundary
  kMagic,       // none of the three magics
  kGrid,        // cell size 0, a cell count of 0 or above 65535, bounds not finite or inverted
  kIndices,     // index count not a multiple of 3, or an index past the vertices
  kVertices,    // a vertex coordinate not finite
  kLists,       // a cell offset or list entry outside the lists or naming no triangle
  kEdges,       // the same for the edge lists of "ZCOL"
};

// Binds [data, data + size): fills the views and answers kNone, or leaves `out` empty.
CollisionMeshImageError BindCollisionMeshImage(const void* data, uint64_t size, CollisionMeshImage* out);

}  // namespace zk
