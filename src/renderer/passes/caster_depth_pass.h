#pragma once
// A local light's caster depth: the light's caster packets ordered into 10-unit distance
// bands (nearest first) and drawn depth only into the light's slice, which the caller
// has bound. Runs on several task threads at once, each with its own context.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/resources/scene_view.h"
#include "scene/nodes/draw_packet.h"

namespace mirra {

struct CasterList {
  const qor::gfxt::DrawPacket* packets = nullptr;
  uint32_t count = 0;
};

void DrawCasterDepth(qor::gfx::CommandContext& context, const qor::gfxt::SceneView& light_view,
                     const CasterList& casters);

}  // namespace mirra
