#pragma once
// Kind 8: triangle collision over a baked image ("QMCL", "QHCL" or "ZCOL") kept in place,
// or over an image the shape builds itself from vertex and index arrays. Kind 9, the
// height field, differs only in its kind and type tag.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "collision/collision_mesh_image.h"
#include "collision/collision_shape_3d.h"
#include "runtime/memory/allocator.h"

namespace zk {

struct MeshQuerySpace;

struct CollisionCellRange {
  int32_t lo[3];
  int32_t hi[3];
};

class CollisionShapeMesh : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;

  // Binds [image, image + size); an image that fails its checks leaves the shape invalid.
  CollisionShapeMesh(uint32_t kind, uint64_t category_bits, const void* image, uint64_t size,
                     const char* name = "CollisionShapeMesh");
  CollisionShapeMesh(uint64_t category_bits, const void* image, uint64_t size, const char* name = "CollisionShapeMesh");
  // Without data; BuildFromTriangles takes its block from the allocator.
  CollisionShapeMesh(uint64_t category_bits, qor::memory::AllocatorBase* allocator,
                     const char* name = "CollisionShapeMesh");
  ~CollisionShapeMesh() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  bool IsValid() const override { return image_.valid(); }
  void UpdateLocalBounds() override;

  // Builds a one-cell "QMCL" image of the triangles and binds it; false (shape left
  // without data) when the arrays are inconsistent or no block can be had.
  bool BuildFromTriangles(const float* vertices, uint32_t vertex_count, const uint32_t* indices, uint32_t index_count);

  // The clamped cell range of a local-space box. Coordinates are clamped in float before
  // the conversion, so far or huge values land on the edge cells; false when any is NaN.
  bool GetCellRange(const float min[3], const float max[3], CollisionCellRange* out) const;
  float GetInverseCellSize() const { return inverse_cell_size_; }
  uint32_t GetCellCountX() const { return image_.valid() ? image_.header->cells_x & 0xFFFF : 0; }
  uint32_t GetCellCountY() const { return image_.valid() ? image_.header->cells_y & 0xFFFF : 0; }
  uint32_t GetCellCountZ() const { return image_.valid() ? image_.header->cells_z & 0xFFFF : 0; }
  const CollisionMeshImage& GetImage() const { return image_; }
  const void* GetOwnedBlock() const { return owned_; }

  uint32_t GetEdgeEndPointCount() const { return image_.edge_points != nullptr ? 2 * image_.header->edge_count : 0; }
  const float* GetEdgeEndPoint(uint32_t i) const { return image_.edge_points + 3 * uint64_t{i}; }
  const float* GetEdgeRecord(uint32_t i) const { return image_.edge_records + 3 * uint64_t{i / 2}; }
  bool CellHasEdges(uint32_t c) const { return image_.edge_cells != nullptr && image_.edge_cells[c] != kCollisionNoList; }
  uint32_t GetCellEdgeCount(uint32_t c) const { return image_.edge_lists[image_.edge_cells[c]] >> 6; }
  const uint32_t* GetCellEdges(uint32_t c) const { return image_.edge_lists + image_.edge_cells[c] + 1; }

  // Where a walk met a triangle: its index position, corners, cell and list entry.
  struct WalkStep {
    uint32_t p;
    const float* corner[3];
    uint32_t cell;
    uint32_t ix, iy, iz;
    uint32_t entry;
  };
  // Visits, in walk order, every triangle whose box overlaps the local-space box (closed
  // intervals), each once: cells z, then y, then x fastest; a triangle listed in several
  // cells of the range is met in the first of them. False when the box misses the bounds.
  template <class Visit>
  bool WalkTriangles(const float qmin[3], const float qmax[3], Visit&& visit) const;

  using CollisionShape::Test;
  bool Test(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  // A group partner: handed back to the group's mesh or height-field slot, which tests
  // its members against this mesh.
  bool TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                 CollisionHitRecord* hit) const override;

