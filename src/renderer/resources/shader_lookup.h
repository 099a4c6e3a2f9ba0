#pragma once
// Slot look-up of shader programs by the NameHash id of their name, over the scene's
// graphics shader-set table and its compute table. Callers keep the slot and read the
// entry's pointer; -1 (or a value equal to the capacity) means not found.
#include <cstdint>

#include "runtime/util/hash_table.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

// -1 without probing when the table is empty or its longest probe is 0. Otherwise probes
// (id + i) & (capacity - 1): a used slot holding the id answers, an empty slot or the
// end of the longest probe answers -1.
template <typename V>
int32_t FindTableSlot(const util::HashTable<V>& table, uint32_t id) {
  const uint32_t probes = table.longest_probe();
  if (table.count() == 0 || probes == 0 || table.capacity() == 0) return -1;
  const uint32_t mask = table.capacity() - 1;
  for (uint32_t i = 0; i < probes && i < table.capacity(); ++i) {
    const uint32_t slot = (id + i) & mask;
    const uint32_t state = table.state(slot);
    if (state == util::kSlotEmpty) return -1;
    if (state == util::kSlotUsed && table.entry(slot).key == id) return static_cast<int32_t>(slot);
  }
  return -1;
}

int32_t FindShaderSlot(const uint32_t* id);
int32_t FindComputeShaderSlot(const uint32_t* id);
// The set or compute shader in a slot those answered; null for -1 or a slot past the table.
ShaderSet* ShaderSetInSlot(int32_t slot);
gfx::ComputeShader* ComputeShaderInSlot(int32_t slot);

}  // namespace qor::gfxt
