#include "formats/stage_placement_writer.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "formats/enemy_placement_writer.h"
#include "formats/navmesh_writer.h"
#include "formats/stage_location_writer.h"

namespace formats {

namespace {

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "%08x", v);
  return b;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool Inside(const float at[3], const float min[3], const float size[3]) {
  bool inside = true;
  for (int a = 0; a < 3; ++a) inside = inside && at[a] >= min[a] && at[a] < min[a] + size[a];
  return inside;
}

}  // namespace

std::vector<StageFile> BuildStagePlacementFiles(const StagePlacementDesc& d) {
  std::vector<StageFile> files;
  const std::string mission = Hex(d.mission);
  float half[3];
  for (int a = 0; a < 3; ++a) half[a] = static_cast<float>(d.chunks[a]) * d.chunk_size[a] * 0.5f;
  uint32_t index = 0;
  for (uint32_t x = 0; x < d.chunks[0]; ++x) {
    for (uint32_t y = 0; y < d.chunks[1]; ++y) {
      for (uint32_t z = 0; z < d.chunks[2]; ++z, ++index) {
        const uint32_t cell[3] = {x, y, z};
        const std::string dir = ChunkDirectoryName(d.stage_id, cell, d.chunks);
        float min[3];
        for (int a = 0; a < 3; ++a) min[a] = -half[a] + static_cast<float>(cell[a]) * d.chunk_size[a];
        std::vector<EnemyGroupSpec> groups;
        for (const EnemyGroupSpec& g : d.enemy_groups)
          if (Inside(g.centre, min, d.chunk_size)) groups.push_back(g);
        files.push_back({"stage/locate_enemy/" + dir + "/" + mission + "_enemy.enlc",
                         groups.empty() ? Text("enemies of " + dir) : BuildEnlc(groups)});
        std::vector<EventRecordSpec> events;
        for (const EventRecordSpec& e : d.events) {
          if (e.spheres.empty()) continue;
          const float at[3] = {e.spheres[0].x, e.spheres[0].y, e.spheres[0].z};
          if (Inside(at, min, d.chunk_size)) events.push_back(e);
        }
        files.push_back({"stage/locate_event/" + dir + "/" + mission + "_event.evlc",
                         events.empty() ? Text("events of " + dir) : BuildEvlc(events)});
        files.push_back({"stage/locate_mob/" + dir + "/" + mission + "_mob.mblc", Text("crowds of " + dir)});
        std::vector<MoveRouteSpec> routes;
        for (const MoveRouteSpec& r : d.routes) {
          const float at[3] = {r.points[0].x, r.points[0].y, r.points[0].z};
          if (Inside(at, min, d.chunk_size)) routes.push_back(r);
        }
        files.push_back({"stage/locate_move_route/" + dir + "/" + mission + "_move_route.mrlc",
                         routes.empty() ? Text("routes of " + dir) : BuildMrlc(routes)});
        // The chunk's box, origin included; tiles, areas and events are placed relative to
        // the zone origin, as the stage adds it when it reads them.
        if (d.tiles_per_side > 0) {
          const float tile = d.chunk_size[0] / static_cast<float>(d.tiles_per_side);
          files.push_back({"stage/locate_navmesh/" + dir + "/navmesh.qarc",
                           BuildNavMeshGridArchive(static_cast<float>(d.origin[0]) + min[0],
                                                   static_cast<float>(d.origin[2]) + min[2], tile, d.tiles_per_side,
                                                   static_cast<int32_t>(x * d.tiles_per_side),
                                                   static_cast<int32_t>(z * d.tiles_per_side))});
        }
        std::vector<LocationAreaDesc> areas;
        const float centre[3] = {min[0] + d.chunk_size[0] * 0.5f, 0.0f, min[2] + d.chunk_size[2] * 0.5f};
        if (d.location_parameter != 0) areas.push_back(LocationSphere(index + 1, d.location_parameter, centre, d.area_radius));
        const std::vector<LocationPointDesc> points = {{{centre[0], centre[1], centre[2]}, index}};
        files.push_back({"stage/locate_stage_location/" + dir + "/" + mission + "_stage_location.qarc",
                         BuildStageLocationArchive(areas, points)});
      }
    }
  }
  return files;
}

