#include "renderer/resources/shader_lookup.h"

namespace qor::gfxt {
namespace {

template <typename V>
V InSlot(const util::HashTable<V>* table, int32_t slot) {
  if (table == nullptr || slot < 0 || static_cast<uint32_t>(slot) >= table->capacity()) return nullptr;
  if (table->state(static_cast<uint32_t>(slot)) != util::kSlotUsed) return nullptr;
  return table->entry(static_cast<uint32_t>(slot)).value;
}

}  // namespace

int32_t FindShaderSlot(const uint32_t* id) {
  const auto* table = ShaderSetTable();
  return table == nullptr ? -1 : FindTableSlot(*table, *id);
}

int32_t FindComputeShaderSlot(const uint32_t* id) {
  const auto* table = ComputeShaderTable();
  return table == nullptr ? -1 : FindTableSlot(*table, *id);
}

ShaderSet* ShaderSetInSlot(int32_t slot) { return InSlot(ShaderSetTable(), slot); }

gfx::ComputeShader* ComputeShaderInSlot(int32_t slot) { return InSlot(ComputeShaderTable(), slot); }

}  // namespace qor::gfxt
