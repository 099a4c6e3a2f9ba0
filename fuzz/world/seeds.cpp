// Seed inputs of the world fuzz targets: event, enemy and mob placements, move routes
// and navigation tile records from the writers, good and damaged.
#include <cstring>
#include <vector>

#include "formats/navmesh_writer.h"
#include "formats/placement_writers.h"
#include "formats/qarc_writer.h"
#include "support/seed_writer.h"

namespace {

// One located group centred at the origin: a 10 x 2 activation cylinder, one area, two
// spawn points and `members` members at the origin.
std::vector<uint8_t> EnemyRecord(uint16_t members, bool child) {
  std::vector<uint8_t> r(0x60 + 24 + 32 + 8 + 80u * members);
  auto f32 = [&](size_t at, float v) { std::memcpy(r.data() + at, &v, 4); };
  f32(0x10, 10.0f), f32(0x14, 2.0f), f32(0x18, 20.0f), f32(0x1C, 4.0f);
  if (child) r[0] = 1;
  r[0x58] = 1, r[0x59] = 2, r[0x5A] = child ? 1 : 0, r[0x5B] = 100;
  f32(0x60 + 12, 5.0f), f32(0x60 + 16, 1.0f);
  f32(0x60 + 24, 1.0f), f32(0x60 + 40, 2.0f);
  const size_t table = 0x60 + 24 + 32;
  std::memcpy(r.data() + table, &members, 2);
  r[table + 2] = 1;
  return r;
}

std::vector<uint8_t> Enlc(const std::vector<std::vector<uint8_t>>& records) {
  formats::QarcWriter archive;
  for (size_t i = 0; i < records.size(); ++i) archive.Add(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 1), records[i]);
  std::vector<uint8_t> image = {'e', 'n', 'l', 'c', 0, 0, 0, 0};
  const std::vector<uint8_t> body = archive.Build();
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// Mob groups: a header entry and the nested archive of group records, each with
// `mobs` entries around the origin.
std::vector<uint8_t> Mblc(const std::vector<uint16_t>& mobs, bool cut_last) {
  formats::QarcWriter groups;
  for (size_t i = 0; i < mobs.size(); ++i) {
    std::vector<uint8_t> r(0x3C + 40u * mobs[i]);
    const float radius = 10.0f, height = 2.0f, away = 20.0f, away_height = 4.0f;
    std::memcpy(r.data() + 0x10, &radius, 4), std::memcpy(r.data() + 0x14, &height, 4);
    std::memcpy(r.data() + 0x18, &away, 4), std::memcpy(r.data() + 0x1C, &away_height, 4);
    std::memcpy(r.data() + 0x38, &mobs[i], 2);
    for (uint16_t m = 0; m < mobs[i]; ++m) r[0x3C + 40u * m + 0x1C] = static_cast<uint8_t>(m + 1);
    if (cut_last && i + 1 == mobs.size()) r.resize(r.size() - 20);
    groups.Add(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 1), r);
  }
  std::vector<uint8_t> header = {'m', 'b', 'l', 'c', static_cast<uint8_t>(mobs.size()), 0, 0, 0};
  formats::QarcWriter outer;
  outer.Add(0x2FF35C64u, 0x2FF35C64u, header);
  outer.AddArchive(0x82D991F8u, 0x82D991F8u, groups, {});
  return outer.Build();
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
  out.Add("enemy_placement_fuzz", "good", Enlc({EnemyRecord(3, false), EnemyRecord(1, true)}));
  std::vector<uint8_t> cut_members = EnemyRecord(2, false);
  cut_members.resize(cut_members.size() - 40);
  out.Add("enemy_placement_fuzz", "cut_members", Enlc({EnemyRecord(1, false), cut_members}));

  out.Add("mob_placement_fuzz", "good", Mblc({3, 1}, false));
  out.Add("mob_placement_fuzz", "cut_entries", Mblc({2, 2}, true));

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