bool ParseStagePlacementManifest(std::string_view text, StagePlacementDesc* out, std::string* error) {
  StagePlacementDesc d;
  std::istringstream in{std::string(text)};
  std::string line;
  uint32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream f(line);
    std::string word;
    if (!(f >> word)) continue;
    auto u32s = [&](uint32_t* v, int n) {
      for (int i = 0; i < n; ++i) {
        std::string t;
        if (!(f >> t)) return false;
        size_t used = 0;
        v[i] = static_cast<uint32_t>(std::stoul(t, &used, 0));
        if (used != t.size()) return false;
      }
      return true;
    };
    bool ok = true;
    try {
      if (word == "stage") {
        ok = u32s(&d.stage_id, 1);
      } else if (word == "chunks") {
        ok = u32s(d.chunks, 3) && d.chunks[0] > 0 && d.chunks[1] > 0 && d.chunks[2] > 0 && d.chunks[0] < 256 &&
             d.chunks[1] < 256 && d.chunks[2] < 256;
      } else if (word == "chunk_size") {
        ok = static_cast<bool>(f >> d.chunk_size[0] >> d.chunk_size[1] >> d.chunk_size[2]) && d.chunk_size[0] > 0;
      } else if (word == "origin") {
        ok = static_cast<bool>(f >> d.origin[0] >> d.origin[1] >> d.origin[2]);
      } else if (word == "mission") {
        ok = u32s(&d.mission, 1);
      } else if (word == "navmesh_tiles") {
        ok = u32s(&d.tiles_per_side, 1) && d.tiles_per_side <= 16;
      } else if (word == "location_param") {
        ok = u32s(&d.location_parameter, 1);
      } else if (word == "event") {
        EventRecordSpec e{};
        uint32_t words[4];
        EventSphereSpec sphere{};
        ok = u32s(words, 4) && static_cast<bool>(f >> sphere.x >> sphere.y >> sphere.z >> sphere.radius) &&
             words[1] < 9 && sphere.radius > 0;
        if (ok) {
          e.id = words[0], e.kind = words[1], e.value = words[2], e.required_flags[0] = words[3];
          e.spheres.push_back(sphere);
          d.events.push_back(e);
        }
      } else if (word == "enemy_group") {
        EnemyGroupSpec g;
        g.members.clear();
        ok = u32s(&g.id, 1) && static_cast<bool>(f >> g.centre[0] >> g.centre[1] >> g.centre[2] >> g.activation[0] >>
                                                   g.deactivation[0]) &&
             g.activation[0] > 0 && g.deactivation[0] >= g.activation[0];
        if (ok) d.enemy_groups.push_back(g);
      } else if (word == "enemy") {
        uint32_t ids[2];
        EnemyMemberSpec m;
        uint32_t route_graph[2];
        ok = u32s(ids, 2) && static_cast<bool>(f >> m.position[0] >> m.position[1] >> m.position[2] >> m.yaw) &&
             u32s(route_graph, 2);
        EnemyGroupSpec* group = nullptr;
        for (EnemyGroupSpec& g : d.enemy_groups)
          if (g.id == ids[0]) group = &g;
        ok = ok && group != nullptr && ids[1] != 0;
        if (ok) {
          m.character_id = ids[1];
          m.route_id = route_graph[0];
          m.calm_graph = m.pursuit_graph = route_graph[1];
          group->members.push_back(m);
        }
      } else if (word == "route") {
        MoveRouteSpec r{};
        ok = u32s(&r.id, 1);
        MoveRoutePointSpec p{};
        while (ok && f >> p.x) {
          ok = static_cast<bool>(f >> p.y >> p.z);
          r.points.push_back(p);
        }
        ok = ok && r.points.size() >= 2;
        if (ok) d.routes.push_back(r);
      } else if (word == "area_radius") {
        ok = static_cast<bool>(f >> d.area_radius) && d.area_radius > 0;
      } else {
        ok = false;
      }
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(number) + ": bad statement \"" + word + "\"";
      return false;
    }
  }
  for (const EnemyGroupSpec& g : d.enemy_groups) {
    if (g.members.empty()) {
      *error = "enemy group " + std::to_string(g.id) + " has no members";
      return false;
    }
  }
  *out = d;
  return true;
}

}  // namespace formats
