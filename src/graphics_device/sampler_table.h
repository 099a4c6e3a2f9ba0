#pragma once
// The rebuildable table of 27 samplers, indexed by address U x 9 + V x 3 + W (codes 0-2),
// that follows the user's filter, anisotropy and mip-bias settings. A rebuild hands the
// samplers it replaces to the deferred release ring, so command lists recorded before it
// and not yet replayed still find their samplers alive.
#include <cstdint>

#include "graphics_device/handle_slots.h"

namespace qor::gfx {

class SamplerTable {
 public:
  SamplerTable() = default;
  ~SamplerTable();
  SamplerTable(const SamplerTable&) = delete;
  SamplerTable& operator=(const SamplerTable&) = delete;

  // Stores the settings (mip bias in hundredths) and rebuilds.
  void Set(uint32_t filter, uint32_t max_anisotropy, int32_t mip_bias);
  // Re-creates every sampler from the stored settings (comparison off, border 0).
  void Rebuild();
  // Releases every sampler now (device shut-down).
  void ReleaseAll();

  SamplerHandle* Get(uint32_t u, uint32_t v, uint32_t w) { return &slots[u * 9 + v * 3 + w]; }

  uint32_t filter = 0;
  uint32_t max_anisotropy = 0;
  int32_t mip_bias = 0;
  SamplerHandle slots[27];
};

}  // namespace qor::gfx
