#include "graphics_device/sampler_table.h"

#include <memory>

#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"
#include "graphics_device/render_state.h"

namespace qor::gfx {
namespace gpu = host::gpu;

namespace {

// Release records carry resources and views only, so replaced samplers travel in a
// holder object that the ring releases like a resource; the holder releases the
// samplers when it goes.
class RetiredSamplers final : public gpu::Resource {
 public:
  RetiredSamplers() : gpu::Resource(gpu::ObjectKind::kBuffer, nullptr) {}
  void Add(gpu::SamplerState* sampler) { samplers_[count_++] = sampler; }
  uint32_t count() const { return count_; }

 private:
  ~RetiredSamplers() override {
    for (uint32_t i = 0; i < count_; ++i) samplers_[i]->Release();
  }
  gpu::SamplerState* samplers_[27] = {};
  uint32_t count_ = 0;
};

}  // namespace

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
    auto* retired = new RetiredSamplers;
    for (SamplerHandle& slot : slots) {
      if (gpu::SamplerState* old = slot.sampler.exchange(nullptr, std::memory_order_acq_rel)) retired->Add(old);
    }
    if (retired->count() == 0) {
      retired->Release();
    } else {
      ReleaseRing& ring = GlobalReleaseRing();
      ReleaseRecord* record = NewReleaseRecord();
      record->frame_stamp = ring.previous_frame();
      record->resource = retired;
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
