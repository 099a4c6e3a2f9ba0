#pragma once
// Builds the per-chunk placement files of a mission on a streamed stage: the enemy,
// event, crowd and move-route files (opaque to the stage: their readers are the
// receiving managers; a chunk without enemy groups, events or routes keeps a short text
// naming it in that file), "navmesh.qarc"
// with Recast-baked tiles, and "<mission %08x>_stage_location.qarc" with one sphere area
// and one point at the chunk centre.
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/enemy_placement_writer.h"
#include "formats/placement_writers.h"
#include "formats/stage_writer.h"

namespace formats {

struct StagePlacementDesc {
  uint32_t stage_id = 1;
  uint32_t chunks[3] = {4, 1, 4};
  float chunk_size[3] = {128, 128, 128};
  int32_t origin[3] = {0, 0, 0};
  uint32_t mission = 0;
  uint32_t tiles_per_side = 2;        // navigation tiles per chunk side (0: no navmesh files)
  uint32_t location_parameter = 0;    // "stage_location_param" id of each chunk's area (0: no areas)
  float area_radius = 48.0f;
  // Event records, each written into the event file of the chunk that holds its first
  // sphere (a chunk without events keeps the short text).
  std::vector<EventRecordSpec> events;
  // Enemy groups, each written into the enemy file of the chunk that holds its centre,
  // and move routes, each into the route file of the chunk that holds its first point.
  std::vector<EnemyGroupSpec> enemy_groups;
  std::vector<MoveRouteSpec> routes;
};

// Every file, paths relative to the data folder.
std::vector<StageFile> BuildStagePlacementFiles(const StagePlacementDesc& desc);

// Text source, one statement a line, '#' starts a comment:
//   stage <id>  chunks <x y z>  chunk_size <x y z>  origin <x y z>  mission <id>
//   navmesh_tiles <per side>  location_param <id>  area_radius <r>
//   event <id> <kind> <value> <required flag> <x y z> <radius>   (one sphere)
//   enemy_group <id> <x y z> <activation radius> <deactivation radius>
//   enemy <group id> <character id> <x y z> <yaw> <route id> <graph id>
//         (a member of the group last declared with that id; the graph is both its
//         calm and its pursuit controller graph; route 0: none)
//   route <id> <x y z>...             (a looping move route of two or more points)
// Positions are relative to the stage origin, as the stage adds it when it reads them.
bool ParseStagePlacementManifest(std::string_view text, StagePlacementDesc* out, std::string* error);

}  // namespace formats
