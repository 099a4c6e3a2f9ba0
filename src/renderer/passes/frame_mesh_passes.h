#pragma once
// The frame's steps that record the direct mesh passes: each binds the targets its pass
// draws into and calls the pass when its list has anything to draw.
#include "graphics_device/command_context.h"

namespace mirra {

// Still capture: the still depth (re)made at the scene depth's size, cleared, and the
// separate-depth list drawn into it.
void RecordStillDepth(qor::gfx::CommandContext& context);
// The blended G-buffer list into G-buffer A, B, C and the current velocity target.
void RecordBlendedGBuffer(qor::gfx::CommandContext& context);
// The decal layers onto the G-buffer, when any layer has decals.
void RecordDecalLayers(qor::gfx::CommandContext& context);
// The scene colour copy when a translucent material reads it or screen-space reflections
// ran this frame, then the translucent list over the current colour.
void RecordTranslucency(qor::gfx::CommandContext** context, bool reflections_ran);

}  // namespace mirra
