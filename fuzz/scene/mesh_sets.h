#pragma once
// Shader-set archives the scene fuzz targets load and seed with: the base fallback sets
// and two material sets that mesh materials name, built with the format writers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/qarc_writer.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"

namespace fuzz {

inline constexpr uint32_t kMeshSet = 0x100;  // rigid, skinned and instanced pairs
inline constexpr uint32_t kFlatSet = 0x200;  // kind 1: one layout per geometry

// A shader container of a stage (0 vertex, 1 pixel) reading positions.
inline std::vector<uint8_t> MeshShader(uint8_t stage, uint32_t id) {
  formats::ShaderContainerDesc d;
  d.stage = stage;
  d.id = id;
  d.name = "S" + std::to_string(id);
  if (stage == 0) {
    d.inputs.push_back({"POSITION", 0, 0, 3, 0x7});
    d.outputs.push_back({"SV_Position", 0, 0, 3, 0xF});
  } else {
    d.inputs.push_back({"SV_Position", 0, 0, 3, 0xF});
    d.outputs.push_back({"SV_Target", 0, 0, 3, 0xF});
  }
  return formats::BuildShaderContainer(d);
}

// A set image with vertex shaders at `vertex_slots` and pixel shaders at `pixel_slots`
// (blob slot -> shader id).
inline std::vector<uint8_t> MeshSetImage(uint32_t id, const std::map<uint32_t, uint32_t>& vertex_slots,
                                         const std::map<uint32_t, uint32_t>& pixel_slots, uint8_t kind = 0) {
  formats::ShaderSetDesc d;
  d.id = id;
  d.modes[0] = kind;
  for (const auto& [slot, shader] : vertex_slots) d.blobs[slot] = MeshShader(0, shader);
  for (const auto& [slot, shader] : pixel_slots) d.blobs[slot] = MeshShader(1, shader);
  return formats::BuildShaderSetImage(d);
}

inline std::vector<uint8_t> SetArchive(const std::vector<std::vector<uint8_t>>& entries) {
  formats::QarcWriter w;
  for (size_t i = 0; i < entries.size(); ++i) w.Add(static_cast<uint32_t>(i + 1), 0, entries[i], "e" + std::to_string(i));
  return w.Build();
}

// The base fallback sets, and the mesh sets as materials.
// The fallback ids are the engine's (scene/shader_set.h); seeds are built without it.
inline constexpr uint32_t kRigidFallback = 0x5A28B3EE;
inline constexpr uint32_t kSkinnedFallback = 0xB1CD098D;
inline constexpr uint32_t kInstancedFallback = 0x1988F1B2;
inline std::vector<uint8_t> BaseSetArchive() {
  return SetArchive({MeshSetImage(kRigidFallback, {{0, 1}}, {{1, 2}}), MeshSetImage(kSkinnedFallback, {{0, 3}}, {}),
                     MeshSetImage(kInstancedFallback, {{0, 4}}, {{1, 5}})});
}
inline std::vector<uint8_t> MaterialSetArchive() {
  return SetArchive({MeshSetImage(kMeshSet, {{0, 10}, {2, 11}, {4, 12}, {5, 13}, {8, 14}}, {{1, 20}, {3, 21}, {9, 22}}),
                     MeshSetImage(kFlatSet, {{0, 30}}, {{1, 31}}, 1)});
}

}  // namespace fuzz
