#pragma once
// Hands the frame's batch lists (whole, or part k of 6 of a flattened array) to the mesh
// draw bodies. Occlusion-driven draws are used only while the frame's occlusion results
// are valid.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/resources/scene_view.h"

namespace mirra {

void DrawShadowList(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view, uint32_t cascade);
void DrawShadowPart(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view, uint32_t cascade,
                    uint32_t part);
void DrawDepthPrepassList(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view);
void DrawDepthPrepassPart(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view, uint32_t part);
// `lighting` is the "DeferredLightingConstants" buffer.
void DrawOpaqueList(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                    const qor::gfx::ConstantBuffer& lighting);
void DrawOpaquePart(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                    const qor::gfx::ConstantBuffer& lighting, uint32_t part);
void DrawLateOpaqueList(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                        const qor::gfx::ConstantBuffer& lighting);
void DrawOpaqueMode2List(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                         const qor::gfx::ConstantBuffer& lighting);
void DrawLateOpaqueMode2List(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& view,
                             const qor::gfx::ConstantBuffer& lighting);

}  // namespace mirra
