#pragma once
// Photo mode's filter pass over the finished frame, installed as the renderer's photo
// filter hook: the frame is colour-adjusted into an intermediate buffer and drawn back
// through the selected filter ("FilterCopy" for selections of 9 or more). Runs on the
// rendering thread while the photo-mode frame flag is set.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/scene_view.h"

namespace app::game::action {

inline constexpr uint32_t kPhotoFilterCount = 10;
// The shader names of the standard and high dynamic range tables.
extern const char* const kPhotoFilterNames[kPhotoFilterCount];
extern const char* const kPhotoFilterNamesHdr[kPhotoFilterCount];

// Looks the twenty programs up again (a missing one stays null).
void ResolvePhotoFilters();
// The resolved program of table entry i (hdr: the high dynamic range table).
const qor::gfx::GraphicsShader* PhotoFilterProgram(uint32_t i, bool hdr);
void RunPhotoFilterPass(qor::gfx::CommandContext** ctx, const qor::gfxt::ViewParameters& view,
                        qor::gfx::ColorBuffer* output);
// Frees the intermediate colour buffer (photo mode's end).
void ReleasePhotoFilterBuffer();
const qor::gfx::ColorBuffer& PhotoFilterIntermediate();
// The renderer's "PhotoModeFilterParam" buffer the pass fills and binds.
const qor::gfx::ConstantBuffer& PhotoFilterConstantBuffer();

}  // namespace app::game::action
