#include "stage/streaming/nav_mesh_tile.h"

#include <DetourNavMesh.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace app::game {

namespace {

constexpr uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

template <typename T>
const T* At(const uint8_t* base, uint64_t offset) {
  return reinterpret_cast<const T*>(base + offset);
}

// Finite and small enough that squared distances between any two points stay finite:
// the mesh's nearest-point searches assume some edge is nearer than the largest float.
bool CoordinateOk(float v) { return v >= -kNavMeshMaxCoordinate && v <= kNavMeshMaxCoordinate; }

bool CoordinatesOk(const float* v, uint64_t count) {
  bool ok = true;
  for (uint64_t i = 0; i < count; ++i) ok &= CoordinateOk(v[i]);
  return ok;
}

}  // namespace

NavMeshTileFault ValidateNavMeshTile(const void* entry, uint64_t entry_size) {
  using F = NavMeshTileFault;
  if (entry == nullptr || entry_size < sizeof(NavMeshTileRecord)) return F::kShortHead;
  if ((reinterpret_cast<uintptr_t>(entry) & 3) != 0) return F::kMisaligned;
  const auto* record = static_cast<const NavMeshTileRecord*>(entry);
  const uint64_t size = record->size;
  if (size > entry_size - sizeof(NavMeshTileRecord)) return F::kSizePastEntry;
  if (size < sizeof(dtMeshHeader)) return F::kShortTileHeader;
  const uint8_t* data = record->data();
  const auto* h = At<dtMeshHeader>(data, 0);
  if (h->magic != DT_NAVMESH_MAGIC) return F::kMagic;
  if (h->version != DT_NAVMESH_VERSION) return F::kVersion;
  for (int c : {h->x, h->y, h->layer}) {
    if (c < -kNavMeshMaxTileCell || c > kNavMeshMaxTileCell) return F::kTileCell;
  }
  const int counts[] = {h->polyCount,      h->vertCount,      h->maxLinkCount, h->detailMeshCount, h->detailVertCount,
                        h->detailTriCount, h->bvNodeCount, h->offMeshConCount, h->offMeshBase};
  for (int c : counts) {
    if (c < 0) return F::kNegativeCount;
  }
  // addTile chains the links from the last one down: it needs at least one.
  if (h->maxLinkCount < 1) return F::kNegativeCount;
  // Polygon references carry the index in as many bits as the mesh's polygons per tile
  // need; a larger index would name a polygon of another tile.
  if (h->polyCount > kNavMeshMaxPolysPerTile) return F::kPolygon;

  // The sections in addTile's order, each 4-aligned.
  const uint64_t header = Align4(sizeof(dtMeshHeader));
  const uint64_t verts = header;
  const uint64_t polys = verts + Align4(sizeof(float) * 3 * uint64_t(h->vertCount));
  const uint64_t links = polys + Align4(sizeof(dtPoly) * uint64_t(h->polyCount));
  const uint64_t detail_meshes = links + Align4(sizeof(dtLink) * uint64_t(h->maxLinkCount));
  const uint64_t detail_verts = detail_meshes + Align4(sizeof(dtPolyDetail) * uint64_t(h->detailMeshCount));
  const uint64_t detail_tris = detail_verts + Align4(sizeof(float) * 3 * uint64_t(h->detailVertCount));
  const uint64_t tree = detail_tris + Align4(4 * uint64_t(h->detailTriCount));
  const uint64_t off_mesh = tree + Align4(sizeof(dtBVNode) * uint64_t(h->bvNodeCount));
  const uint64_t end = off_mesh + Align4(sizeof(dtOffMeshConnection) * uint64_t(h->offMeshConCount));
  if (end > size) return F::kSectionsPastSize;

  const auto poly_count = static_cast<uint32_t>(h->polyCount);
  const auto vert_count = static_cast<uint32_t>(h->vertCount);
  const auto ground_count = static_cast<uint32_t>(h->offMeshBase);
  const auto con_count = static_cast<uint32_t>(h->offMeshConCount);
  // Ground polygons come first, then one polygon per off-mesh connection.
  if (ground_count > poly_count || poly_count - ground_count != con_count) return F::kOffMesh;
  // Every ground polygon has a detail mesh: queries of a polygon, the first ones inside
  // addTile included, read its own.
  if (h->detailMeshCount < h->offMeshBase) return F::kDetail;

  const float header_floats[] = {h->walkableHeight, h->walkableRadius, h->walkableClimb, h->bmin[0], h->bmin[1],
                                 h->bmin[2],        h->bmax[0],        h->bmax[1],       h->bmax[2], h->bvQuantFactor};
  const auto* cons = At<dtOffMeshConnection>(data, off_mesh);
  bool coordinates = CoordinatesOk(header_floats, std::size(header_floats)) &&
                     CoordinatesOk(At<float>(data, verts), 3 * uint64_t(vert_count)) &&
                     CoordinatesOk(At<float>(data, detail_verts), 3 * uint64_t(h->detailVertCount));
  // addTile links every connection from the nearest ground point to its two end points.
  for (uint32_t i = 0; i < con_count; ++i) {
    coordinates &= CoordinatesOk(cons[i].pos, 6) && CoordinateOk(cons[i].rad);
  }
  if (!coordinates) return F::kCoordinate;
  if (h->bvNodeCount > 0) {
    // The tree query clamps its box to the tile's bounds and quantises the offsets from
    // the minimum as unsigned 16-bit values, the upper corner plus one.
    const float q = h->bvQuantFactor;
    if (!(q > 0.0f)) return F::kTree;
    for (int k = 0; k < 3; ++k) {
      const float extent = h->bmax[k] - h->bmin[k];
      if (!(extent >= 0.0f && q * extent <= kNavMeshMaxQuantised)) return F::kTree;
    }
  }

  // The loops gather their faults without branching on each element, so that checking a
  // tile stays a small part of adding it.
  const auto* poly = At<dtPoly>(data, polys);
  bool bad = false;
  for (uint32_t i = 0; i < poly_count; ++i) {
    const dtPoly& p = poly[i];
    // The mesh treats every polygon that is not a connection as ground (with at least
    // three vertices); a connection joins two points.
    const bool connection = p.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
    const uint32_t n = p.vertCount;
    bad |= connection != (i >= ground_count) || n > DT_VERTS_PER_POLYGON || (connection ? n != 2 : n < 3);
    if (bad) return F::kPolygon;
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t nei = p.neis[j];
      bad |= p.verts[j] >= vert_count;
      bad |= (nei & DT_EXT_LINK) == 0 && nei > poly_count;
    }
  }
  if (bad) return F::kPolygon;
  // A ground polygon's detail triangles index its vertices, then its own detail vertices
  // (the mesh reads no other detail mesh). Its nearest point lies on a boundary edge of
  // those triangles, so it needs at least one.
  const auto* detail = At<dtPolyDetail>(data, detail_meshes);
  const uint8_t* all_tris = data + detail_tris;
  const auto detail_count = static_cast<uint32_t>(h->detailMeshCount);
  constexpr uint8_t kAnyBoundary =
      DT_DETAIL_EDGE_BOUNDARY | (DT_DETAIL_EDGE_BOUNDARY << 2) | (DT_DETAIL_EDGE_BOUNDARY << 4);
  for (uint32_t i = 0; i < detail_count; ++i) {
    const dtPolyDetail& d = detail[i];
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h->detailVertCount) ||
        uint64_t(d.triBase) + d.triCount > uint64_t(h->detailTriCount)) {
      return F::kDetail;
    }
    if (i >= ground_count) continue;
    const uint32_t limit = poly[i].vertCount + d.vertCount;
    const uint8_t* tris = all_tris + 4 * uint64_t(d.triBase);
    uint32_t top = 0;
    uint8_t edges = 0;
    for (uint32_t t = 0; t < 4u * d.triCount; t += 4) {
      top = std::max<uint32_t>(top, std::max(tris[t], std::max(tris[t + 1], tris[t + 2])));
      edges |= tris[t + 3];
    }
    bad |= top >= limit || (edges & kAnyBoundary) == 0;
  }
  if (bad) return F::kDetail;
  const auto* nodes = At<dtBVNode>(data, tree);
  const auto node_count = static_cast<uint32_t>(h->bvNodeCount);
  for (uint32_t i = 0; i < node_count; ++i) {
    // A leaf names a ground polygon (the tree query does not look at the type, so a leaf
    // naming a connection would make one the nearest polygon); an escape node skips ahead
    // by -i nodes.
    const int32_t v = nodes[i].i;
    bad |= v >= 0 ? static_cast<uint32_t>(v) >= ground_count : uint64_t(i) + uint64_t(-int64_t(v)) > node_count;
  }
  if (bad) return F::kTree;
  // Connection i owns polygon offMeshBase + i: addTile links each connection's polygon
  // through its record, and the corridor search reads a ground polygon's portal edge from
  // a link a connection record put on it.
  for (uint32_t i = 0; i < con_count; ++i) bad |= cons[i].poly != ground_count + i;
  if (bad) return F::kOffMesh;
  return F::kOk;
}

}  // namespace app::game