  // A world-space sphere: the closest triangle within the radius.
  bool QuerySphere(const float centre[3], float radius, const CollisionQueryOption& option,
                   CollisionHitRecord* hit) const;
  // A sphere shape against this mesh; the record names the mesh as shape A.
  bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                  CollisionHitRecord* hit) const override;

  // A world capsule: a sphere of `radius` moving from start along delta; the triangle
  // touched first, with the fraction of the way in the record's time field.
  bool QueryCapsule(const float start[3], const float delta[3], float radius, const CollisionQueryOption& option,
                    CollisionHitRecord* hit) const;
  bool QueryCapsuleSimple(const float start[3], const float delta[3], float radius, CollisionHitRecord* hit) const;
  // A capsule shape read as a sphere moving along its segment; the record names the mesh
  // and the capsule.
  bool TestCapsule(const CollisionShape& other, const CollisionQueryOption& option,
                   CollisionHitRecord* hit) const override;
  // A capsule shape placed in the mesh's local space: its start, segment, radius and the
  // box (min x, y, z, max x, y, z) around them. False when the mesh's world matrix has no
  // inverse.
  static bool GetLocalCapsule(const CollisionShape3D& capsule, const CollisionShapeMesh& mesh, float start[3],
                              float segment[3], float* radius, float box[6]);

  // A world sphere moving from start along delta: the triangle it comes closest to (a
  // crossed triangle first), with the world squared distance between the reported
  // surface and query points in the record's time field.
  bool SweepSphere(const float start[3], const float delta[3], float radius, const CollisionQueryOption& option,
                   CollisionHitRecord* hit) const;
  bool SweepSphereSimple(const float start[3], const float delta[3], float radius, CollisionHitRecord* hit) const;
  // A capsule-shaped partner read as the swept sphere.
  bool TestSweptSphere(const CollisionShape& other, const CollisionQueryOption& option,
                       CollisionHitRecord* hit) const override;

  // An oriented world box (centre, half extents, rotation x, y, z, w): the contact
  // nearest the centre.
  bool QueryBox(const float centre[3], const float half_extents[3], const float rotation[4],
                const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  bool TestBox(const CollisionShape& other, const CollisionQueryOption& option,
               CollisionHitRecord* hit) const override;

  // A world segment from start to start + delta: the hit nearest the start, with its
  // squared distance along the segment in the record's time field.
  bool QueryLine(const float start[3], const float delta[3], const CollisionQueryOption& option,
                 CollisionHitRecord* hit) const;
  bool QueryLineSimple(const float start[3], const float delta[3], CollisionHitRecord* hit) const;
  // Our own form of QueryLine for callers that want only the nearest hit (the worlds'
  // rays). It reports what QueryLine reports (the same triangle, point, distance, normal
  // and attribute; among triangles at exactly the same distance, the first met along the
  // segment), but visits only the cells the segment crosses, nearest first, tests a
  // triangle met in several of them once, and stops as soon as no cell left can hold a
  // nearer hit. The record's
  // cell fields name the cell in which the triangle was met. With a triangle callback it
  // runs QueryLine, whose callback sees every accepted triangle in walk order.
  bool QueryLineNearest(const float start[3], const float delta[3], const CollisionQueryOption& option,
                        CollisionHitRecord* hit) const;
  // A line shape: its world segment against the mesh; the record names the mesh and the line.
  bool TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  // The highest surface at world (x, z) not above `top`, both faces counting; only
  // option flag kNormals is read.
  bool ProbeHeight(float x, float z, float top, const CollisionQueryOption& option, CollisionHitRecord* hit) const;

 private:
  bool QueryCapsuleLocal(const float s[3], const float d[3], float r, const float qmin[3], const float qmax[3],
                         const MeshQuerySpace& space, const float correction_delta[3],
                         const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // The two triangle passes of a moving sphere: first contact, or closest approach.
  enum class SpherePass { kFirstContact, kClosest };
  // Shared by QueryCapsule and SweepSphere: the fall-backs, the bounds pre-test and the
  // move into query space, then the pass.
  bool MovingSphereQuery(SpherePass pass, const float start[3], const float delta[3], float radius,
                         const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // Shared by TestCapsule and TestSweptSphere.
  bool MovingSphereTest(SpherePass pass, const CollisionShape& other, const CollisionQueryOption& option,
                        CollisionHitRecord* hit) const;
  bool SweepSphereLocal(const float s[3], const float d[3], float r, const float qmin[3], const float qmax[3],
                        const MeshQuerySpace& space, const CollisionQueryOption& option,
                        CollisionHitRecord* hit) const;
  bool QueryBoxFrame(const qor::math::Matrix34& frame, const float half[3], const CollisionQueryOption& option,
                     CollisionHitRecord* hit) const;
  // QueryLine's steps before its kernel, then the kernel of the chosen walk.
  enum class LineWalk { kCellRange, kAlongSegment };
  bool LineQuery(LineWalk walk, const float start[3], const float delta[3], const CollisionQueryOption& option,
                 CollisionHitRecord* hit) const;
  bool QueryLineKernel(const float p[3], const float d[3], const float world_start[3], const float world_delta[3],
                       const MeshQuerySpace& space, const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // QueryLineNearest's walk: the cells along the local segment p + s d, front to back.
  bool QueryLineAlongKernel(const float p[3], const float d[3], const float world_start[3],
                            const float world_delta[3], const MeshQuerySpace& space,
                            const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // The best triangle of a walk, in query space.
  struct MeshBest {
    WalkStep step;
    float point[3];
    float corners[3][3];
    float world_normal[3];
  };
  // The sphere pass: centre p and radius r in query space; the world centre and radius
  // give the record's distance and correction.
  bool QuerySphereLocal(const float p[3], float r, const float qmin[3], const float qmax[3],
                        const MeshQuerySpace& space, const float world_centre[3], float world_radius,
                        const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // A segment's local query box, clipped to the local bounds; false when it misses them.
  bool LineQueryBox(const float p[3], const float d[3], float qmin[3], float qmax[3]) const;
  // The record fields naming the best triangle: its attribute, the mesh, the cell and
  // entry where it was met, the mesh's category bits.
  void FillTriangleFields(const WalkStep& step, CollisionHitRecord* hit) const;
  // The record of a segment query's best triangle.
  void FillLineRecord(const MeshBest& best, const float world_start[3], const float world_delta[3],
                      const MeshQuerySpace& space, const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  // The record fields every mesh query fills from its best triangle.
  void FillBestRecord(MeshBest& best, const MeshQuerySpace& space, const CollisionQueryOption& option,
                      CollisionHitRecord* hit) const;

  void Bind(const void* image, uint64_t size);
  void ReleaseOwned();

  CollisionMeshImage image_;
  float inverse_cell_size_ = 0.0f;
  qor::memory::AllocatorBase* allocator_ = nullptr;
  void* owned_ = nullptr;
};

template <class Visit>
bool CollisionShapeMesh::WalkTriangles(const float qmin[3], const float qmax[3], Visit&& visit) const {
  if (!image_.valid()) return false;
  const float* bmin = image_.header->bounds_min;
  const float* bmax = image_.header->bounds_max;
  for (int a = 0; a < 3; ++a) {
    if (!(qmin[a] <= bmax[a] && qmax[a] >= bmin[a])) return false;
  }
  CollisionCellRange r;
  if (!GetCellRange(qmin, qmax, &r)) return false;
  // The per-axis tests below are independent, so they run thinnest axis of the box
  // first: that one rejects the most triangles.
  int order[3] = {0, 1, 2};
  const float extent[3] = {qmax[0] - qmin[0], qmax[1] - qmin[1], qmax[2] - qmin[2]};
  if (extent[order[1]] < extent[order[0]]) std::swap(order[0], order[1]);
  if (extent[order[2]] < extent[order[1]]) std::swap(order[1], order[2]);
  if (extent[order[1]] < extent[order[0]]) std::swap(order[0], order[1]);
  const uint64_t nx = GetCellCountX(), nxy = nx * GetCellCountY();
  for (int32_t iz = r.lo[2]; iz <= r.hi[2]; ++iz) {
    for (int32_t iy = r.lo[1]; iy <= r.hi[1]; ++iy) {
      for (int32_t ix = r.lo[0]; ix <= r.hi[0]; ++ix) {
        const int32_t at[3] = {ix, iy, iz};
        const uint64_t cell = uint64_t(ix) + nx * uint64_t(iy) + nxy * uint64_t(iz);
        const uint32_t offset = image_.cells[cell];
        if (offset == kCollisionNoList) continue;
        const uint32_t* list = image_.lists + offset;
        const uint32_t k = list[0] >> 12;
        // On axis a: the triangle's box (the two corners its selectors name) overlaps the
        // query box, and this cell is the first of the range that lists it.
        auto keep = [&](uint32_t e, const uint32_t* tri, int a) __attribute__((always_inline)) {
          const float tmin = image_.Vertex(tri[(e >> (2 * a)) & 3])[a];
          const float tmax = image_.Vertex(tri[(e >> (6 + 2 * a)) & 3])[a];
          if (tmin > qmax[a] || tmax < qmin[a]) return false;
          if (r.lo[a] == r.hi[a]) return true;
          const float m = std::clamp((tmin - image_.header->bounds_min[a]) * inverse_cell_size_, 0.0f, 65535.0f);
          return std::max(static_cast<int32_t>(m), r.lo[a]) >= at[a];
        };
        // The list scan with the first tested axis known at compile time: most entries
        // end at that test.
        auto scan = [&](auto first_axis) {
          for (uint32_t j = 0; j < k; ++j) {
            const uint32_t e = list[1 + j];
            const uint32_t* tri = image_.indices + (e >> 12);
            if (!keep(e, tri, decltype(first_axis)::value) || !keep(e, tri, order[1]) || !keep(e, tri, order[2])) {
              continue;
            }
            WalkStep step;
            step.p = e >> 12;
            for (int c = 0; c < 3; ++c) step.corner[c] = image_.Vertex(tri[c]);
            step.cell = static_cast<uint32_t>(cell);
            step.ix = static_cast<uint32_t>(ix);
            step.iy = static_cast<uint32_t>(iy);
            step.iz = static_cast<uint32_t>(iz);
            step.entry = j;
            visit(step);
          }
        };
        if (order[0] == 0) {
          scan(std::integral_constant<int, 0>{});
        } else if (order[0] == 1) {
          scan(std::integral_constant<int, 1>{});
        } else {
          scan(std::integral_constant<int, 2>{});
        }
      }
    }
  }
  return true;
}

class CollisionShapeHeightField : public CollisionShapeMesh {
 public:
  static const TypeTag kTypeTag;
  CollisionShapeHeightField(uint64_t category_bits, const void* image, uint64_t size,
                            const char* name = "CollisionShapeHeightField")
      : CollisionShapeMesh(kShapeHeightField, category_bits, image, size, name) {}
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShapeMesh::IsA(tag); }
};

}  // namespace zk
