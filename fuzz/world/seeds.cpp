// Seed inputs of the world fuzz targets: event placements, move routes and navigation
// tile records from the writers, good and damaged.
#include <vector>

#include "formats/navmesh_writer.h"
#include "formats/placement_writers.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);

  formats::EventRecordSpec a{.id = 5, .value = 7, .kind = 2};
  a.required_flags[0] = 3;
  a.spheres = {{1, 2, 3, 0.5f}, {0, 0, 0, 1}};
  a.boxes = {{4, 5, 6, {0, 1, 0}, {1, 1, 2}}};
  formats::EventRecordSpec b{.id = 6, .value = 8, .kind = 0};
  out.Add("event_placement_fuzz", "good", formats::BuildEvlc({a, b}));
  std::vector<uint8_t> short_record = formats::BuildEventRecord(a);
  short_record[76] = 40;
  out.Add("event_placement_fuzz", "short_record", formats::BuildEvlc({b}, 0, {{9, short_record}}));
  out.Add("event_placement_fuzz", "big_header_word", formats::BuildEvlc({a}, 70000));

  formats::MoveRouteSpec loop{1, false, {{0, 0, 0, 0}, {4, 0, 0, 1}, {4, 0, 4, 2}}};
  formats::MoveRouteSpec open{2, true, {{1, 1, 1, 0}}};
  out.Add("move_route_fuzz", "good", formats::BuildMrlc({loop, open}));
  std::vector<uint8_t> cut = formats::BuildMoveRouteRecord(loop);
  cut.resize(cut.size() - 4);
  out.Add("move_route_fuzz", "cut_record", formats::BuildMrlc({open}, {{3, cut}}));

  std::vector<float> vertices;
  std::vector<int32_t> triangles;
  formats::AddFloor(vertices, triangles, -32, -32, -16, -16, 0);
  formats::NavMeshTileSpec tile{0, 0, {-32, -10, -32}, {-24, 10, -24}};
  const std::vector<uint8_t> data = formats::BakeNavMeshTile(vertices, triangles, tile);
  const std::vector<uint8_t> record = formats::BuildNavMeshTileRecord(tile, data);
  out.Add("navmesh_tile_fuzz", "good", record);
  std::vector<uint8_t> truncated = record;
  truncated.resize(record.size() / 2);
  out.Add("navmesh_tile_fuzz", "truncated", truncated);
  return out.Result();
}
