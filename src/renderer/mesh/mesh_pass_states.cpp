#include "renderer/mesh/mesh_pass_states.h"

#include "graphics_device/render_state.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

// Engine codes of the state builders.
constexpr uint32_t kDepthTestEqual = 2, kDepthWriteLessEqual = 10, kDepthWriteGreaterEqual = 11;
constexpr uint32_t kAlways = 7, kKeep = 0, kReplace = 2;

struct Slots {
  gfx::DepthStencilStateSlot depth[2][2];  // [two-sided][reversed]
  gfx::DepthStencilStateSlot equal[2];     // [two-sided]
};

Slots& TheSlots() {
  static Slots slots;
  return slots;
}

gfx::DepthStencilStateSlot* StencilState(gfx::DepthStencilStateSlot* slot, uint32_t depth_mode, bool two_sided) {
  if (!slot->get()) {
    gfx::CreateDepthStencilState(slot, depth_mode, 1, kAlways, kKeep, kKeep, kReplace, kAlways, kKeep, kKeep,
                                 two_sided ? kReplace : kKeep, 0xFF, 0xFF);
  }
  return slot;
}

}  // namespace

gfx::DepthStencilStateSlot* GBufferDepthState(bool two_sided, bool reversed) {
  return StencilState(&TheSlots().depth[two_sided][reversed], reversed ? kDepthWriteGreaterEqual : kDepthWriteLessEqual,
                      two_sided);
}

gfx::DepthStencilStateSlot* GBufferEqualState(bool two_sided) {
  return StencilState(&TheSlots().equal[two_sided], kDepthTestEqual, two_sided);
}

void CreateMeshPassStates() {
  for (bool two_sided : {false, true}) {
    GBufferDepthState(two_sided, false);
    GBufferDepthState(two_sided, true);
    GBufferEqualState(two_sided);
  }
}

void ReleaseMeshPassStates() {
  Slots& s = TheSlots();
  for (auto& row : s.depth) {
    for (gfx::DepthStencilStateSlot& slot : row) gfx::ReleaseAndClear(&slot);
  }
  for (gfx::DepthStencilStateSlot& slot : s.equal) gfx::ReleaseAndClear(&slot);
}

}  // namespace mirra
