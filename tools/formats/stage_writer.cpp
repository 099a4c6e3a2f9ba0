#include "formats/stage_writer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "formats/collision_mesh_writer.h"
#include "formats/light_set_writer.h"
#include "formats/qarc_writer.h"
#include "formats/shape_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

const char kMagics[4][5] = {"pvlc", "ivlc", "cplc", "ltlc"};
const char* const kFamilies[5] = {"preload", "firsttexture", "firstmesh", "detailtexture", "detailmesh"};

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08" PRIx32, id);
  return text;
}

}  // namespace

std::vector<uint8_t> BuildArchiveCounts(const uint8_t dims[3], uint8_t families, const std::vector<uint16_t>& counts) {
  std::vector<uint8_t> out = {0, 0, 0, 0, dims[0], dims[1], dims[2], families};
  for (uint16_t c : counts) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

std::vector<uint8_t> BuildEnvironmentIdList(const char magic[4], const std::vector<uint32_t>& ids) {
  std::vector<uint8_t> out(magic, magic + 4);
  PutU32(out, static_cast<uint32_t>(ids.size()));
  for (uint32_t id : ids) PutU32(out, id);
  return out;
}

std::vector<uint8_t> BuildEnvironmentArchive(const std::vector<uint32_t> lists[4]) {
  QarcWriter archive;
  for (uint32_t k = 0; k < 4; ++k) archive.Add(k, k, BuildEnvironmentIdList(kMagics[k], lists[k]));
  return archive.Build();
}

std::vector<uint8_t> BuildCellCollisionArchive(const std::vector<TerrainCellCollision>& cells) {
  QarcWriter outer;
  for (uint32_t i = 0; i < cells.size(); ++i) {
    const TerrainCellCollision& c = cells[i];
    QarcWriter cell;
    bool any = false;
    for (uint32_t e = 0; e < 8; ++e) {
      cell.Add(e, e, c.collisions[e]);
      any = any || !c.collisions[e].empty();
    }
    if (!c.cling_mesh.empty()) {
      std::vector<uint8_t> cling = {c.not_climbable, 0, 0, 0};
      PutU32(cling, c.flag_id);
      cling.insert(cling.end(), c.cling_mesh.begin(), c.cling_mesh.end());
      cell.Add(8, 8, cling);
      any = true;
    }
    if (any) {
      outer.AddArchive(i, i, cell, QarcOptions{});
    } else {
      outer.Add(i, i, std::vector<uint8_t>{});
    }
  }
  return outer.Build();
}

std::vector<uint8_t> BuildTerrainsArchive(const std::vector<std::vector<uint8_t>>& models) {
  QarcWriter archive;
  for (uint32_t i = 0; i < models.size(); ++i) archive.Add(i, i, models[i]);
  return archive.Build();
}

std::vector<uint8_t> BuildStageMeshShape(const float box[6]) {
  ShapeDesc shape;
  std::memcpy(shape.box, box, sizeof(shape.box));
  ShapeLevelDesc level;
  level.distance = 100000.0f;
  shape.levels.push_back(level);
  return BuildShapeArchive(shape);
}

std::vector<uint8_t> BuildCollisionSquare(float x, float z, float size) {
  CollisionMeshSource s;
  s.vertices = {x, 0, z, x + size, 0, z, x + size, 0, z + size, x, 0, z + size};
  s.indices = {0, 2, 1, 0, 3, 2};
  s.cell_size = 4;
  return BuildCollisionMeshImage(s);
}

std::vector<uint8_t> BuildNumberedArchive(const std::vector<StageArchiveFile>& files) {
  QarcWriter archive;
  for (const StageArchiveFile& f : files) {
    const uint32_t key = qor::util::NameHash(f.path);
    archive.Add(key, key, f.bytes, f.path);
  }
  QarcOptions options;
  options.sort_by_key = true;
  return archive.Build(options);
}

std::string ChunkDirectoryName(uint32_t stage_id, const uint32_t cell[3], const uint32_t counts[3]) {
  std::string out = Hex(stage_id) + "/";
  for (int a = 0; a < 3; ++a) {
    const int64_t offset = int64_t{cell[a]} - int64_t{counts[a] / 2};
    char part[8];
    std::snprintf(part, sizeof(part), "%c%04d", offset < 0 ? 'm' : 'p',
                  static_cast<int>((offset < 0 ? -offset : offset) % 10000));
    out += part;
  }
  return out;
}

std::vector<StageFile> BuildStageFiles(const StageDesc& d) {
  std::vector<StageFile> files;
  const std::string zone = Hex(d.stage_id);
  const float half[3] = {d.chunk_size[0] * d.chunks[0] * 0.5f, d.chunk_size[1] * d.chunks[1] * 0.5f,
                         d.chunk_size[2] * d.chunks[2] * 0.5f};
  const float zone_box[6] = {-half[0], -half[1], -half[2], half[0], half[1], half[2]};
  if (!d.collisions_only)
    files.push_back({"stage/field_figure/" + zone + "/distant/distant.cmsh", BuildStageMeshShape(zone_box)});

  const uint8_t dims[3] = {static_cast<uint8_t>(d.chunks[0]), static_cast<uint8_t>(d.chunks[1]),
                           static_cast<uint8_t>(d.chunks[2])};
  std::vector<uint16_t> counts;
  for (uint32_t x = 0; x < d.chunks[0]; ++x) {
    for (uint32_t y = 0; y < d.chunks[1]; ++y) {
      for (uint32_t z = 0; z < d.chunks[2]; ++z) {
        for (uint32_t f = 0; f < 5; ++f) counts.push_back(d.family_counts[f]);
      }
    }
  }
  if (!d.collisions_only)
    files.push_back({"stage/packed/" + zone + "/archivenum.cham", BuildArchiveCounts(dims, 5, counts)});

  const std::vector<uint32_t> lists[4] = {d.volume_ids, {}, {}, d.light_ids};
  const std::vector<uint8_t> environment = BuildEnvironmentArchive(lists);
  const uint32_t cells = d.cells[0] * d.cells[2];
  uint32_t cell[3];
  for (cell[0] = 0; cell[0] < d.chunks[0]; ++cell[0]) {
    for (cell[1] = 0; cell[1] < d.chunks[1]; ++cell[1]) {
      for (cell[2] = 0; cell[2] < d.chunks[2]; ++cell[2]) {
        const std::string dir = ChunkDirectoryName(d.stage_id, cell, d.chunks);
        const float min[3] = {static_cast<float>(d.origin[0]) - half[0] + cell[0] * d.chunk_size[0],
                              static_cast<float>(d.origin[1]) - half[1] + cell[1] * d.chunk_size[1],
                              static_cast<float>(d.origin[2]) - half[2] + cell[2] * d.chunk_size[2]};
        const float box[6] = {min[0], min[1], min[2], min[0] + d.chunk_size[0], min[1] + d.chunk_size[1],
                              min[2] + d.chunk_size[2]};
        if (!d.collisions_only)
          files.push_back({"stage/field_figure/" + dir + "/distant.cmsh", BuildStageMeshShape(box)});
        std::vector<TerrainCellCollision> collisions(cells);
        std::vector<std::vector<uint8_t>> models(cells);
        const float size_x = d.chunk_size[0] / static_cast<float>(d.cells[0]);
        const float size_z = d.chunk_size[2] / static_cast<float>(d.cells[2]);
        for (uint32_t i = 0; i < cells; ++i) {
          // Collision data is local to the zone's origin.
          const float x = min[0] - static_cast<float>(d.origin[0]) + static_cast<float>(i % d.cells[0]) * size_x;
          const float z = min[2] - static_cast<float>(d.origin[2]) + static_cast<float>(i / d.cells[0]) * size_z;
          collisions[i].collisions[0] = BuildCollisionSquare(x, z, size_x);
          if (d.cling) {
            collisions[i].flag_id = 0x100 + i;
            collisions[i].cling_mesh = BuildCollisionSquare(x, z, size_x);
          }
          const float cell_box[6] = {x, -1, z, x + size_x, 1, z + size_z};
          models[i] = BuildStageMeshShape(cell_box);
        }
        files.push_back({"stage/field_figure/" + dir + "/collisions.qarc", BuildCellCollisionArchive(collisions)});
        if (d.collisions_only) continue;
        files.push_back({"stage/field_figure/" + dir + "/terrains.qarc", BuildTerrainsArchive(models)});
        for (uint32_t f = 0; f < 5; ++f) {
          for (uint32_t n = 0; n < d.family_counts[f]; ++n) {
            char name[32];
            std::snprintf(name, sizeof(name), "%s_%02u.qarc", kFamilies[f], n);
            std::vector<StageArchiveFile> packed;
            if (f == 0) {
              // A preload archive packs a small file under its own path.
              packed.push_back({"stage/preload/" + dir + "/" + std::to_string(n) + ".bin", {1, 2, 3, 4}});
            }
            files.push_back({"stage/packed/" + dir + "/" + name, BuildNumberedArchive(packed)});
          }
        }
        files.push_back({"stage/locate_environ/" + dir + "/environment.qarc", environment});
      }
    }
  }
  for (uint32_t id : d.collisions_only ? std::vector<uint32_t>{} : d.light_ids) {
    LightSetWriter light;
    light.AddPoint(PointLightRecord{{0, 10, 0}, {1, 0.9f, 0.8f}, 2.0f, 30.0f});
    files.push_back({"environs/stationary_light/" + zone + "/" + Hex(id) + ".qlit", light.Build()});
  }
  return files;
}

bool ParseStageManifest(std::string_view text, StageDesc* out, std::string* error) {
  StageDesc d;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream f(line);
    std::string word;
    if (!(f >> word)) continue;
    auto read_u32s = [&](uint32_t* v, int n) {
      for (int i = 0; i < n; ++i) {
        std::string t;
        if (!(f >> t)) return false;
        v[i] = static_cast<uint32_t>(std::stoul(t, nullptr, 0));
      }
      return true;
    };
    bool ok = true;
    try {
      if (word == "stage") {
        ok = read_u32s(&d.stage_id, 1);
      } else if (word == "chunks") {
        ok = read_u32s(d.chunks, 3) && d.chunks[0] > 0 && d.chunks[1] > 0 && d.chunks[2] > 0 && d.chunks[0] < 256 &&
             d.chunks[1] < 256 && d.chunks[2] < 256;
      } else if (word == "cells") {
        ok = read_u32s(d.cells, 3) && d.cells[0] > 0 && d.cells[2] > 0 && d.cells[0] < 256 && d.cells[2] < 256;
      } else if (word == "chunk_size") {
        ok = static_cast<bool>(f >> d.chunk_size[0] >> d.chunk_size[1] >> d.chunk_size[2]);
      } else if (word == "origin") {
        ok = static_cast<bool>(f >> d.origin[0] >> d.origin[1] >> d.origin[2]);
      } else if (word == "families") {
        uint32_t v[5];
        ok = read_u32s(v, 5);
        for (int i = 0; ok && i < 5; ++i) d.family_counts[i] = static_cast<uint16_t>(v[i]);
      } else if (word == "cling") {
        uint32_t v = 0;
        ok = read_u32s(&v, 1);
        d.cling = v != 0;
      } else if (word == "collisions_only") {
        uint32_t v = 0;
        ok = read_u32s(&v, 1);
        d.collisions_only = v != 0;
      } else if (word == "volume" || word == "light") {
        std::string t;
        while (f >> t) (word == "volume" ? d.volume_ids : d.light_ids).push_back(static_cast<uint32_t>(std::stoul(t, nullptr, 0)));
      } else {
        ok = false;
      }
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      *error = "bad stage line: " + line;
      return false;
    }
  }
  *out = d;
  return true;
}

}  // namespace formats
