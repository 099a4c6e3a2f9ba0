#pragma once
// The frame's heavy draw stages recorded by several threads at once: a list of more than
// 100 nodes is cut into six parts; part 0 records into the main context, part k into
// pooled context k - 1, on the task workers with the rendering thread taking part. The
// pooled lists are then appended to the main context in context order, so the device
// replays exactly what one thread recording parts 0 to 5 in turn would have recorded.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/resources/scene_view.h"

namespace mirra {

inline constexpr uint32_t kParallelDrawThreshold = 100;  // split only above this many nodes
inline constexpr uint32_t kParallelDrawParts = 6;

using ParallelItem = void (*)(void* context, uint32_t index);

// Calls item(context, i) for i below count on the task workers and the calling thread.
// An exception from an item is held until every item has returned, then the first one
// is rethrown, so no worker is still recording when the caller unwinds.
void RunParallelItems(uint32_t count, void* context, ParallelItem item);

// Resets pooled contexts 0 to count - 1 into `out` (main context first); false when the
// pool has fewer.
bool TakePartContexts(qor::gfx::CommandContext* main, qor::gfx::CommandContext** out, uint32_t count);
// Appends the lists of pooled contexts out[1..count-1] to out[0], in order.
void AppendPartContexts(qor::gfx::CommandContext** contexts, uint32_t count);

// Cascade `cascade`'s shadow draw: its slice cleared to depth 1 and bound, then its list
// drawn on the main context, or in six parts when it is long.
void DrawCascadeShadows(qor::gfx::CommandContext& main, const qor::gfxt::SceneView& view, uint32_t cascade);
// The depth pre-pass into the scene depth.
void ParallelDepthPrepass(qor::gfx::CommandContext& main);
// The opaque G-buffer draws, then the second-mode opaque list on the main context.
void ParallelOpaqueGBuffer(qor::gfx::CommandContext& main);
// The late opaque lists, always on the main context.
void DrawLateOpaqueGBuffer(qor::gfx::CommandContext& main);

}  // namespace mirra
