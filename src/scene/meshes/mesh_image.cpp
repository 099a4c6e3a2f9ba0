#include "scene/meshes/mesh_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics_device/texture_image.h"
#include "runtime/archive/byte_order.h"
#include "runtime/util/vertex_format.h"

namespace qor::gfxt {

namespace {

float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

void LoadBox(const uint8_t* p, float (&box)[6]) {
  for (int i = 0; i < 6; ++i) box[i] = LoadF32(p + 4 * i);
}

}  // namespace

bool SplitsPositions(uint32_t image_flags, uint32_t format) {
  return !(image_flags & kMeshSingleBuffer) && (image_flags & kMeshSplitPositions) && std::popcount(format & 0xFFFFu) > 1;
}

MeshImage::MeshImage(const void* image, uint64_t size, bool prefix_only)
    : bytes_(static_cast<const uint8_t*>(image)), size_(size) {
  valid_ = bytes_ != nullptr && Validate(prefix_only);
}

bool MeshImage::Validate(bool prefix_only) {
  if (size_ < kMeshHeaderSize) return false;
  const uint8_t* b = bytes_;
  MeshHeader& h = header_;
  h.flags = util::LoadU32(b + 0x0C);
  h.material_count = util::LoadU16(b + 0x10);
  h.primitive_count = util::LoadU16(b + 0x12);
  h.node_bounds_count = util::LoadU16(b + 0x14);
  h.geometry_count = util::LoadU16(b + 0x16);
  h.texture_count = util::LoadU16(b + 0x18);
  h.material_offset = util::LoadU32(b + 0x1C);
  h.primitive_offset = util::LoadU32(b + 0x20);
  h.node_bounds_offset = util::LoadU32(b + 0x24);
  h.prefix_size = util::LoadU32(b + 0x28);
  h.texture_offset = util::LoadU32(b + 0x2C);
  LoadBox(b + 0x30, h.box);

  // The tables read after loading lie inside the prefix, the prefix inside the image.
  const uint64_t prefix = h.prefix_size;
  if (prefix < kMeshHeaderSize || prefix > size_) return false;
  if (!Fits(h.material_offset, kMaterialRecordSize * h.material_count, prefix) ||
      !Fits(h.primitive_offset, kPrimitiveRecordSize * h.primitive_count, prefix) ||
      !Fits(h.node_bounds_offset, kNodeBoundsRecordSize * h.node_bounds_count, prefix))
    return false;
  if (prefix_only) return true;

  if (!Fits(h.prefix_size, 4ull * h.geometry_count, size_) || !Fits(h.texture_offset, 4ull * h.texture_count, size_))
    return false;
  for (uint32_t i = 0; i < h.geometry_count; ++i) {
    const uint64_t at = util::LoadU32(b + h.prefix_size + 4ull * i);
    if (!Fits(at, kGeometryRecordSize, size_)) return false;
    const uint8_t* g = b + at;
    const uint32_t vertex_count = util::LoadU32(g + 0x04);
    const uint32_t vertex_size = util::LoadU32(g + 0x08);
    const uint32_t format = util::LoadU32(g + 0x10);
    const uint32_t index_size = util::LoadU32(g + 0x18);
    const uint32_t width = util::LoadU32(g + 0x20) != 0 ? 4 : 2;
    const uint64_t stride = util::VertexStrideFromFormat(format);
    if (vertex_count == 0 || stride == 0 || vertex_size < stride * vertex_count) return false;
    if (SplitsPositions(h.flags, format) && vertex_size < uint64_t{util::VertexStreamElementSize(0, 0)} * vertex_count) return false;
    if (index_size == 0 || index_size % width != 0) return false;
    if (!Fits(at + util::LoadU32(g + 0x0C), vertex_size, size_) || !Fits(at + util::LoadU32(g + 0x1C), index_size, size_))
      return false;
  }
  for (uint32_t i = 0; i < h.texture_count; ++i) {
    const uint64_t at = util::LoadU32(b + h.texture_offset + 4ull * i);
    if (!Fits(at, sizeof(gfx::QtexHeader), size_)) return false;
  }
  return true;
}

MeshMaterialRecord MeshImage::Material(uint32_t i) const {
  const uint8_t* m = bytes_ + header_.material_offset + kMaterialRecordSize * i;
  MeshMaterialRecord r{};
  r.id = util::LoadU32(m);
  r.shader_set = util::LoadU32(m + 4);
  r.pixel_count = std::min(util::LoadU32(m + 8), kMaxPixelTextures);
  r.vertex_count = std::min(util::LoadU32(m + 140), kMaxVertexTextures);
  for (uint32_t t = 0; t < kMaxPixelTextures; ++t) {
    r.pixel_textures[t] = util::LoadU32(m + 12 + 4 * t);
    for (uint32_t k = 0; k < 4; ++k) r.pixel_samplers[t][k] = std::min<uint8_t>(m[76 + 4 * t + k], 2);
  }
  for (uint32_t t = 0; t < kMaxVertexTextures; ++t) {
    r.vertex_textures[t] = util::LoadU32(m + 144 + 4 * t);
    for (uint32_t k = 0; k < 4; ++k) r.vertex_samplers[t][k] = std::min<uint8_t>(m[160 + 4 * t + k], 2);
  }
  r.parameters = m + 176;
  return r;
}

MeshPrimitiveRecord MeshImage::Primitive(uint32_t i) const {
  const uint8_t* p = bytes_ + header_.primitive_offset + kPrimitiveRecordSize * i;
  MeshPrimitiveRecord r{};
  r.material = util::LoadU16(p);
  r.geometry = util::LoadU16(p + 2);
  r.node = util::LoadU32(p + 4);
  r.first_index = util::LoadU32(p + 8);
  r.index_count = util::LoadU32(p + 12);
  LoadBox(p + 16, r.box);
  return r;
}

MeshNodeBoundsRecord MeshImage::NodeBounds(uint32_t i) const {
  const uint8_t* p = bytes_ + header_.node_bounds_offset + kNodeBoundsRecordSize * i;
  MeshNodeBoundsRecord r{};
  r.node = util::LoadU16(p);
  LoadBox(p + 4, r.box);
  return r;
}

MeshGeometryRecord MeshImage::Geometry(uint32_t i) const {
  const uint32_t at = util::LoadU32(bytes_ + header_.prefix_size + 4ull * i);
  const uint8_t* g = bytes_ + at;
  MeshGeometryRecord r{};
  r.vertex_count = util::LoadU32(g + 0x04);
  r.vertex_size = util::LoadU32(g + 0x08);
  r.vertices = g + util::LoadU32(g + 0x0C);
  r.format = util::LoadU32(g + 0x10);
  r.index_size = util::LoadU32(g + 0x18);
  r.indices = g + util::LoadU32(g + 0x1C);
  r.wide_indices = util::LoadU32(g + 0x20) != 0;
  r.index_count = r.index_size / (r.wide_indices ? 4 : 2);
  return r;
}

const uint8_t* MeshImage::Texture(uint32_t i, uint64_t* bytes_left) const {
  const uint32_t at = util::LoadU32(bytes_ + header_.texture_offset + 4ull * i);
  *bytes_left = size_ - at;
  return bytes_ + at;
}

bool MeshImage::PrimitiveUsable(const MeshPrimitiveRecord& p, const uint32_t* geometry_index_counts) const {
  if (p.material >= header_.material_count || p.geometry >= header_.geometry_count) return false;
  return uint64_t{p.first_index} + p.index_count <= geometry_index_counts[p.geometry];
}

}  // namespace qor::gfxt
