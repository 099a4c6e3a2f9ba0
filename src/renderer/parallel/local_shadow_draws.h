#pragma once
// The frame's local-light shadow step: the casters near the selected shadowed lights are
// gathered once, then up to six participants (the rendering thread on the main context,
// task workers on pooled contexts) take lights one at a time, prepare each light's slice
// and draw its casters. Every light draws only into its own slice, so the order in which
// participants take lights does not matter. The shadow matrices are uploaded after.
#include <cstdint>

#include "graphics_device/command_context.h"

namespace mirra {

inline constexpr uint32_t kMaxLocalShadowParticipants = 6;

struct LocalShadowRun {
  uint32_t participants = 0;
  uint32_t lights_drawn = 0;
};

LocalShadowRun DrawLocalLightShadows(qor::gfx::CommandContext** context);

}  // namespace mirra
