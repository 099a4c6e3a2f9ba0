// Triangle collision images ("QMCL", "QHCL", "ZCOL") bound by a mesh shape: a bound image
// has every view inside it, and walks over the full range and over a box taken from the
// input read only triangles, cells and edges that exist.
#include <cmath>
#include <cstring>

#include "collision/collision_shape_mesh.h"
#include "support/fuzz_check.h"

namespace {

float Coordinate(fuzz::Controls& c) {
  const uint32_t w = c.Word();
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  float lo[3], hi[3];
  for (float& f : lo) f = Coordinate(c);
  for (float& f : hi) f = Coordinate(c);
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);

  zk::CollisionShapeMesh mesh(1, image.get(), n);
  const zk::CollisionMeshImage& v = mesh.GetImage();
  if (!mesh.IsValid()) {
    FUZZ_CHECK(v.header == nullptr && v.vertices == nullptr && v.lists == nullptr);
    FUZZ_CHECK(!mesh.WalkTriangles(lo, hi, [](const zk::CollisionShapeMesh::WalkStep&) {}));
    return 0;
  }
  const uint64_t cells = v.cell_count();
  FUZZ_CHECK(fuzz::Inside(v.vertices, 16ull * v.header->vertex_count, image.get(), n));
  FUZZ_CHECK(fuzz::Inside(v.cells, 4 * cells, image.get(), n));
  FUZZ_CHECK(fuzz::Inside(v.attributes, 2ull * v.triangle_count(), image.get(), n));
  FUZZ_CHECK(std::isfinite(mesh.GetInverseCellSize()));
  const float all_lo[3] = {-3e38f, -3e38f, -3e38f}, all_hi[3] = {3e38f, 3e38f, 3e38f};
  const float* boxes[2][2] = {{lo, hi}, {all_lo, all_hi}};
  for (const auto& box : boxes) {
    mesh.WalkTriangles(box[0], box[1], [&](const zk::CollisionShapeMesh::WalkStep& s) {
      FUZZ_CHECK(s.p % 3 == 0 && s.p + 2 < v.header->index_count && s.cell < cells);
      for (const float* corner : s.corner) FUZZ_CHECK(fuzz::Inside(corner, 12, image.get(), n));
      FUZZ_CHECK(fuzz::Inside(v.attributes + s.p / 3, 2, image.get(), n));
    });
  }
  if (v.edge_cells != nullptr) {
    for (uint64_t cell = 0; cell < cells; ++cell) {
      const uint32_t ci = static_cast<uint32_t>(cell);
      if (!mesh.CellHasEdges(ci)) continue;
      for (uint32_t e = 0; e < mesh.GetCellEdgeCount(ci); ++e) {
        const uint32_t first = mesh.GetCellEdges(ci)[e] >> 6;
        FUZZ_CHECK(first + 1 < mesh.GetEdgeEndPointCount());
        FUZZ_CHECK(fuzz::Inside(mesh.GetEdgeEndPoint(first + 1), 12, image.get(), n));
        FUZZ_CHECK(fuzz::Inside(mesh.GetEdgeRecord(first), 12, image.get(), n));
      }
    }
  }
  return 0;
}
