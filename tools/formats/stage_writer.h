#pragma once
// Builds the files of a streamed stage: the zone's "archivenum.cham" count table and
// distant mesh, and per chunk its distant mesh, "collisions.qarc" (one nested archive of
// collision images per terrain cell), "terrains.qarc" (one shape per cell), the numbered
// archives of its five families and its "environment.qarc" id lists; plus the stationary
// light files the lists name. Meshes are one-level shapes carrying no geometry key, so
// they stream in at once without further files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// "archivenum.cham": 4 zero bytes, dims x, y, z and the family count (u8 each), then
// the u16 counts, entry ((x * dimY + y) * dimZ + z) * families + f.
std::vector<uint8_t> BuildArchiveCounts(const uint8_t dims[3], uint8_t families, const std::vector<uint16_t>& counts);

// An "/environment.qarc": entries "pvlc", "ivlc", "cplc", "ltlc" in that order, each
// {magic, u32 count, ids}.
std::vector<uint8_t> BuildEnvironmentArchive(const std::vector<uint32_t> lists[4]);
// One id list entry by itself.
std::vector<uint8_t> BuildEnvironmentIdList(const char magic[4], const std::vector<uint32_t>& ids);

struct TerrainCellCollision {
  // Entries 0-7 (empty: absent), collision images.
  std::vector<uint8_t> collisions[8];
  // Entry 8: the cling data, written when `cling_mesh` is not empty.
  uint8_t not_climbable = 0;
  uint32_t flag_id = 0;
  std::vector<uint8_t> cling_mesh;
};
// One entry per cell (an empty cell is an empty entry), each a nested qARC.
std::vector<uint8_t> BuildCellCollisionArchive(const std::vector<TerrainCellCollision>& cells);
// One entry per cell of model data (empty entries stand for cells without a mesh).
std::vector<uint8_t> BuildTerrainsArchive(const std::vector<std::vector<uint8_t>>& models);
// A one-level shape over the box with no geometry key and no textures.
std::vector<uint8_t> BuildStageMeshShape(const float box[6]);
// A "QMCL" square of side `size` at height 0 from (x, z), cell size 4.
std::vector<uint8_t> BuildCollisionSquare(float x, float z, float size);
// A numbered archive: each file under the key of its path's name hash.
struct StageArchiveFile {
  std::string path;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> BuildNumberedArchive(const std::vector<StageArchiveFile>& files);

// The chunk directory name: the stage id as 8 hex digits, "/", then per axis 'p' or 'm'
// and four digits of (cell - count / 2).
std::string ChunkDirectoryName(uint32_t stage_id, const uint32_t cell[3], const uint32_t counts[3]);

// A whole stage from a few numbers.
struct StageDesc {
  uint32_t stage_id = 1;
  uint32_t chunks[3] = {4, 1, 4};
  uint32_t cells[3] = {2, 1, 2};   // terrain cells per chunk (x, y, z)
  float chunk_size[3] = {128, 128, 128};
  int32_t origin[3] = {0, 0, 0};
  uint16_t family_counts[5] = {1, 1, 1, 1, 1};  // numbered archives per chunk of each family
  bool cling = true;                            // every cell gets a climbable surface
  std::vector<uint32_t> volume_ids;             // post-process volumes every chunk lists
  std::vector<uint32_t> light_ids;              // stationary lights every chunk lists
  // Only each chunk's "collisions.qarc": no distant meshes, count table, terrains,
  // numbered archives, environment lists or lights.
  bool collisions_only = false;
};
struct StageFile {
  std::string path;  // relative to the data folder
  std::vector<uint8_t> bytes;
};
// Every file of the stage but the post-process volume files (the caller supplies those).
std::vector<StageFile> BuildStageFiles(const StageDesc& desc);

// Text source of a stage, one statement a line, '#' starts a comment:
//   stage <id>  chunks <x y z>  cells <x y z>  chunk_size <x y z>  origin <x y z>
//   families <5 counts>  cling <0|1>  volume <id>...  light <id>...  collisions_only <0|1>
bool ParseStageManifest(std::string_view text, StageDesc* out, std::string* error);

}  // namespace formats
