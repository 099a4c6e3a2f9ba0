#include "stage/streaming/nav_mesh_tile.h"

#include <DetourNavMesh.h>

#include <algorithm>
#include <cstring>

namespace app::game {

namespace {

constexpr uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

template <typename T>
const T* At(const uint8_t* base, uint64_t offset) {
  return reinterpret_cast<const T*>(base + offset);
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
  const int counts[] = {h->polyCount,      h->vertCount,      h->maxLinkCount, h->detailMeshCount, h->detailVertCount,
                        h->detailTriCount, h->bvNodeCount, h->offMeshConCount, h->offMeshBase};
  for (int c : counts) {
    if (c < 0) return F::kNegativeCount;
  }
  // addTile chains the links from the last one down: it needs at least one.
  if (h->maxLinkCount < 1) return F::kNegativeCount;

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
  if (uint64_t(h->offMeshBase) + uint64_t(h->offMeshConCount) > poly_count) return F::kOffMesh;
  // Every ground polygon (those below offMeshBase) has a detail mesh: queries of a
  // polygon, the first ones inside addTile included, read its own.
  if (h->detailMeshCount < h->offMeshBase) return F::kDetail;
  // The loops gather their faults without branching on each element, so that checking a
  // tile stays a small part of adding it.
  const auto* poly = At<dtPoly>(data, polys);
  const auto detail_count = static_cast<uint32_t>(h->detailMeshCount);
  bool bad = false;
  for (uint32_t i = 0; i < poly_count; ++i) {
    const dtPoly& p = poly[i];
    // Ground polygons are at least triangles, connection polygons join two points; the
    // mesh reads the first vertex of every polygon. A ground polygon's height comes from
    // its own detail mesh.
    const bool ground = p.getType() == DT_POLYTYPE_GROUND;
    const uint32_t n = p.vertCount;
    bad |= n > DT_VERTS_PER_POLYGON || n < (ground ? 3u : 2u) || (ground && i >= detail_count);
    if (bad) return F::kPolygon;
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t nei = p.neis[j];
      bad |= p.verts[j] >= vert_count;
      bad |= (nei & DT_EXT_LINK) == 0 && nei > poly_count;
    }
  }
  if (bad) return F::kPolygon;
  // Detail meshes exist per ground polygon; a query of a polygon reads its own.
  const auto* detail = At<dtPolyDetail>(data, detail_meshes);
  const uint8_t* all_tris = data + detail_tris;
  for (uint32_t i = 0; i < detail_count; ++i) {
    const dtPolyDetail& d = detail[i];
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h->detailVertCount) ||
        uint64_t(d.triBase) + d.triCount > uint64_t(h->detailTriCount)) {
      return F::kDetail;
    }
    const uint32_t limit = (i < poly_count ? poly[i].vertCount : 0u) + d.vertCount;
    const uint8_t* tris = all_tris + 4 * uint64_t(d.triBase);
    uint32_t top = 0;
    for (uint32_t t = 0; t < 4u * d.triCount; t += 4) {
      top = std::max<uint32_t>(top, std::max(tris[t], std::max(tris[t + 1], tris[t + 2])));
    }
    bad |= d.triCount != 0 && top >= limit;
  }
  if (bad) return F::kDetail;
  const auto* nodes = At<dtBVNode>(data, tree);
  const auto node_count = static_cast<uint32_t>(h->bvNodeCount);
  for (uint32_t i = 0; i < node_count; ++i) {
    // A leaf names a polygon; an escape node skips ahead by -i nodes.
    const int32_t v = nodes[i].i;
    bad |= v >= 0 ? static_cast<uint32_t>(v) >= poly_count : uint64_t(i) + uint64_t(-int64_t(v)) > node_count;
  }
  if (bad) return F::kTree;
  const auto* cons = At<dtOffMeshConnection>(data, off_mesh);
  for (uint32_t i = 0; i < static_cast<uint32_t>(h->offMeshConCount); ++i) bad |= cons[i].poly >= poly_count;
  if (bad) return F::kOffMesh;
  return F::kOk;
}

}  // namespace app::game
