#include "renderer/resources/sampler_state_table.h"

#include "graphics_device/device_binding.h"

namespace qor::gfxt {
namespace {

// Holds the process's table. At exit, after the device is gone, the samplers are only
// forgotten: releasing them then would reach into a device that no longer exists.
struct TableHolder {
  gfx::SamplerTable table;
  TableHolder() {
    table.filter = 4;
    table.max_anisotropy = 0;
    if (gfx::CurrentDevice() != nullptr) table.Rebuild();
  }
  ~TableHolder() {
    if (gfx::CurrentDevice() != nullptr) return;
    for (gfx::SamplerHandle& slot : table.slots) slot.sampler.store(nullptr, std::memory_order_relaxed);
  }
};

}  // namespace

gfx::SamplerTable& GetSamplerStateTable() {
  static TableHolder holder;
  return holder.table;
}

void RebuildSamplerStateTable(uint32_t anisotropy_level) {
  gfx::SamplerTable& table = GetSamplerStateTable();
  const bool anisotropic = anisotropy_level > 0;
  table.filter = anisotropic ? 4 : 2;
  table.max_anisotropy = anisotropic ? (1u << (anisotropy_level > 4 ? 4 : anisotropy_level)) : 0;
  if (gfx::CurrentDevice() != nullptr) table.Rebuild();
}

void ReleaseSamplerStateTable() { GetSamplerStateTable().ReleaseAll(); }

}  // namespace qor::gfxt
