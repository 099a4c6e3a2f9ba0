#pragma once
// Handle slots: the places that hold state objects, samplers, queries and layouts.
// Recording code reads the interface held in a slot at recording time. The render-state
// tables fill these slots; resources point at sampler slots.
#include <atomic>
#include <cstdint>

#include "host/gpu/state_objects.h"

namespace qor::gfx {

template <class T>
struct HandleSlot {
  std::atomic<T*> object{nullptr};
  T* get() const { return object.load(std::memory_order_acquire); }
};

using BlendStateSlot = HandleSlot<host::gpu::BlendState>;
using DepthStencilStateSlot = HandleSlot<host::gpu::DepthStencilState>;
using RasterizerStateSlot = HandleSlot<host::gpu::RasterizerState>;
using QuerySlot = HandleSlot<host::gpu::Query>;

// A sampler slot also records the engine address codes its sampler was created with.
struct SamplerHandle {
  std::atomic<host::gpu::SamplerState*> sampler{nullptr};
  uint8_t address_u = 0, address_v = 0, address_w = 0;
  host::gpu::SamplerState* get() const { return sampler.load(std::memory_order_acquire); }
};

// Default sampler of every created pixel buffer (point filtering, clamp).
extern SamplerHandle SamplerPointClamp;

// The sampler slot for (filter, address U, V, W), answered by the render-state table
// once it is installed; null before that and for codes out of range.
using RenderStateLookup = SamplerHandle* (*)(uint32_t filter, uint32_t u, uint32_t v, uint32_t w);
void InstallRenderStateLookup(RenderStateLookup lookup);
SamplerHandle* GetRenderState(uint32_t filter, uint32_t u, uint32_t v, uint32_t w);

}  // namespace qor::gfx
