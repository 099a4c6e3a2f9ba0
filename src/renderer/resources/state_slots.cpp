#include "renderer/resources/state_slots.h"

#include <mutex>

#include "graphics_device/render_state.h"

namespace qor::gfxt {
namespace {

NullHandle<host::gpu::BlendState> g_blend;
NullHandle<host::gpu::DepthStencilState> g_depth;
NullHandle<host::gpu::RasterizerState> g_raster;
gfx::SamplerHandle g_sampler;
std::mutex g_create;  // first requests from two threads make one state

template <class Slot, class Make>
Slot* Lazy(Slot* slot, Make make) {
  if (slot->get() == nullptr) {
    std::lock_guard<std::mutex> lock(g_create);
    if (slot->get() == nullptr) make(slot);
  }
  return slot;
}

}  // namespace

gfx::BlendStateSlot* DefaultBlendState() {
  return Lazy<gfx::BlendStateSlot>(&g_blend, [](gfx::BlendStateSlot* s) {
    gfx::BlendTarget targets[8] = {{0, 0xF}, {0, 0xF}, {0, 0xF}, {0, 0xF},
                                   {0, 0xF}, {0, 0xF}, {0, 0xF}, {0, 0xF}};
    gfx::CreateBlendState(s, targets);
  });
}

gfx::DepthStencilStateSlot* DefaultDepthStencilState() {
  return Lazy<gfx::DepthStencilStateSlot>(&g_depth, [](gfx::DepthStencilStateSlot* s) {
    gfx::CreateDepthStencilState(s, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF);
  });
}

gfx::RasterizerStateSlot* DefaultRasterizerState() {
  return Lazy<gfx::RasterizerStateSlot>(&g_raster, [](gfx::RasterizerStateSlot* s) {
    gfx::CreateRasterizerState(s, 2, 1, 0, 0, 0.0f, 0.0f, 0, 0);
  });
}

gfx::SamplerHandle* DefaultSampler() {
  return Lazy<gfx::SamplerHandle>(&g_sampler,
                                  [](gfx::SamplerHandle* s) { gfx::CreateSamplerState(s, 1, 1, 1, 1, 6, 0, 0, 0); });
}

void ReleaseRendererStateSlots() {
  gfx::ReleaseAndClear(&g_blend);
  gfx::ReleaseAndClear(&g_depth);
  gfx::ReleaseAndClear(&g_raster);
  gfx::ReleaseAndClear(&g_sampler);
}

}  // namespace qor::gfxt
