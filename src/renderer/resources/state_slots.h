#pragma once
// The renderer's state-object slots: each starts empty (NullHandle) and its getter creates
// the state from a fixed description on the first request, then answers the slot.
#include "graphics_device/handle_slots.h"

namespace qor::gfxt {

// An empty state-object slot; every renderer slot is made by this one constructor.
template <class T>
struct NullHandle : gfx::HandleSlot<T> {
  constexpr NullHandle() = default;
};

// Opaque writes to all channels of target 0.
gfx::BlendStateSlot* DefaultBlendState();
// No depth test or write, stencil off.
gfx::DepthStencilStateSlot* DefaultDepthStencilState();
// Solid, no culling, depth clip on.
gfx::RasterizerStateSlot* DefaultRasterizerState();
// Bilinear filtering, clamp on every axis.
gfx::SamplerHandle* DefaultSampler();

// Releases every slot's state (renderer release); the getters create them again.
void ReleaseRendererStateSlots();

}  // namespace qor::gfxt
