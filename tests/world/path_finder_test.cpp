#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>

#include "support/nav_fixture.h"
#include "world/path_finding/path_finder.h"

namespace app::system {
namespace {

using testing::NavFixture;

class PathFinderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = new NavFixture; }
  static void TearDownTestSuite() { delete fixture_; }
  void SetUp() override {
    ASSERT_GE(fixture_->tiles.size(), 40u);
    finder_ = std::make_unique<PathFinder>(0, 128, 128, 128, NavFixture::kOrigin, NavFixture::kMinimum,
                                           NavFixture::kChunk, 2, 2);
    for (const NavFixture::Tile& t : fixture_->tiles) {
      storage_.push_back(NavFixture::Aligned(t.record));
      ASSERT_EQ(finder_->AddNavMeshTile(0, storage_.back().data(), t.record.size()), 1) << t.x << "," << t.z;
    }
  }
  // World position of a point given relative to the origin.
  static void World(float x, float z, float out[3]) {
    out[0] = NavFixture::kOrigin[0] + x;
    out[1] = NavFixture::kOrigin[1];
    out[2] = NavFixture::kOrigin[2] + z;
  }
  bool Request(PathFindingQueue** handle, float sx, float sz, float gx, float gz) {
    float s[3], g[3];
    World(sx, sz, s);
    World(gx, gz, g);
    return finder_->RequestPath(handle, s, g, 0xFFFF, 0);
  }
  const void* RecordOf(int x, int z) {
    for (size_t i = 0; i < fixture_->tiles.size(); ++i) {
      if (fixture_->tiles[i].x == x && fixture_->tiles[i].z == z) return storage_[i].data();
    }
    return nullptr;
  }
  static inline NavFixture* fixture_ = nullptr;
  std::vector<std::vector<uint32_t>> storage_;
  std::unique_ptr<PathFinder> finder_;
};

TEST_F(PathFinderTest, APathAcrossTilesGoesAroundTheGapInWorldSpace) {
  EXPECT_EQ(finder_->tile_cell_count(), fixture_->tiles.size());
  PathFindingQueue* request = nullptr;
  ASSERT_TRUE(Request(&request, -20, -20, 20, -20));
  EXPECT_EQ(request->state(), PathFindingQueue::kRequested);
  finder_->ProcessRequests();
  ASSERT_EQ(request->state(), PathFindingQueue::kDone);
  ASSERT_EQ(request->result(), 1u);
  ASSERT_GE(request->straight_count(), 3);
  EXPECT_GE(request->path_count(), 3) << "the corridor crosses several tiles";
  const float* last = request->straight_point(request->straight_count() - 1);
  EXPECT_NEAR(last[0], NavFixture::kOrigin[0] + 20, 0.5f);
  EXPECT_NEAR(last[2], NavFixture::kOrigin[2] - 20, 0.5f);
  bool around = false;
  for (int i = 0; i < request->straight_count(); ++i) {
    around |= request->straight_point(i)[2] - NavFixture::kOrigin[2] > -8.5f;
  }
  EXPECT_TRUE(around) << "the path passes north of the gap";
  finder_->CancelPath(&request);
  EXPECT_EQ(request, nullptr);
  finder_->ProcessRequests();
  EXPECT_EQ(finder_->list_count(PathFindingQueue::kFree), 128u);
}

TEST_F(PathFinderTest, AGoalInAChunkWithoutTilesEndsWithoutAPath) {
  PathFindingQueue* request = nullptr;
  ASSERT_TRUE(Request(&request, -20, 20, 20, 20));
  finder_->ProcessRequests();
  EXPECT_EQ(request->state(), PathFindingQueue::kDone);
  EXPECT_EQ(request->result(), 0u);
}

TEST_F(PathFinderTest, ASecondRequestOnAHandleRecyclesTheFirstUnsearched) {
  PathFindingQueue* handle = nullptr;
  ASSERT_TRUE(Request(&handle, -20, -20, -10, -20));
  PathFindingQueue* first = handle;
  ASSERT_TRUE(Request(&handle, -20, -20, 20, -20));
  EXPECT_NE(handle, first);
  EXPECT_TRUE(first->cancel_pending());
  finder_->ProcessRequests();
  EXPECT_EQ(first->state(), PathFindingQueue::kFree);
  EXPECT_FALSE(first->cancel_pending());
  EXPECT_EQ(first->result(), 0u);
  EXPECT_EQ(handle->state(), PathFindingQueue::kDone);
  EXPECT_EQ(finder_->list_count(PathFindingQueue::kDone), 1u);
}

