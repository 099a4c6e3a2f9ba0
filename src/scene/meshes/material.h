#pragma once
// A material of a mesh LOD: its shader set, textures and samplers per stage, the slots
// at which its stages read the view, primitive and material constants, and its own
// "MaterialParameters" block.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "scene/meshes/mesh_rendering_info.h"

namespace qor::gfx {
class Texture;
struct SamplerHandle;
}  // namespace qor::gfx

namespace qor::gfxt {

class ShaderSet;

struct MaterialParameters {
  float values[32] = {};
};
static_assert(sizeof(MaterialParameters) == 128);

class Material {
 public:
  static constexpr uint8_t kUnbound = 0xFF;
  // Order of the constant slot triples.
  enum ConstantSlot : uint32_t { kViewSlot = 0, kPrimitiveSlot = 1, kMaterialSlot = 2 };

  struct StageBindings {
    gfx::Texture* textures[16] = {};
    const gfx::SamplerHandle* samplers[16] = {};
    uint32_t texture_mask = 0;
    uint32_t sampler_mask = 0;
    uint8_t constant_slots[3] = {kUnbound, kUnbound, kUnbound};
  };

  // Stores the set and looks the three constant names up in its rigid pair 0's stages;
  // with a set, the uses-constants byte (when given) becomes 1 when either stage reads
  // the material block.
  void BindShaderSet(ShaderSet* set);
  bool UsesMaterialConstants() const {
    return pixel.constant_slots[kMaterialSlot] != kUnbound || vertex.constant_slots[kMaterialSlot] != kUnbound;
  }
  // The set-up the mesh builders share for a material record: id, the set of the record's
  // set id (null when no set has it), BindShaderSet, then the 128 bytes of material data.
  void SetupFromRecord(uint32_t material_id, uint32_t shader_set_id, const void* data);
  // Creates the material block on first use and uploads it when dirty.
  void UpdateConstants(gfx::CommandContext** context);

  uint32_t id = 0;
  ShaderSet* shader_set = nullptr;
  uint8_t* uses_constants = nullptr;
  StageBindings vertex;
  StageBindings pixel;
  TConstantBuffer<MaterialParameters> constants;
};

}  // namespace qor::gfxt
