#include "renderer/mesh/mesh_list_draws.h"

#include "renderer/mesh/mesh_draw_bodies.h"
#include "renderer/mesh/mesh_pass_state.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;

const gfx::GPUResource* ValidDrawArgs() {
  const MeshOcclusionState& o = GetMeshPassState().occlusion;
  return o.occlusion_valid != 0 ? o.draw_args : nullptr;
}

BatchTreeWalk WalkOf(uint32_t list) {
  BatchTreeWalk walk;
  walk.first = GetMeshPassState().lists[list].root.first_child;
  return walk;
}

void DrawGBufferList(gfx::CommandContext& c, const gfxt::SceneView& view, const gfx::ConstantBuffer& lighting,
                     uint32_t list) {
  DrawGBufferBatchTree(c, view, lighting, WalkOf(list), ValidDrawArgs());
}

}  // namespace

void DrawShadowList(gfx::CommandContext& context, const gfxt::SceneView& view, uint32_t cascade) {
  if (cascade >= kMaxCascades) return;
  DrawShadowBatchTree(context, view, WalkOf(kShadowLists + cascade));
}

void DrawShadowPart(gfx::CommandContext& context, const gfxt::SceneView& view, uint32_t cascade, uint32_t part) {
  if (cascade >= kMaxCascades) return;
  DrawShadowBatchRange(context, view, RangeOf(DrawPartOf(GetMeshPassState().shadow_arrays[cascade], part)));
}

void DrawDepthPrepassList(gfx::CommandContext& context, const gfxt::SceneView& view) {
  MeshPassState& s = GetMeshPassState();
  DrawDepthPrepassRange(context, view, RangeOf(s.depth_prepass_array), s.occlusion);
}

void DrawDepthPrepassPart(gfx::CommandContext& context, const gfxt::SceneView& view, uint32_t part) {
  MeshPassState& s = GetMeshPassState();
  DrawDepthPrepassRange(context, view, RangeOf(DrawPartOf(s.depth_prepass_array, part)), s.occlusion);
}

void DrawOpaqueList(gfx::CommandContext& context, const gfxt::SceneView& view, const gfx::ConstantBuffer& lighting) {
  DrawGBufferList(context, view, lighting, kOpaqueList);
}

void DrawOpaquePart(gfx::CommandContext& context, const gfxt::SceneView& view, const gfx::ConstantBuffer& lighting,
                    uint32_t part) {
  DrawGBufferBatchRange(context, view, lighting, RangeOf(DrawPartOf(GetMeshPassState().opaque_array, part)),
                        ValidDrawArgs());
}

void DrawLateOpaqueList(gfx::CommandContext& context, const gfxt::SceneView& view,
                        const gfx::ConstantBuffer& lighting) {
  DrawGBufferList(context, view, lighting, kLateOpaqueList);
}

void DrawOpaqueMode2List(gfx::CommandContext& context, const gfxt::SceneView& view,
                         const gfx::ConstantBuffer& lighting) {
  DrawGBufferList(context, view, lighting, kOpaqueMode2List);
}

void DrawLateOpaqueMode2List(gfx::CommandContext& context, const gfxt::SceneView& view,
                             const gfx::ConstantBuffer& lighting) {
  DrawGBufferList(context, view, lighting, kLateOpaqueMode2List);
}

}  // namespace mirra
