#pragma once
// The mesh passes' own state objects: the G-buffer depth-stencil states (depth test by
// the view's depth direction or EQUAL after the pre-pass, stencil REPLACE on pass, by
// sidedness). Each getter creates its state on first use.
#include "graphics_device/handle_slots.h"

namespace mirra {

// Depth LESS_EQUAL (GREATER_EQUAL when reversed) with write, or EQUAL without write.
qor::gfx::DepthStencilStateSlot* GBufferDepthState(bool two_sided, bool reversed);
qor::gfx::DepthStencilStateSlot* GBufferEqualState(bool two_sided);

// Renderer creation builds them all; release gives them back (the getters remake them).
void CreateMeshPassStates();
void ReleaseMeshPassStates();

}  // namespace mirra