TEST_F(PathFinderTest, ReaddingAReleasedTileBeforeTheBatchKeepsIt) {
  const void* record = RecordOf(1, 1);
  ASSERT_NE(record, nullptr);
  const uint64_t size = fixture_->At(1, 1)->record.size();
  finder_->ReleaseNavMeshTile(record);
  EXPECT_EQ(finder_->AddNavMeshTile(0, record, size), 1);
  finder_->ProcessRequests();
  EXPECT_EQ(finder_->tile_references(record), 1);
  EXPECT_EQ(finder_->tile_cell_count(), fixture_->tiles.size());

  finder_->ReleaseNavMeshTile(record);
  EXPECT_EQ(finder_->tile_cell_count(), fixture_->tiles.size()) << "removed only by the next batch";
  finder_->ProcessRequests();
  EXPECT_EQ(finder_->tile_cell_count(), fixture_->tiles.size() - 1);
  PathFindingQueue* request = nullptr;
  ASSERT_TRUE(Request(&request, -20, 20, -22, -20));  // goal in the removed tile (1, 1)
  finder_->ProcessRequests();
  EXPECT_EQ(request->result(), 0u);
}

TEST_F(PathFinderTest, AnEmptyPoolRefusesUntilABatchRecyclesHandedBackRequests) {
  std::vector<PathFindingQueue*> handles(128, nullptr);
  for (auto& h : handles) ASSERT_TRUE(Request(&h, -20, -20, -10, -20));
  PathFindingQueue* extra = nullptr;
  EXPECT_FALSE(Request(&extra, -20, -20, -10, -20));
  EXPECT_EQ(extra, nullptr);
  for (auto& h : handles) finder_->CancelPath(&h);
  EXPECT_FALSE(Request(&extra, -20, -20, -10, -20)) << "handed back, not yet recycled";
  finder_->ProcessRequests();
  EXPECT_TRUE(Request(&extra, -20, -20, -10, -20));
}

// Only the start is tested against the area's minimum and the goal against its maximum;
// the other accepted requests find no polygon and end without a path.
TEST_F(PathFinderTest, StartAgainstTheMinimumAndGoalAgainstTheMaximum) {
  constexpr float kFar = 1e30f, kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float sx, sz, gx, gz;
    bool accepted;
  } cases[] = {
      {-33, -20, 20, -20, false},    // start left of the minimum
      {-20, -20, 33, -20, false},    // goal right of the maximum
      {-20, -33, 20, -20, false},    // start below the minimum z
      {-20, -20, 20, 40, false},     // goal beyond the maximum z
      {33, -20, 20, -20, true},      // start right of the maximum
      {-20, -20, -33, -20, true},    // goal left of the minimum
      {-20, 40, -20, -20, true},     // start beyond the maximum z
      {kFar, kFar, -kFar, -kFar, true},
      {kInf, -20, -20, -kInf, true},
  };
  for (const Case& c : cases) {
    PathFindingQueue* h = nullptr;
    const std::string what = std::to_string(c.sx) + "," + std::to_string(c.sz) + " -> " + std::to_string(c.gx) + "," +
                             std::to_string(c.gz);
    ASSERT_EQ(Request(&h, c.sx, c.sz, c.gx, c.gz), c.accepted) << what;
    if (h == nullptr) continue;
    finder_->ProcessRequests();
    EXPECT_EQ(h->state(), PathFindingQueue::kDone) << what;
    EXPECT_EQ(h->result(), 0u) << what;
    EXPECT_EQ(h->straight_count(), 0) << what;
    finder_->CancelPath(&h);
  }
  // The start's height is tested against the minimum only, the goal's against the maximum.
  float s[3], g[3];
  World(-20, -20, s);
  World(20, -20, g);
  s[1] = NavFixture::kOrigin[1] + NavFixture::kMinimum[1] - 1;
  PathFindingQueue* h = nullptr;
  EXPECT_FALSE(finder_->RequestPath(&h, s, g, 0xFFFF, 0));
  s[1] = 1e30f;
  EXPECT_TRUE(finder_->RequestPath(&h, s, g, 0xFFFF, 0));
  finder_->CancelPath(&h);
}

