#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "collision/collision_shape_mesh.h"
#include "formats/collision_mesh_writer.h"

namespace zk {
namespace {

using Error = CollisionMeshImageError;

std::vector<float> Terrain(uint32_t w, uint32_t h) {
  std::vector<float> heights(uint64_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) heights[y * w + x] = 2.0f * std::sin(0.3f * x) * std::cos(0.2f * y);
  }
  return heights;
}

// A 4-byte-aligned copy, as images are loaded.
struct Image {
  explicit Image(const std::vector<uint8_t>& bytes) : words((bytes.size() + 3) / 4), size(bytes.size()) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
  std::vector<uint32_t> words;
  uint64_t size;
};

formats::CollisionMeshSource Zcol() {
  formats::CollisionMeshSource src = formats::HeightFieldSource(5, 5, Terrain(5, 5), 2.0f, 3);
  std::memcpy(src.magic, "ZCOL", 4);
  src.edge_points = {0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 1, 0};
  src.edge_normals = {0, 1, 0, 1, 0, 0};
  return src;
}

TEST(CollisionMeshImage, ViewsFollowTheHeaderCounts) {
  for (const char* magic : {"QMCL", "ZCOL"}) {
    formats::CollisionMeshSource src = Zcol();
    std::memcpy(src.magic, magic, 4);
    Image image(formats::BuildCollisionMeshImage(src));
    CollisionShapeMesh mesh(1, image.data(), image.size);
    ASSERT_TRUE(mesh.IsValid()) << magic;
    const CollisionMeshImage& v = mesh.GetImage();
    const CollisionMeshHeader& h = *v.header;
    const uint8_t* base = image.data();
    auto at = [&](const void* p) { return static_cast<const uint8_t*>(p) - base; };
    EXPECT_EQ(at(v.vertices), 68);
    EXPECT_EQ(at(v.indices), 68 + 16 * h.vertex_count);
    EXPECT_EQ(at(v.lists), at(v.indices) + 4 * h.index_count);
    EXPECT_EQ(at(v.cells), at(v.lists) + 4 * h.list_word_count);
    EXPECT_EQ(at(v.attributes), at(v.cells) + 4 * h.cells_x * h.cells_y * h.cells_z);
    const uint32_t t = h.index_count / 3;
    if (std::strcmp(magic, "ZCOL") == 0) {
      EXPECT_EQ(at(v.triangle_records), at(v.attributes) + 2 * ((t + 1) & ~1u));
      EXPECT_EQ(at(v.edge_points), at(v.triangle_records) + 12 * t);
      EXPECT_EQ(at(v.edge_records), at(v.edge_points) + 24 * h.edge_count);
      EXPECT_EQ(at(v.edge_lists), at(v.edge_records) + 12 * h.edge_count);
      EXPECT_EQ(at(v.edge_cells), at(v.edge_lists) + 4 * h.edge_list_word_count);
      EXPECT_EQ(mesh.GetEdgeEndPointCount(), 4u);
      EXPECT_EQ(mesh.GetEdgeRecord(3)[0], 1.0f);
      EXPECT_TRUE(mesh.CellHasEdges(0));
      EXPECT_EQ(mesh.GetCellEdgeCount(0), 2u);
      EXPECT_EQ(mesh.GetCellEdges(0)[1] >> 6, 2u);
    } else {
      EXPECT_EQ(v.edge_points, nullptr);
      EXPECT_EQ(mesh.GetEdgeEndPointCount(), 0u);
    }
  }
}

TEST(CollisionMeshImage, HeightFieldAndMeshShareViewsAndDifferInKind) {
  Image image(formats::BuildHeightFieldImage(6, 6, Terrain(6, 6), 1.0f, 2));
  CollisionShapeMesh mesh(1, image.data(), image.size);
  CollisionShapeHeightField field(1, image.data(), image.size);
  EXPECT_EQ(mesh.GetKind(), 8u);
  EXPECT_EQ(field.GetKind(), 9u);
  EXPECT_TRUE(field.IsA(&CollisionShapeHeightField::kTypeTag));
  EXPECT_FALSE(mesh.IsA(&CollisionShapeHeightField::kTypeTag));
  EXPECT_EQ(mesh.GetImage().lists, field.GetImage().lists);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(mesh.GetLocalBoundsMax()[a], field.GetLocalBoundsMax()[a]);
}

// Each malformed image is refused at binding: the shape is invalid and walks nothing.
TEST(CollisionMeshImage, MalformedImagesAreRefused) {
  const std::vector<uint8_t> good = formats::BuildCollisionMeshImage(Zcol());
  const uint32_t nan_bits = 0x7FC00000u;
  struct Case {
    const char* name;
    uint64_t offset;  // word to patch; UINT64_MAX: truncate to `value` bytes
    uint32_t value;
    Error error;
  };
  CollisionMeshImage probe;
  ASSERT_EQ(BindCollisionMeshImage(good.data(), good.size(), &probe), Error::kNone);
  const uint64_t index_at = 68 + 16 * uint64_t{probe.header->vertex_count};
  const uint64_t list_at = index_at + 4 * uint64_t{probe.header->index_count};
  const uint64_t cell_at = list_at + 4 * uint64_t{probe.header->list_word_count};
  const uint64_t edge_list_at = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(probe.edge_lists) - good.data());
  const Case cases[] = {
      {"short header", UINT64_MAX, 40, Error::kTruncated},
      {"short arrays", UINT64_MAX, static_cast<uint32_t>(good.size() - 4), Error::kTruncated},
      {"unknown magic", 0, 0x4C434D58u, Error::kMagic},
      {"cell size 0", 4, 0, Error::kGrid},
      {"no cells", 8, 0, Error::kGrid},
      {"65536 cells", 12, 65536, Error::kGrid},
      {"NaN bounds", 36, nan_bits, Error::kGrid},
      {"inverted bounds", 52, 0xC2C80000u /* -100 */, Error::kGrid},
      {"huge vertex count", 28, 0x40000000u, Error::kTruncated},
      {"huge cell counts", 16, 65535, Error::kTruncated},
      {"index count not by three", 20, probe.header->index_count - 1, Error::kIndices},
      {"index past the vertices", index_at, 1000, Error::kIndices},
      {"NaN vertex", 68, nan_bits, Error::kVertices},
      {"cell offset past the lists", cell_at, probe.header->list_word_count, Error::kLists},
      {"list count past the lists", list_at, 0xFFFFF000u, Error::kLists},
      {"entry past the indices", list_at + 4, 0xFFFFF000u, Error::kLists},
      {"selector 3", list_at + 4, 0x3, Error::kLists},
      {"edge past the points", edge_list_at + 4, 4u << 6, Error::kEdges},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.offset == UINT64_MAX) {
      bytes.resize(c.value);
    } else {
      std::memcpy(bytes.data() + c.offset, &c.value, 4);
    }
    Image image(bytes);
    CollisionMeshImage v;
    EXPECT_EQ(BindCollisionMeshImage(image.data(), image.size, &v), c.error) << c.name;
    EXPECT_FALSE(v.valid()) << c.name;
    CollisionShapeMesh mesh(1, image.data(), image.size);
    EXPECT_FALSE(mesh.IsValid()) << c.name;
    const float lo[3] = {-1e9f, -1e9f, -1e9f}, hi[3] = {1e9f, 1e9f, 1e9f};
    EXPECT_FALSE(mesh.WalkTriangles(lo, hi, [](const CollisionShapeMesh::WalkStep&) { FAIL(); })) << c.name;
  }
  Image image(good);
  CollisionMeshImage v;
  EXPECT_EQ(BindCollisionMeshImage(image.data() + 1, image.size - 1, &v), Error::kMisaligned);
}

