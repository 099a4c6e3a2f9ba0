#pragma once
// The mesh draw bodies: each binds its pass-wide states once, then records one draw per
// batch node over the context's redundant-state filtering. Shadow and depth pre-pass
// bodies draw depth only; the G-buffer bodies fill the G-buffer with a per-node stencil
// reference. Callers bind render targets, viewport and scissor.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/mesh/batch_list.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/resources/scene_view.h"
#include "scene/meshes/material.h"

namespace mirra {

// A tree walk: the first node and the parents saved so far (none to start a list).
struct BatchTreeWalk {
  RenderBatchClusterNode* first = nullptr;
  RenderBatchClusterNode* saved[16] = {};
  uint32_t saved_count = 0;
};

// Nodes first .. count - 1 of a pointer array.
struct BatchRangePart {
  RenderBatchClusterNode* const* nodes = nullptr;
  uint32_t count = 0;
  uint32_t first = 0;
};

inline BatchRangePart RangeOf(const FlatNodeArray& array) { return {array.nodes, array.count, 0}; }

// Pass variants of a material's shader-pair tables.
inline constexpr uint32_t kVariantDepthOnly = 2;
inline constexpr uint32_t kVariantDepthOnlyFading = 3;
inline constexpr uint32_t kVariantGBuffer = 4;

// Slots the bodies bind.
inline constexpr uint32_t kViewConstantsSlot = 0;
inline constexpr uint32_t kFadeObjectSlot = 1;
inline constexpr uint32_t kFadeParametersSlot = 2;
inline constexpr uint32_t kLightingConstantsSlot = 4;
inline constexpr uint32_t kBoneSlot = 4;
inline constexpr uint32_t kPreviousBoneSlot = 5;
inline constexpr uint32_t kInstanceSlot = 6;  // 6, 7, 8
inline constexpr uint32_t kIndirectRecordBytes = 20;

void DrawShadowBatchTree(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                         const BatchTreeWalk& walk);
// A local light's casters: the shadow body without a fading variant, with its own
// sampler table.
void DrawCasterBatchTree(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                         const BatchTreeWalk& walk);
void DrawShadowBatchRange(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                          const BatchRangePart& part);
void DrawDepthPrepassRange(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                           const BatchRangePart& part, const MeshOcclusionState& occlusion);
// `draw_args` is the occlusion pass's argument buffer while its results are valid, else null.
void DrawGBufferBatchTree(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                          const qor::gfx::ConstantBuffer& lighting, const BatchTreeWalk& walk,
                          const qor::gfx::GPUResource* draw_args);
void DrawGBufferBatchRange(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                           const qor::gfx::ConstantBuffer& lighting, const BatchRangePart& part,
                           const qor::gfx::GPUResource* draw_args);

// Textures at slot i for mask bits 0-15 up to the highest texture bit, samplers of the
// sampler bits visited on the way; a zero texture mask binds nothing.
void BindMaterialVertexResources(const qor::gfxt::Material& material, qor::gfx::CommandContext& context);
void BindMaterialPixelResources(const qor::gfxt::Material& material, qor::gfx::CommandContext& context);
// The pixel stage with each sampler replaced by the bilinear one of its address modes,
// from a table of its own built on first use (the separate-depth pass).
void BindMaterialPixelResourcesBilinear(const qor::gfxt::Material& material, qor::gfx::CommandContext& context);

}  // namespace mirra
