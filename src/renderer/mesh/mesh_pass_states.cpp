#include "renderer/mesh/mesh_pass_states.h"

#include "graphics_device/render_state.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

// Engine codes of the state builders.
constexpr uint32_t kDepthTestEqual = 2, kDepthWriteLessEqual = 10, kDepthWriteGreaterEqual = 11;
constexpr uint32_t kAlways = 7, kKeep = 0, kReplace = 2;
constexpr uint32_t kDepthTestLess = 1, kDepthTestGreater = 3, kDepthWriteLess = 5, kDepthWriteGreater = 7;
constexpr uint32_t kStencilEqual = 4, kStencilNever = 6;
constexpr uint32_t kRgb = 0x7, kRgba = 0xF;
constexpr uint32_t kOpaque = 0, kAlpha = 1, kAdditive = 2, kMultiply = 3;

struct Slots {
  gfx::DepthStencilStateSlot depth[2][2];  // [two-sided][reversed]
  gfx::DepthStencilStateSlot equal[2];     // [two-sided]
  gfx::DepthStencilStateSlot object[2][2];  // [two-sided][reversed]
  gfx::DepthStencilStateSlot decal[2];      // [reversed]
  gfx::BlendStateSlot decal_blend[4];       // opaque, alpha, additive, multiply
  gfx::BlendStateSlot blended_gbuffer;
  gfx::BlendStateSlot translucent_multiply;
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

gfx::DepthStencilStateSlot* ObjectDepthState(bool two_sided, bool reversed) {
  return StencilState(&TheSlots().object[two_sided][reversed], reversed ? kDepthWriteGreater : kDepthWriteLess,
                      two_sided);
}

gfx::DepthStencilStateSlot* DecalDepthState(bool reversed) {
  gfx::DepthStencilStateSlot* slot = &TheSlots().decal[reversed];
  if (!slot->get()) {
    // Back faces only, where the stencil has the decal bit (0x10).
    gfx::CreateDepthStencilState(slot, reversed ? kDepthTestLess : kDepthTestGreater, 1, kStencilNever, kKeep, kKeep,
                                 kKeep, kStencilEqual, kKeep, kKeep, kKeep, 0x10, 0xFF);
  }
  return slot;
}

gfx::BlendStateSlot* DecalBlendState(uint32_t blend_index) {
  // Blend indices 0 and 1 share the opaque state.
  const uint32_t mode = blend_index <= 1 ? kOpaque : (blend_index == 2 ? kAlpha : (blend_index == 3 ? kAdditive : kMultiply));
  gfx::BlendStateSlot* slot = &TheSlots().decal_blend[mode];
  if (!slot->get()) {
    gfx::BlendTarget t[8];
    for (uint32_t i = 0; i < 8; ++i) t[i] = i < 3 ? gfx::BlendTarget{mode, kRgb} : gfx::BlendTarget{kOpaque, kRgba};
    gfx::CreateBlendState(slot, t);
  }
  return slot;
}

gfx::BlendStateSlot* BlendedGBufferBlendState() {
  gfx::BlendStateSlot* slot = &TheSlots().blended_gbuffer;
  if (!slot->get()) {
    gfx::BlendTarget t[8];
    for (gfx::BlendTarget& b : t) b = {kOpaque, kRgba};
    t[1] = {kAlpha, kRgb};
    gfx::CreateBlendState(slot, t);
  }
  return slot;
}

gfx::BlendStateSlot* TranslucentMultiplyBlendState() {
  gfx::BlendStateSlot* slot = &TheSlots().translucent_multiply;
  if (!slot->get()) {
    gfx::BlendTarget t[8];
    for (gfx::BlendTarget& b : t) b = {kOpaque, kRgba};
    t[0] = {kMultiply, kRgba};
    gfx::CreateBlendState(slot, t);
  }
  return slot;
}

void CreateMeshPassStates() {
  for (bool two_sided : {false, true}) {
    GBufferDepthState(two_sided, false);
    GBufferDepthState(two_sided, true);
    GBufferEqualState(two_sided);
    ObjectDepthState(two_sided, false);
    ObjectDepthState(two_sided, true);
    DecalDepthState(two_sided);
  }
  for (uint32_t blend = 0; blend < 5; ++blend) DecalBlendState(blend);
  BlendedGBufferBlendState();
  TranslucentMultiplyBlendState();
}

void ReleaseMeshPassStates() {
  Slots& s = TheSlots();
  for (auto& row : s.depth) {
    for (gfx::DepthStencilStateSlot& slot : row) gfx::ReleaseAndClear(&slot);
  }
  for (gfx::DepthStencilStateSlot& slot : s.equal) gfx::ReleaseAndClear(&slot);
  for (auto& row : s.object) {
    for (gfx::DepthStencilStateSlot& slot : row) gfx::ReleaseAndClear(&slot);
  }
  for (gfx::DepthStencilStateSlot& slot : s.decal) gfx::ReleaseAndClear(&slot);
  for (gfx::BlendStateSlot& slot : s.decal_blend) gfx::ReleaseAndClear(&slot);
  gfx::ReleaseAndClear(&s.blended_gbuffer);
  gfx::ReleaseAndClear(&s.translucent_multiply);
}

}  // namespace mirra
