#pragma once
// The shadow cascades' part of the frame: the cascade views of this frame, their
// shadow-list tasks and the per-cascade draws.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/scene_graph.h"

namespace mirra {

// Fits the cascades around `camera` for the sun direction and builds this frame's
// cascade views; answers their count (0 with shadows off).
uint32_t BeginCascadeFrame(const float sun_direction[3], const qor::gfxt::CameraView& camera);
const qor::gfxt::CameraView* CascadeFrameViews();
uint32_t CascadeFrameCount();
// One shadow-list task per cascade.
void LaunchCascadeListTasks(qor::gfxt::SceneGraph& graph);
// Waits for every cascade's list task and hands its event back.
void WaitForCascadeListTasks();
// Waits for the lists, then clears, binds and draws each cascade's slice with the
// renderer's shadow view parameters.
void DrawShadowCascades(qor::gfx::CommandContext** context);

}  // namespace mirra
