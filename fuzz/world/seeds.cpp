// Seed inputs of the world fuzz targets: event, enemy and mob placements, move routes
// and navigation tile records from the writers, good and damaged.
#include <vector>

#include "formats/enemy_placement_writer.h"
#include "formats/navmesh_writer.h"
#include "formats/placement_writers.h"
#include "support/seed_writer.h"

namespace {

// One group centred at the origin: a 10 x 2 activation cylinder, one area, two spawn
// points, an embedded archive and `members` members at the origin, the first with a
// cut-scene defeat event.
formats::EnemyGroupSpec EnemyGroup(uint32_t id, uint16_t members, bool child) {
  formats::EnemyGroupSpec g;
  g.id = id;
  g.parent = child ? 1 : 0;
  g.child = child;
  g.areas = {{{0, 0, 0, 5, 1}}};
  g.spawn_points = {{{1, 0, 0}}, {{2, 0, 0}}};
  g.action_data = {{0x55, {0, 0, 0, 0}}};
  g.reinforcements = 1;
  g.members.assign(members, formats::EnemyMemberSpec{});
  if (members != 0) g.members[0].event_kind = 3, g.members[0].event_id = 9;
  g.additions = {{2, 60}};
  return g;
}

// Mob groups, each with `mobs` entries around the origin.
formats::MobGroupSpec MobGroup(uint32_t id, uint16_t mobs) {
  formats::MobGroupSpec g;
  g.id = id;
  g.mobs.assign(mobs, formats::MobEntrySpec{});
  for (uint16_t m = 0; m < mobs; ++m) g.mobs[m].talk_event = m + 1u;
  return g;
}

}  // namespace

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
  out.Add("enemy_placement_fuzz", "good", formats::BuildEnlc({EnemyGroup(1, 3, false), EnemyGroup(2, 1, true)}));
  std::vector<uint8_t> cut_members = formats::BuildEnemyGroupRecord(EnemyGroup(2, 2, false));
  cut_members.resize(cut_members.size() - 40);
  out.Add("enemy_placement_fuzz", "cut_members", formats::BuildEnlc({EnemyGroup(1, 1, false)}, {{2, cut_members}}));

  out.Add("mob_placement_fuzz", "good", formats::BuildMblc({MobGroup(1, 3), MobGroup(2, 1)}));
  std::vector<uint8_t> cut_entries = formats::BuildMobGroupRecord(MobGroup(2, 2));
  cut_entries.resize(cut_entries.size() - 20);
  out.Add("mob_placement_fuzz", "cut_entries", formats::BuildMblc({MobGroup(1, 2)}, {{2, cut_entries}}));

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
  // Four floor tiles side by side over [-32, -16] x [-32, -16] (cells 0-1 of the mesh's
  // 8-unit grid), then a search across all four: its start and goal as 16-bit fractions
  // of the area's box (-32..32 on x and z, -10..10 on y).
  std::vector<uint8_t> neighbours;
  for (int32_t z = 0; z < 2; ++z) {
    for (int32_t x = 0; x < 2; ++x) {
      formats::NavMeshTileDesc d;
      d.tile_x = x;
      d.tile_z = z;
      d.bounds_min[0] = -32.0f + 8.0f * static_cast<float>(x);
      d.bounds_min[1] = -10.0f;
      d.bounds_min[2] = -32.0f + 8.0f * static_cast<float>(z);
      d.bounds_max[0] = d.bounds_min[0] + 8.0f;
      d.bounds_max[1] = 10.0f;
      d.bounds_max[2] = d.bounds_min[2] + 8.0f;
      std::vector<uint8_t> tile = formats::BuildNavMeshTileRecord(d);
      tile.resize((tile.size() + 3) & ~size_t{3});
      neighbours.insert(neighbours.end(), tile.begin(), tile.end());
    }
  }
  auto fraction = [](float v, float lo, float hi) {
    return static_cast<uint16_t>((v - lo) / (hi - lo) * 65535.0f + 0.5f);
  };
  const float search[6] = {-31.0f, 0.0f, -31.0f, -17.0f, 0.0f, -17.0f};
  for (int k = 0; k < 6; ++k) {
    const uint16_t q = k % 3 == 1 ? fraction(search[k], -10.0f, 10.0f) : fraction(search[k], -32.0f, 32.0f);
    neighbours.push_back(static_cast<uint8_t>(q));
    neighbours.push_back(static_cast<uint8_t>(q >> 8));
  }
  out.Add("navmesh_tile_fuzz", "neighbours", neighbours);
  return out.Result();
}
