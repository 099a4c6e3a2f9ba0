// Seed inputs of the stage fuzz targets from the stage writers: count tables, id lists
// and cell collision archives, good and with their counts and sizes broken.
#include <vector>

#include "formats/navmesh_writer.h"
#include "formats/qarc_writer.h"
#include "formats/gimmick_placement_writer.h"
#include "formats/stage_location_writer.h"
#include "formats/stage_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const uint8_t dims[3] = {4, 1, 4};
  std::vector<uint16_t> counts(4 * 1 * 4 * 5);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint16_t>(i % 13);
  const std::vector<uint8_t> table = formats::BuildArchiveCounts(dims, 5, counts);
  out.Add("archive_counts_fuzz", "good", table);
  out.Add("archive_counts_fuzz", "short", std::vector<uint8_t>(table.begin(), table.end() - 3));
  std::vector<uint8_t> wide = table;
  wide[4] = 255;
  out.Add("archive_counts_fuzz", "dims_too_large", wide);

  const std::vector<uint32_t> lists[4] = {{1, 2}, {3}, {}, {7, 8, 9}};
  const std::vector<uint8_t> environment = formats::BuildEnvironmentArchive(lists);
  out.Add("environment_list_fuzz", "good", environment);
  formats::QarcWriter broken;
  std::vector<uint8_t> long_count = formats::BuildEnvironmentIdList("pvlc", {5});
  long_count[7] = 0x80;
  broken.Add(0, 0, long_count);
  broken.Add(1, 1, formats::BuildEnvironmentIdList("cplc", {6}));
  out.Add("environment_list_fuzz", "count_and_magic_broken", broken.Build());

  std::vector<formats::TerrainCellCollision> cells(3);
  cells[0].collisions[0] = formats::BuildCollisionSquare(-32, -32, 32);
  cells[0].collisions[3] = formats::BuildCollisionSquare(0, 0, 32);
  cells[0].cling_mesh = formats::BuildCollisionSquare(0, -32, 32);
  cells[2].collisions[7] = formats::BuildCollisionSquare(-32, 0, 32);
  const std::vector<uint8_t> collisions = formats::BuildCellCollisionArchive(cells);
  out.Add("cell_collision_fuzz", "good", collisions);
  out.Add("cell_collision_fuzz", "truncated", std::vector<uint8_t>(collisions.begin(), collisions.begin() + collisions.size() / 2));

  const float centre[3] = {1, 2, 3};
  formats::LocationAreaDesc box = formats::LocationSphere(2, 5, centre, 4);
  box.shape = 1;
  box.rotation[1] = 1.5f;
  const std::vector<formats::LocationAreaDesc> areas = {formats::LocationSphere(1, 4, centre, 3), box};
  const std::vector<formats::LocationPointDesc> points = {{{1, 2, 3}, 7}, {{4, 5, 6}, 8}};
  out.Add("stage_location_fuzz", "good", formats::BuildStageLocationArchive(areas, points));
  std::vector<uint8_t> area_table = formats::BuildLocationAreaTable(areas);
  area_table[6] = 0x7F;  // a count far past the records
  std::vector<uint8_t> point_table = formats::BuildLocationPointTable(points);
  point_table[0] = 'x';
  out.Add("stage_location_fuzz", "count_and_magic_broken", formats::BuildStageLocationArchive(area_table, point_table));

  std::vector<formats::GimmickPlacementDesc> gimmicks(3);
  gimmicks[1].variant = 200;
  gimmicks[2].optional = 1;
  out.Add("gimmick_placement_fuzz", "good", formats::BuildGimmickPlacementTable(gimmicks));
  out.Add("gimmick_placement_fuzz", "count_past_records", formats::BuildGimmickPlacementTable(gimmicks, 0x7FFFFFFF));

  // Settings: variant, setting index, payload.
  auto setting = [](uint8_t variant, uint8_t index, uint32_t size) {
    std::vector<uint8_t> bytes = {variant, index};
    for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(i == 0 ? 0 : 0x3F));
    return bytes;
  };
  out.Add("gimmick_settings_fuzz", "access_lock", setting(1, 0, 12));
  out.Add("gimmick_settings_fuzz", "alarm", setting(2, 1, 84));
  out.Add("gimmick_settings_fuzz", "effector_short", setting(0, 2, 119));
  out.Add("gimmick_settings_fuzz", "switch_control", setting(0, 3, 36));
  out.Add("gimmick_settings_fuzz", "turret", setting(9, 5, 44));

  formats::NavMeshTileDesc tile;
  tile.bounds_min[1] = -1;
  std::vector<uint8_t> record = formats::BuildNavMeshTileRecord(tile);
  out.Add("nav_mesh_tile_fuzz", "good", record);
  std::vector<uint8_t> short_size = record;
  short_size[0] = 8;
  out.Add("nav_mesh_tile_fuzz", "short_size", short_size);
  out.Add("nav_mesh_tile_fuzz", "truncated", std::vector<uint8_t>(record.begin(), record.begin() + record.size() / 2));
  return out.Result();
}
