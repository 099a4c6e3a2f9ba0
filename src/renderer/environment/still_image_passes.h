#pragma once
// The time hold's still-image passes: a downsample into the quarter-size still target,
// then the composite that builds the held frame from the scene and still depths, the
// G-buffer, the quarter-size image and the current colour into the other HDR target.
#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/frame/scene_targets.h"

namespace mirra {

// Records both dispatches while the time hold runs; answers the colour target that is
// current afterwards (the other HDR target), or `current` when nothing was recorded.
qor::gfx::ColorBuffer* RenderStillImagePasses(qor::gfx::CommandContext** context, qor::gfx::ColorBuffer* current);
// The quarter-size still target, kept until the process ends or the renderer releases it.
qor::gfx::ColorBuffer& StillQuarterTarget();
// The still depth and its stencil view, (re)made at the scene depth's size when needed.
void EnsureStillDepth(SceneTargets& targets);
void ReleaseStillImageTargets();

}  // namespace mirra
