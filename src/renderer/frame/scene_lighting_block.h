#pragma once
// The frame's scene lighting block: reflections and the capture clustering, the sun's
// shadow mask, the irradiance volumes, the lighting passes, the sky, the cel-line
// outline, the fog and cloud composite and the translucent materials.
#include "graphics_device/command_context.h"

namespace mirra {

void RecordSceneLightingBlock(qor::gfx::CommandContext** context);

}  // namespace mirra
