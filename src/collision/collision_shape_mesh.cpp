#include "collision/collision_shape_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/collision_records.h"

namespace zk {

const TypeTag CollisionShapeMesh::kTypeTag{"CollisionShapeMesh"};
const TypeTag CollisionShapeHeightField::kTypeTag{"CollisionShapeHeightField"};

CollisionShapeMesh::CollisionShapeMesh(uint32_t kind, uint64_t category_bits, const void* image, uint64_t size,
                                       const char* name)
    : CollisionShape3D(kind, category_bits, name) {
  Bind(image, size);
}

CollisionShapeMesh::CollisionShapeMesh(uint64_t category_bits, const void* image, uint64_t size, const char* name)
    : CollisionShapeMesh(kShapeMesh, category_bits, image, size, name) {}

CollisionShapeMesh::CollisionShapeMesh(uint64_t category_bits, qor::memory::AllocatorBase* allocator, const char* name)
    : CollisionShape3D(kShapeMesh, category_bits, name), allocator_(allocator) {
  UpdateLocalBounds();
}

CollisionShapeMesh::~CollisionShapeMesh() { ReleaseOwned(); }

void CollisionShapeMesh::ReleaseOwned() {
  if (owned_ != nullptr && allocator_ != nullptr) allocator_->Free(owned_);
  owned_ = nullptr;
}

void CollisionShapeMesh::Bind(const void* image, uint64_t size) {
  BindCollisionMeshImage(image, size, &image_);
  // A valid image has a cell size of at least 1, so the inverse is finite.
  inverse_cell_size_ = image_.valid() ? 1.0f / static_cast<float>(image_.header->cell_size) : 0.0f;
  UpdateLocalBounds();
}

void CollisionShapeMesh::UpdateLocalBounds() {
  if (!image_.valid()) {
    const float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    const float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    StoreLocalBounds(min, max);
    return;
  }
  StoreLocalBounds(image_.header->bounds_min, image_.header->bounds_max);
}

bool CollisionShapeMesh::BuildFromTriangles(const float* vertices, uint32_t vertex_count, const uint32_t* indices,
                                            uint32_t index_count) {
  if (allocator_ == nullptr) return false;
  image_ = CollisionMeshImage{};
  ReleaseOwned();
  const uint64_t t = index_count / 3;
  const uint64_t size = 68 + 16 * uint64_t{vertex_count} + 4 * uint64_t{index_count} + 4 * (t + 1) + 4 + 2 * (t + 1);
  // List entries hold index positions and the count in 20 bits.
  bool consistent = index_count % 3 == 0 && vertex_count != 0 && index_count < (1u << 20);
  for (uint32_t i = 0; consistent && i < index_count; ++i) consistent = indices[i] < vertex_count;
  for (uint64_t i = 0; consistent && i < 3 * uint64_t{vertex_count}; ++i) consistent = std::isfinite(vertices[i]);
  if (!consistent) {
    Bind(nullptr, 0);
    return false;
  }
  auto* block = static_cast<uint8_t*>(allocator_->Allocate(size, 16));
  if (block == nullptr) {
    Bind(nullptr, 0);
    return false;
  }
  std::memset(block, 0, size);
  owned_ = block;
  CollisionMeshHeader h{};
  std::memcpy(h.magic, "QMCL", 4);
  h.cells_x = h.cells_y = h.cells_z = 1;
  h.index_count = index_count;
  h.vertex_count = vertex_count;
  h.list_word_count = static_cast<uint32_t>(t + 1);
  for (int a = 0; a < 3; ++a) {
    h.bounds_min[a] = h.bounds_max[a] = vertices[a];
    for (uint32_t v = 1; v < vertex_count; ++v) {
      h.bounds_min[a] = std::min(h.bounds_min[a], vertices[3 * v + a]);
      h.bounds_max[a] = std::max(h.bounds_max[a], vertices[3 * v + a]);
    }
  }
  double d2 = 0;
  for (int a = 0; a < 3; ++a) d2 += double(h.bounds_max[a] - h.bounds_min[a]) * (h.bounds_max[a] - h.bounds_min[a]);
  // The diagonal's integer part, low 16 bits; at least 1 so that the inverse stays finite.
  h.cell_size = std::max<uint32_t>(static_cast<uint32_t>(std::min(std::sqrt(d2), 4.0e9)) & 0xFFFF, 1);
  std::memcpy(block, &h, sizeof(h));
  auto* out_vertices = reinterpret_cast<float*>(block + 68);
  for (uint32_t v = 0; v < vertex_count; ++v) {
    for (int a = 0; a < 3; ++a) out_vertices[4 * v + a] = vertices[3 * v + a];
    out_vertices[4 * v + 3] = 1.0f;
  }
  auto* out_indices = reinterpret_cast<uint32_t*>(block + 68 + 16 * uint64_t{vertex_count});
  std::memcpy(out_indices, indices, 4 * uint64_t{index_count});
  uint32_t* lists = out_indices + index_count;
  lists[0] = static_cast<uint32_t>(t << 12);
  for (uint64_t k = 0; k < t; ++k) {
    const float* c[3] = {vertices + 3 * indices[3 * k], vertices + 3 * indices[3 * k + 1],
                         vertices + 3 * indices[3 * k + 2]};
    uint32_t sel = 0;
    for (int a = 0; a < 3; ++a) {
      const float x = c[0][a], y = c[1][a], z = c[2][a];
      const uint32_t largest = x > y ? (x > z ? 0 : 2) : (y > z ? 1 : 2);
      const uint32_t smallest = y > x ? (z > x ? 0 : 2) : (z > y ? 1 : 2);
      sel |= smallest << (2 * a) | largest << (6 + 2 * a);
    }
    lists[k + 1] = static_cast<uint32_t>(3 * k) << 12 | sel;
  }
  lists[t + 1] = 0;  // the single cell's list starts at word 0
  Bind(block, size);
  return image_.valid();
}

bool CollisionShapeMesh::GetCellRange(const float min[3], const float max[3], CollisionCellRange* out) const {
  if (!image_.valid()) return false;
  const uint32_t counts[3] = {GetCellCountX(), GetCellCountY(), GetCellCountZ()};
  const float* origin = image_.header->bounds_min;
  for (int a = 0; a < 3; ++a) {
    const float last = static_cast<float>(counts[a] - 1);
    const float lo = (min[a] - origin[a]) * inverse_cell_size_;
    const float hi = (max[a] - origin[a] + kCollisionZero) * inverse_cell_size_;
    if (std::isnan(lo) || std::isnan(hi)) return false;
    // Clamped before the conversion: a float outside the int range has no defined result.
    out->lo[a] = static_cast<int32_t>(std::clamp(lo, 0.0f, last));
    out->hi[a] = static_cast<int32_t>(std::clamp(hi, -1.0f, last));
    out->hi[a] = std::max(out->hi[a], out->lo[a]);
  }
  return true;
}

// A height field asks the partner's height-field slot and a mesh its mesh slot. Every
// class that answers meshes also forwards its height-field slot (sphere, box, line and
// capsule hand it back to the mesh answers, a group tests its members), so both kinds
// reach the same tests; a direct call of a box's, line's, capsule's or group's
// height-field slot thus answers as its mesh slot does, not false.
bool CollisionShapeMesh::Test(const CollisionShape& other, const CollisionQueryOption& option,
                              CollisionHitRecord* hit) const {
  if (!IsValid()) {
    BeginTest(hit);
    return false;
  }
  return GetKind() == kShapeHeightField ? other.TestHeightField(*this, option, hit) : other.TestMesh(*this, option, hit);
}

bool CollisionShapeMesh::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return Test(other, option, hit);
}

}  // namespace zk
