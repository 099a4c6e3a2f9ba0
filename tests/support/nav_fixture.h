#pragma once
// A 2 x 2-chunk navigation fixture: chunks of 32 x 20 x 32 around a world origin, a flat
// floor with a gap across x = 0 for z below -8 (relative), baked into 8 x 8 tiles of 8 x 8;
// the chunk x >= 0, z >= 0 carries no tiles.
#include <cstring>
#include <vector>

#include "formats/navmesh_writer.h"

namespace app::system::testing {

struct NavFixture {
  static constexpr float kOrigin[3] = {1000.0f, 0.0f, 2000.0f};
  static constexpr float kMinimum[3] = {-32.0f, -10.0f, -32.0f};
  static constexpr float kChunk[3] = {32.0f, 20.0f, 32.0f};

  struct Tile {
    int x, z;
    std::vector<uint8_t> record;  // 4-byte aligned storage below
  };

  NavFixture() {
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    formats::AddFloor(vertices, triangles, -32, -8, 32, 32, 0);    // north of the gap's end
    formats::AddFloor(vertices, triangles, -32, -32, -2, -8, 0);   // west of the gap
    formats::AddFloor(vertices, triangles, 2, -32, 32, -8, 0);     // east of the gap
    for (int z = 0; z < 8; ++z) {
      for (int x = 0; x < 8; ++x) {
        if (x >= 4 && z >= 4) continue;  // the chunk without tiles
        formats::NavMeshTileSpec spec{x, z, {kMinimum[0] + 8 * x, kMinimum[1], kMinimum[2] + 8 * z}, {}};
        spec.bounds_max[0] = spec.bounds_min[0] + 8;
        spec.bounds_max[1] = spec.bounds_min[1] + kChunk[1];
        spec.bounds_max[2] = spec.bounds_min[2] + 8;
        const std::vector<uint8_t> data = formats::BakeNavMeshTile(vertices, triangles, spec);
        if (data.empty()) continue;
        tiles.push_back({x, z, formats::BuildNavMeshTileRecord(spec, data)});
      }
    }
  }
  // A copy of a record in 16-byte aligned storage, as archive entries are.
  static std::vector<uint32_t> Aligned(const std::vector<uint8_t>& record) {
    std::vector<uint32_t> words((record.size() + 3) / 4 + 4);
    std::memcpy(words.data(), record.data(), record.size());
    return words;
  }
  const Tile* At(int x, int z) const {
    for (const Tile& t : tiles) {
      if (t.x == x && t.z == z) return &t;
    }
    return nullptr;
  }
  std::vector<Tile> tiles;
};

}  // namespace app::system::testing
