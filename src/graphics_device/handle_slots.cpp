#include "graphics_device/handle_slots.h"

namespace qor::gfx {
namespace {
std::atomic<RenderStateLookup> g_lookup{nullptr};
}  // namespace

SamplerHandle SamplerPointClamp;

void InstallRenderStateLookup(RenderStateLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

SamplerHandle* GetRenderState(uint32_t filter, uint32_t u, uint32_t v, uint32_t w) {
  RenderStateLookup lookup = g_lookup.load(std::memory_order_acquire);
  return lookup ? lookup(filter, u, v, w) : nullptr;
}

}  // namespace qor::gfx
