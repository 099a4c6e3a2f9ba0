#pragma once
// Small mesh fixtures built with the writers, for the scene tests and fuzz seeds: shader
// containers that read positions, shader-set images and numbered archives of them (the
// base fallbacks and two material sets meshes name), index lists, geometries and a
// skinned skeleton.
#include <cstdint>
#include <map>
#include <vector>

#include "formats/mesh_writer.h"

namespace formats {

inline constexpr uint32_t kFixtureMeshSet = 0x100;  // rigid, skinned and instanced pairs, casts shadows
inline constexpr uint32_t kFixtureFlatSet = 0x200;  // kind 1: one layout per geometry, no shadows
// The engine's base fallback set ids (rigid, skinned, instanced).
inline constexpr uint32_t kFixtureFallbackSets[3] = {0x5A28B3EE, 0xB1CD098D, 0x1988F1B2};

// A vertex (stage 0) or pixel (stage 1) shader container passing positions through.
std::vector<uint8_t> PositionShader(uint8_t stage, uint32_t id);
// A set image with vertex shaders at `vertex_slots` and pixel shaders at `pixel_slots`
// (blob slot -> shader id); `kind` is mode 0.
std::vector<uint8_t> PositionShaderSet(uint32_t id, const std::map<uint32_t, uint32_t>& vertex_slots,
                                       const std::map<uint32_t, uint32_t>& pixel_slots, uint8_t kind = 0);
// A qARC of the entries, ids 1, 2, ... and names "e0", "e1", ...
std::vector<uint8_t> NumberedArchive(const std::vector<std::vector<uint8_t>>& entries);
// The three base fallback sets, and the two fixture material sets.
std::vector<uint8_t> FixtureBaseSetArchive();
std::vector<uint8_t> FixtureMaterialSetArchive();

// A triangle list over four vertices (0, 1, 2, 3, 0, ...), 16- or 32-bit.
std::vector<uint8_t> CycleIndices(uint32_t count, bool wide = false);
// A geometry of the format with positions (i, 2i, 3i) and cycling indices.
MeshGeometryDesc PositionGeometry(uint32_t format, uint32_t vertex_count, uint32_t index_count, bool wide = false);

// Nodes 0 and 1 drawn (0 skinned with palette 0, 1 rigid), nodes 2 and 3 the bones, node 3
// translated by 5 along x; bone 0 (node 2) is in all three palettes.
SkeletonDesc FixtureSkeleton();

}  // namespace formats
