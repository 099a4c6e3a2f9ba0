#pragma once
// Builds shape archives: a qARC whose entry 0 is the shape header, entry 1 the skeleton
// image (empty for a rigid mesh) and entry 2 the level geometry: with the all-levels flag
// a nested qARC of every level's mesh image (entry i, key = the level key), else the
// mesh image of the last level only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct ShapeLevelDesc {
  float distance = 0.0f;
  uint32_t key = 0;                // the asset handle of the level's geometry
  std::vector<uint32_t> textures;  // the level's texture ids
  std::vector<uint8_t> geometry;   // its mesh image, when the shape carries it
};

struct ShapeDesc {
  uint32_t flags = 0;  // bit 0 every level in the shape, bit 16 instanced
  float box[6] = {0, 0, 0, 0, 0, 0};
  std::vector<ShapeLevelDesc> levels;
  std::vector<uint8_t> skeleton;
  // Entry 3 when not empty: the figure's cloth description (our own place for it).
  std::vector<uint8_t> cloth;
};

inline constexpr uint32_t kShapeAllLevels = 0x1;
inline constexpr uint32_t kShapeInstanced = 0x10000;

// The header: 8 zero bytes, flags, level count, box, distances, keys, texture counts and
// first indices, then the ids level by level. Tests that need malformed headers patch it.
std::vector<uint8_t> BuildShapeHeader(const ShapeDesc& desc);
// The archive over `header` (BuildShapeHeader's by default).
std::vector<uint8_t> BuildShapeArchive(const ShapeDesc& desc);
std::vector<uint8_t> BuildShapeArchive(const ShapeDesc& desc, const std::vector<uint8_t>& header);

// Text source of a shape, one statement a line, '#' starts a comment:
//   flags <n>
//   box <min x y z> <max x y z>
//   level <distance> <key> <mesh manifest or -> [<texture id>...]   finest level first
//   skeleton <model manifest>        a skeletal shape (only with `skeleton_source`)
//   cloth <max angle> <root id>...   one cloth entry: one root a simple chain (max angle
//                                    in radians, 0 for the default), more a grid
// `mesh_sources` receives each level's mesh manifest ("" for "-"), `skeleton_source` the
// model manifest ("" without one); the caller reads them into the levels' geometry and
// the skeleton.
bool ParseShapeManifest(std::string_view text, ShapeDesc* out, std::vector<std::string>* mesh_sources,
                        std::string* error);
bool ParseShapeManifest(std::string_view text, ShapeDesc* out, std::vector<std::string>* mesh_sources,
                        std::string* skeleton_source, std::string* error);

}  // namespace formats
