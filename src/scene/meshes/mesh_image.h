#pragma once
// Reading mesh images: the header, material, primitive and node-bounds records and the
// geometry records, with one validation pass that every user runs before reading.
#include <cstddef>
#include <cstdint>

namespace qor::gfxt {

inline constexpr uint32_t kMeshEmbeddedTextures = 0x1;
inline constexpr uint32_t kMeshSingleBuffer = 0x2;
inline constexpr uint32_t kMeshSplitPositions = 0x4;
inline constexpr uint32_t kVertexBlendWeight = 0x200;
inline constexpr uint32_t kMaxPixelTextures = 16;
inline constexpr uint32_t kMaxVertexTextures = 4;

inline constexpr uint64_t kMeshHeaderSize = 0x48;
inline constexpr uint64_t kMaterialRecordSize = 304;
inline constexpr uint64_t kPrimitiveRecordSize = 40;
inline constexpr uint64_t kNodeBoundsRecordSize = 28;
inline constexpr uint64_t kGeometryRecordSize = 0x24;

// Whether a geometry of an image with these flags gets its positions (12 bytes a vertex,
// whatever the format) in a buffer of their own: split images, not single-buffer, more
// than one stream.
bool SplitsPositions(uint32_t image_flags, uint32_t format);

struct MeshHeader {
  uint32_t flags;
  uint16_t material_count;
  uint16_t primitive_count;
  uint16_t node_bounds_count;
  uint16_t geometry_count;
  uint16_t texture_count;
  uint32_t material_offset;
  uint32_t primitive_offset;
  uint32_t node_bounds_offset;
  uint32_t prefix_size;  // also the offset of the geometry offset table
  uint32_t texture_offset;
  float box[6];
};

struct MeshMaterialRecord {
  uint32_t id;
  uint32_t shader_set;
  uint32_t pixel_count;  // clamped to 16
  uint32_t pixel_textures[16];
  uint8_t pixel_samplers[16][4];  // filter, address U, V clamped to 0-2
  uint32_t vertex_count;          // clamped to 4
  uint32_t vertex_textures[4];
  uint8_t vertex_samplers[4][4];
  const uint8_t* parameters;  // 128 bytes
};

struct MeshPrimitiveRecord {
  uint16_t material;
  uint16_t geometry;
  uint32_t node;
  uint32_t first_index;
  uint32_t index_count;
  float box[6];
};

struct MeshNodeBoundsRecord {
  uint16_t node;
  float box[6];
};

struct MeshGeometryRecord {
  uint32_t vertex_count;
  uint32_t vertex_size;
  const uint8_t* vertices;
  uint32_t format;
  uint32_t index_size;
  const uint8_t* indices;
  bool wide_indices;
  uint32_t index_count;  // index_size / index width
};

// A view of an image. Valid() is the image's soundness: the header and every table fit
// the image, the material, primitive and node-bounds tables lie inside the prefix (they
// are read after the bulk may be gone), every geometry record and its vertex and index
// data fit, vertex data holds vertex count x stride bytes (and the split-off positions
// where SplitsPositions), and each texture offset
// leaves room for a texture header. Primitives are checked one by one (PrimitiveUsable).
class MeshImage {
 public:
  // With `prefix_only` the image is the table prefix alone: only the header and the
  // tables read after loading are checked, and Geometry and Texture may not be used.
  MeshImage(const void* image, uint64_t size, bool prefix_only = false);

  bool Valid() const { return valid_; }
  const MeshHeader& header() const { return header_; }
  const uint8_t* bytes() const { return bytes_; }

  MeshMaterialRecord Material(uint32_t i) const;
  MeshPrimitiveRecord Primitive(uint32_t i) const;
  MeshNodeBoundsRecord NodeBounds(uint32_t i) const;
  // Only on the whole image (not after the prefix copy).
  MeshGeometryRecord Geometry(uint32_t i) const;
  const uint8_t* Texture(uint32_t i, uint64_t* bytes_left) const;

  // The primitive names an existing material and geometry (counts of the image) and its
  // index range lies inside that geometry's indices.
  bool PrimitiveUsable(const MeshPrimitiveRecord& p, const uint32_t* geometry_index_counts) const;

 private:
  bool Validate(bool prefix_only);

  const uint8_t* bytes_;
  uint64_t size_;
  MeshHeader header_{};
  bool valid_ = false;
};

}  // namespace qor::gfxt