// Random byte changes of a baked image: whatever binds is walked in full (ASan watches).
TEST(CollisionMeshImage, MutatedImagesNeverReadOutside) {
  const std::vector<uint8_t> good = formats::BuildCollisionMeshImage(Zcol());
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> where(0, good.size() - 1);
  int bound = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int k = 0; k < 1 + round % 4; ++k) bytes[where(rng)] = static_cast<uint8_t>(rng());
    if (round % 7 == 0) bytes.resize(where(rng));
    // An exact heap copy, so that a read past the end is caught.
    auto copy = std::make_unique<uint32_t[]>((bytes.size() + 3) / 4 + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    CollisionShapeMesh mesh(1, copy.get(), bytes.size());
    if (!mesh.IsValid()) continue;
    ++bound;
    const float lo[3] = {-1e30f, -1e30f, -1e30f}, hi[3] = {1e30f, 1e30f, 1e30f};
    uint64_t sum = 0;
    mesh.WalkTriangles(lo, hi, [&](const CollisionShapeMesh::WalkStep& s) {
      sum += s.p + mesh.GetImage().attributes[s.p / 3];
      for (auto* c : s.corner) sum += static_cast<uint64_t>(c[0] != 0);
    });
    for (uint32_t c = 0; c < mesh.GetCellCountX() * mesh.GetCellCountY() * mesh.GetCellCountZ(); ++c) {
      if (mesh.CellHasEdges(c)) {
        for (uint32_t e = 0; e < mesh.GetCellEdgeCount(c); ++e) sum += mesh.GetEdgeEndPoint((mesh.GetCellEdges(c)[e] >> 6) + 1)[0] != 0;
      }
    }
    (void)sum;
  }
  EXPECT_GT(bound, 100);
}

