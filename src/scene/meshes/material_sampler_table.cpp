#include "scene/meshes/material_sampler_table.h"

#include <atomic>

namespace qor::gfxt {
namespace {

std::atomic<gfx::SamplerTable*> g_table{nullptr};

}  // namespace

void InstallMaterialSamplerTable(gfx::SamplerTable* table) { g_table.store(table, std::memory_order_release); }

gfx::SamplerTable* InstalledMaterialSamplerTable() { return g_table.load(std::memory_order_acquire); }

const gfx::SamplerHandle* MaterialPixelSampler(uint8_t filter, uint8_t address_u, uint8_t address_v) {
  gfx::SamplerTable* table = InstalledMaterialSamplerTable();
  if (table == nullptr || filter > 2 || address_u > 2 || address_v > 2) return nullptr;
  const uint32_t slot = 1u + (uint32_t{filter} * 3u + address_u) * 3u + address_v;
  constexpr uint32_t kSlots = sizeof(table->slots) / sizeof(table->slots[0]);
  return slot < kSlots ? &table->slots[slot] : nullptr;
}

}  // namespace qor::gfxt