TEST_F(PathFinderTest, DamagedTilesAndCellsOutsideTheGridAreRefused) {
  PathFinder fresh(0, 4, 64, 32, NavFixture::kOrigin, NavFixture::kMinimum, NavFixture::kChunk, 2, 2);
  const std::vector<uint8_t>& good = fixture_->At(0, 0)->record;
  const uint32_t data_size = static_cast<uint32_t>(good.size() - kNavMeshTileRecordHeaderSize);
  auto add = [&](std::vector<uint8_t> record, uint64_t size) {
    std::vector<uint32_t> words = NavFixture::Aligned(record);
    const int32_t r = fresh.AddNavMeshTile(0, words.data(), size);
    if (r == 1) fresh.ReleaseNavMeshTile(words.data()), fresh.ProcessRequests();
    return r;
  };
  auto with = [&](auto change) {
    std::vector<uint8_t> r = good;
    change(r);
    return r;
  };
  auto put32 = [](std::vector<uint8_t>& r, size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
  const size_t h = kNavMeshTileRecordHeaderSize;
  EXPECT_EQ(add(good, good.size()), 1);
  EXPECT_EQ(add(good, good.size() - 1), 0) << "tile data beyond the entry";
  EXPECT_EQ(add(good, 20), 0);
  EXPECT_EQ(add(with([&](auto& r) { put32(r, 0, data_size + 1); }), good.size()), 0);
  EXPECT_EQ(add(with([&](auto& r) { r[h] ^= 0xFF; }), good.size()), 0) << "magic";
  EXPECT_EQ(add(with([&](auto& r) { put32(r, h + offsetof(dtMeshHeader, polyCount), 100000); }), good.size()), 0);
  EXPECT_EQ(add(with([&](auto& r) { put32(r, h + offsetof(dtMeshHeader, vertCount), 0xFFFFFFFFu); }), good.size()), 0);
  EXPECT_EQ(add(with([&](auto& r) { put32(r, h + offsetof(dtMeshHeader, detailTriCount), 1u << 28); }), good.size()),
            0);
  // A polygon naming a vertex past the vertex count.
  EXPECT_EQ(add(with([&](auto& r) {
              int32_t verts;
              std::memcpy(&verts, r.data() + h + offsetof(dtMeshHeader, vertCount), 4);
              const size_t polys = h + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) + ((12 * size_t(verts) + 3) & ~size_t{3});
              const uint16_t bad = static_cast<uint16_t>(verts);
              std::memcpy(r.data() + polys + offsetof(dtPoly, verts), &bad, 2);
            }),
                good.size()),
            0);
  // Offsets of the vertex and detail-triangle arrays, as the mesh lays the data out.
  auto layout = [&](const std::vector<uint8_t>& r, size_t* verts, size_t* tris, int32_t* tri_count) {
    dtMeshHeader head;
    std::memcpy(&head, r.data() + h, sizeof head);
    auto a4 = [](size_t v) { return (v + 3) & ~size_t{3}; };
    *verts = h + a4(sizeof(dtMeshHeader));
    *tris = *verts + a4(12 * size_t(head.vertCount)) + a4(sizeof(dtPoly) * size_t(head.polyCount)) +
            a4(sizeof(dtLink) * size_t(head.maxLinkCount)) + a4(sizeof(dtPolyDetail) * size_t(head.detailMeshCount)) +
            a4(12 * size_t(head.detailVertCount));
    *tri_count = head.detailTriCount;
  };
  // Detail triangles without any boundary edge (the nearest-edge search would find none).
  EXPECT_EQ(add(with([&](auto& r) {
              size_t verts, tris;
              int32_t n;
              layout(r, &verts, &tris, &n);
              for (int32_t t = 0; t < n; ++t) r[tris + 4 * size_t(t) + 3] = 0;
            }),
                good.size()),
            0);
  // A vertex that is not a number.
  EXPECT_EQ(add(with([&](auto& r) {
              size_t verts, tris;
              int32_t n;
              layout(r, &verts, &tris, &n);
              const float nan = std::numeric_limits<float>::quiet_NaN();
              std::memcpy(r.data() + verts + 4, &nan, 4);
            }),
                good.size()),
            0);
  // Bounds centred outside the grid.
  EXPECT_EQ(add(with([&](auto& r) {
              float x = 40.0f;
              std::memcpy(r.data() + 4, &x, 4);
              std::memcpy(r.data() + 16, &x, 4);
            }),
                good.size()),
            0);
  // Another record in an occupied cell.
  std::vector<uint32_t> a = NavFixture::Aligned(good), b = NavFixture::Aligned(good);
  EXPECT_EQ(fresh.AddNavMeshTile(0, a.data(), good.size()), 1);
  EXPECT_EQ(fresh.AddNavMeshTile(0, b.data(), good.size()), 0);
  EXPECT_EQ(fresh.tile_references(a.data()), 1);
  // Misaligned tile data.
  std::vector<uint8_t> shifted(good.size() + 8);
  std::vector<uint32_t> storage((good.size() + 16) / 4 + 1);
  auto* bytes = reinterpret_cast<uint8_t*>(storage.data()) + 2;
  std::memcpy(bytes, good.data(), good.size());
  EXPECT_EQ(fresh.AddNavMeshTile(0, bytes, good.size()), 0);
}

// A controller thread requests and hands back while batches run.
TEST_F(PathFinderTest, HandBacksRaceTheBatchSafely) {
  std::atomic<bool> stop{false};
  std::atomic<int> done_with_path{0};
  std::thread controller([&] {
    PathFindingQueue* handle = nullptr;
    int n = 0;
    while (!stop.load()) {
      if (handle != nullptr && handle->state() == PathFindingQueue::kDone) {
        if (handle->result() == 1 && handle->straight_count() > 0) {
          const float* last = handle->straight_point(handle->straight_count() - 1);
          if (last[0] > NavFixture::kOrigin[0]) done_with_path.fetch_add(1);
        }
      }
      if (++n % 3 == 0) finder_->CancelPath(&handle);
      else Request(&handle, -20, -20, 20, -20);
    }
    finder_->CancelPath(&handle);
  });
  for (int batch = 0; batch < 300; ++batch) finder_->ProcessRequests();
  stop.store(true);
  controller.join();
  finder_->ProcessRequests();
  finder_->ProcessRequests();
  EXPECT_EQ(finder_->list_count(PathFindingQueue::kFree), 128u);
}

}  // namespace
}  // namespace app::system