TEST(CollisionMeshWalk, FullRangeVisitsEveryTriangleOnce) {
  Image image(formats::BuildHeightFieldImage(65, 65, Terrain(65, 65), 1.0f, 4));
  CollisionShapeHeightField field(1, image.data(), image.size);
  ASSERT_TRUE(field.IsValid());
  EXPECT_EQ(field.GetCellCountX(), 17u);
  const uint32_t triangles = field.GetImage().triangle_count();
  ASSERT_EQ(triangles, 64u * 64u * 2u);
  // The whole grid, a box sticking out on every side, and one cell-aligned sub-box.
  struct Box {
    float lo[3], hi[3];
  };
  for (const Box& box : {Box{{0, -3, 0}, {64, 3, 64}}, Box{{-100, -100, -100}, {1e20f, 1e20f, 1e20f}}}) {
    std::map<uint32_t, int> seen;
    EXPECT_TRUE(field.WalkTriangles(box.lo, box.hi, [&](const CollisionShapeMesh::WalkStep& s) { ++seen[s.p]; }));
    EXPECT_EQ(seen.size(), triangles);
    for (const auto& [p, n] : seen) ASSERT_EQ(n, 1) << p;
  }
  // A sub-box: exactly the triangles whose boxes overlap it, once each.
  const float lo[3] = {10.5f, -3, 20.25f}, hi[3] = {17.0f, 3, 29.0f};
  std::map<uint32_t, int> seen;
  field.WalkTriangles(lo, hi, [&](const CollisionShapeMesh::WalkStep& s) { ++seen[s.p]; });
  uint32_t expected = 0;
  const CollisionMeshImage& v = field.GetImage();
  for (uint32_t t = 0; t < triangles; ++t) {
    bool overlap = true;
    for (int a = 0; a < 3; ++a) {
      float mn = 1e30f, mx = -1e30f;
      for (int c = 0; c < 3; ++c) {
        mn = std::min(mn, v.Vertex(v.indices[3 * t + c])[a]);
        mx = std::max(mx, v.Vertex(v.indices[3 * t + c])[a]);
      }
      overlap &= mn <= hi[a] && mx >= lo[a];
    }
    if (!overlap) continue;
    ++expected;
    EXPECT_EQ(seen[3 * t], 1) << t;
  }
  EXPECT_EQ(seen.size(), expected);
}

TEST(CollisionMeshShape, BuildFromTrianglesMakesOneCellImage) {
  const float v[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  std::vector<uint32_t> idx;
  for (int f = 0; f < 12; ++f) idx.insert(idx.end(), {uint32_t(f % 8), uint32_t((f + 1) % 8), uint32_t((f + 3) % 8)});
  CollisionShapeMesh mesh(1, qor::memory::GlobalAllocator());
  EXPECT_FALSE(mesh.IsValid());
  ASSERT_TRUE(mesh.BuildFromTriangles(v, 8, idx.data(), 36));
  const CollisionMeshImage& image = mesh.GetImage();
  EXPECT_EQ(image.size, 68u + 128 + 144 + 52 + 4 + 26);
  EXPECT_EQ(image.triangle_count(), 12u);
  EXPECT_EQ(image.header->list_word_count, 13u);
  EXPECT_EQ(image.cell_count(), 1u);
  EXPECT_EQ(image.header->cell_size, 1u);  // diagonal sqrt(3) truncated
  EXPECT_EQ(image.lists[0] >> 12, 12u);
  // Triangle 0 = corners (0,0,0), (1,0,0), (0,1,0); ties go to the later corner.
  EXPECT_EQ(image.lists[1] & 0xFFF, 2u | 1u << 2 | 2u << 4 | 1u << 6 | 2u << 8 | 2u << 10);
  // A rebuild over degenerate input still gets a usable cell size.
  const float point[] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
  const uint32_t tri[] = {0, 1, 2};
  ASSERT_TRUE(mesh.BuildFromTriangles(point, 3, tri, 3));
  EXPECT_EQ(mesh.GetImage().header->cell_size, 1u);
  EXPECT_TRUE(std::isfinite(mesh.GetInverseCellSize()));
  const uint32_t bad[] = {0, 1, 7};
  EXPECT_FALSE(mesh.BuildFromTriangles(point, 3, bad, 3));
  EXPECT_FALSE(mesh.IsValid());
}

TEST(CollisionMeshShape, CellRangeClampsFarHugeAndNaNCoordinates) {
  Image image(formats::BuildHeightFieldImage(9, 9, Terrain(9, 9), 1.0f, 2));  // 5 x ? x 5 cells
  CollisionShapeMesh mesh(1, image.data(), image.size);
  ASSERT_EQ(mesh.GetCellCountX(), 5u);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float lo, hi;
    int32_t want_lo, want_hi;
  };
  for (const Case& c : {Case{-10, -5, 0, 0}, Case{100, 200, 4, 4}, Case{-3e38f, 3e38f, 0, 4}, Case{-inf, inf, 0, 4},
                        Case{2.5f, 4.0f, 1, 2}, Case{3.0f, 1.0f, 1, 1}}) {
    const float lo[3] = {c.lo, -10, 0}, hi[3] = {c.hi, 10, 0};
    CollisionCellRange r;
    ASSERT_TRUE(mesh.GetCellRange(lo, hi, &r)) << c.lo;
    EXPECT_EQ(r.lo[0], c.want_lo) << c.lo;
    EXPECT_EQ(r.hi[0], c.want_hi) << c.lo;
  }
  const float lo[3] = {nan, 0, 0}, hi[3] = {1, 1, 1};
  CollisionCellRange r;
  EXPECT_FALSE(mesh.GetCellRange(lo, hi, &r));
  EXPECT_FALSE(mesh.WalkTriangles(lo, hi, [](const CollisionShapeMesh::WalkStep&) { FAIL(); }));
}

}  // namespace
}  // namespace zk
