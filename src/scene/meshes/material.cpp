#include "scene/meshes/material.h"

#include <cstring>

#include "scene/display/constant_buffer_names.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kSlotNames[3] = {kViewParametersId, kPrimitiveParametersId, kMaterialParametersId};

// The first entry with the id gives the slot; no match leaves the slot as it was.
void FindSlots(const gfx::ConstantBufferEntry* table, uint32_t count, uint8_t (&slots)[3]) {
  for (int s = 0; s < 3; ++s) {
    for (uint32_t i = 0; i < count; ++i) {
      if (table[i].name_id == kSlotNames[s]) {
        slots[s] = static_cast<uint8_t>(table[i].bind_slot);
        break;
      }
    }
  }
}

}  // namespace

void Material::BindShaderSet(ShaderSet* set) {
  shader_set = set;
  for (uint8_t& s : vertex.constant_slots) s = kUnbound;
  if (set == nullptr || set->rigid.empty()) return;
  const gfx::GraphicsShader& pair = set->rigid[0];
  if (pair.vertex != nullptr) FindSlots(pair.vertex->constant_buffers, pair.vertex->constant_buffer_count, vertex.constant_slots);
  if (pair.pixel != nullptr) FindSlots(pair.pixel->constant_buffers, pair.pixel->constant_buffer_count, pixel.constant_slots);
  if (uses_constants != nullptr && UsesMaterialConstants()) *uses_constants = 1;
}

void Material::SetupFromRecord(uint32_t material_id, uint32_t shader_set_id, const void* data) {
  id = material_id;
  BindShaderSet(FindShaderSet(shader_set_id));
  std::memcpy(&constants.data, data, sizeof constants.data);
  constants.dirty = 1;
}

void Material::UpdateConstants(gfx::CommandContext** context) {
  if (UsesMaterialConstants()) constants.Upload(context, kMaterialParametersId);
}

}  // namespace qor::gfxt
