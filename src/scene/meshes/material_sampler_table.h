#pragma once
// Where mesh materials take their pixel-stage samplers: the renderer's shared sampler
// table, installed by the renderer when it creates its resources and removed when it
// releases them. A material record names a sampler by three bytes (filter, address U,
// address V); the table slot is 1 + (filter * 3 + U) * 3 + V. Without a table, for codes
// past 2 or for the one combination past the last slot there is no sampler.
#include <cstdint>

#include "graphics_device/handle_slots.h"
#include "graphics_device/sampler_table.h"

namespace qor::gfxt {

// Null removes the table. The table must outlive its installation.
void InstallMaterialSamplerTable(gfx::SamplerTable* table);
gfx::SamplerTable* InstalledMaterialSamplerTable();
// The slot for a pixel-stage texture's sampler bytes, null when there is none.
const gfx::SamplerHandle* MaterialPixelSampler(uint8_t filter, uint8_t address_u, uint8_t address_v);

}  // namespace qor::gfxt
