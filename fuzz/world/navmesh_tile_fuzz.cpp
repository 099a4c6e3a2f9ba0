// Navigation tile records: each record is refused, or accepted into the mesh beside the
// others and searched across without reading outside its data.
//
// Input: up to four records one after another (each its 28-byte head, then `size` bytes
// of tile data; the next starts 4-aligned), then the search: six little-endian 16-bit
// values placing the start and the goal (x, y, z each) in the area's box. Without them
// the search runs from (-31, 0, -31) to (-25, 0, -25).
//
// Detour itself is not instrumented, so the corridor it answers is read here, through
// the tiles: every polygon on it, its vertices and the links that join it to the next.
#include <recastnavigation/DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/fuzz_check.h"
#include "world/path_finding/path_finder.h"

namespace {

constexpr int kMaxRecords = 4;
constexpr size_t kRecordHead = app::system::kNavMeshTileRecordHeaderSize;

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The polygon `ref` names, read through its tile: its vertices, and the link to `next`
// (0: none wanted), whose edge a corridor's portal reads.
void ReadCorridorPolygon(const dtNavMesh& mesh, dtPolyRef ref, dtPolyRef next) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  FUZZ_CHECK(dtStatusSucceed(mesh.getTileAndPolyByRef(ref, &tile, &poly)));
  FUZZ_CHECK(poly->vertCount <= DT_VERTS_PER_POLYGON);
  for (uint32_t j = 0; j < poly->vertCount; ++j) {
    const float* v = &tile->verts[3 * poly->verts[j]];
    FUZZ_CHECK(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
  }
  if (next == 0) return;
  bool linked = false;
  for (uint32_t k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
    FUZZ_CHECK(k < static_cast<uint32_t>(tile->header->maxLinkCount));
    const dtLink& link = tile->links[k];
    if (link.ref != next) continue;
    linked = true;
    // A ground polygon's link names one of its edges, except the one to a connection.
    const dtMeshTile* next_tile = nullptr;
    const dtPoly* next_poly = nullptr;
    FUZZ_CHECK(dtStatusSucceed(mesh.getTileAndPolyByRef(next, &next_tile, &next_poly)));
    if (poly->getType() == DT_POLYTYPE_GROUND && next_poly->getType() == DT_POLYTYPE_GROUND) {
      FUZZ_CHECK(link.edge < poly->vertCount);
      const float* v = &tile->verts[3 * poly->verts[link.edge]];
      FUZZ_CHECK(std::isfinite(v[0]));
    }
  }
  FUZZ_CHECK(linked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const float origin[3] = {0, 0, 0}, minimum[3] = {-32, -10, -32}, chunk[3] = {32, 20, 32};
  static app::system::PathFinder* finder = new app::system::PathFinder(0, 2, 64, 32, origin, minimum, chunk, 2, 2);
  // Each record in storage of exactly its size, aligned as archive entries are, so a read
  // past its end is caught.
  void* copies[kMaxRecords] = {};
  bool accepted[kMaxRecords] = {};
  int count = 0;
  size_t at = 0;
  while (count < kMaxRecords && size - at >= kRecordHead) {
    const uint64_t length = kRecordHead + uint64_t{Read32(data + at)};
    if (length > size - at) break;
    copies[count] = std::malloc(length);
    std::memcpy(copies[count], data + at, length);
    accepted[count] = finder->AddNavMeshTile(0, copies[count], length) == 1;
    ++count;
    at += std::min<uint64_t>((length + 3) & ~uint64_t{3}, size - at);
  }
  float start[3] = {-31, 0, -31}, goal[3] = {-25, 0, -25};
  if (size - at >= 12) {
    const app::system::PathGridArea& area = finder->active_area();
    for (int k = 0; k < 6; ++k) {
      const uint16_t v = static_cast<uint16_t>(data[at + 2 * k] | (data[at + 2 * k + 1] << 8));
      const int axis = k % 3;
      float& out = k < 3 ? start[axis] : goal[axis];
      out = area.minimum[axis] + (area.maximum[axis] - area.minimum[axis]) * (static_cast<float>(v) / 65535.0f);
    }
  }
  app::system::PathFindingQueue* request = nullptr;
  if (finder->RequestPath(&request, start, goal, 0xFFFF, 0)) {
    finder->ProcessRequests();
    FUZZ_CHECK(request->state() == app::system::PathFindingQueue::kDone);
    const int32_t polygons = request->path_count();
    FUZZ_CHECK(polygons >= 0 && polygons <= 32);
    for (int32_t i = 0; i < polygons; ++i) {
      ReadCorridorPolygon(*finder->navigation_mesh(), request->path()[i], i + 1 < polygons ? request->path()[i + 1] : 0);
    }
    FUZZ_CHECK(request->straight_count() >= 0 && request->straight_count() <= 32);
    FUZZ_CHECK((request->result() == 1) == (request->straight_count() > 0));
    for (int32_t i = 0; i < request->straight_count(); ++i) {
      const float* p = request->straight_point(i);
      FUZZ_CHECK(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    }
    finder->CancelPath(&request);
  }
  for (int i = 0; i < count; ++i) {
    if (accepted[i]) finder->ReleaseNavMeshTile(copies[i]);
  }
  finder->ProcessRequests();
  FUZZ_CHECK(finder->tile_cell_count() == 0);
  for (int i = 0; i < count; ++i) std::free(copies[i]);
  return 0;
}
