#pragma once
// The mesh passes' own state objects: the G-buffer and object depth-stencil states (depth
// test by the view's depth direction or EQUAL after the pre-pass, stencil REPLACE on pass,
// by sidedness), the decal states and the blended passes' blend states. Each getter
// creates its state on first use.
#include "graphics_device/handle_slots.h"

namespace mirra {

// Depth LESS_EQUAL (GREATER_EQUAL when reversed) with write, or EQUAL without write.
qor::gfx::DepthStencilStateSlot* GBufferDepthState(bool two_sided, bool reversed);
qor::gfx::DepthStencilStateSlot* GBufferEqualState(bool two_sided);
// Depth LESS (GREATER when reversed) with write, stencil REPLACE on pass.
qor::gfx::DepthStencilStateSlot* ObjectDepthState(bool two_sided, bool reversed);
// Depth GREATER (LESS when reversed) without write; front faces never pass, back faces
// where the stencil has bit 4.
qor::gfx::DepthStencilStateSlot* DecalDepthState(bool reversed);
// Decal blending by blend index (0 and 1 opaque, 2 alpha, 3 additive, 4 multiply) on
// colour targets 0-2 without alpha writes.
qor::gfx::BlendStateSlot* DecalBlendState(uint32_t blend_index);
// Target 1 alpha-blended without alpha writes, the others opaque.
qor::gfx::BlendStateSlot* BlendedGBufferBlendState();
// Multiply on target 0, opaque on the others.
qor::gfx::BlendStateSlot* TranslucentMultiplyBlendState();

// Renderer creation builds them all; release gives them back (the getters remake them).
void CreateMeshPassStates();
void ReleaseMeshPassStates();

}  // namespace mirra
