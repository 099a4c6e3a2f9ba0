#include "graphics_device/sampler_table.h"

#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"
#include "graphics_device/render_state.h"

namespace qor::gfx {
namespace gpu = host::gpu;

SamplerTable::~SamplerTable() { ReleaseAll(); }

void SamplerTable::Set(uint32_t f, uint32_t anisotropy, int32_t bias) {
  filter = f;
  max_anisotropy = anisotropy;
  mip_bias = bias;
  Rebuild();
}

void SamplerTable::Rebuild() {
  if (!CurrentDevice()) {
    ReleaseAll();
  } else {
    // Each replaced sampler goes to the ring in a record of its own. The record is
    // allocated before the slot is emptied, so a failed allocation leaves the rest of
    // the table untouched.
    ReleaseRing& ring = GlobalReleaseRing();
    for (SamplerHandle& slot : slots) {
      if (!slot.sampler.load(std::memory_order_acquire)) continue;
      ReleaseRecord* record = NewReleaseRecord();
      record->object = slot.sampler.exchange(nullptr, std::memory_order_acq_rel);
      record->frame_stamp = ring.previous_frame();
      PushDeferredRelease(ring, record);
    }
  }
  for (uint32_t u = 0; u < 3; ++u)
    for (uint32_t v = 0; v < 3; ++v)
      for (uint32_t w = 0; w < 3; ++w) CreateSamplerState(Get(u, v, w), filter, u, v, w, 6, mip_bias, max_anisotropy, 0);
}

void SamplerTable::ReleaseAll() {
  for (SamplerHandle& slot : slots) ReleaseAndClear(&slot);
}

}  // namespace qor::gfx
