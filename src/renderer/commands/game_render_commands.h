#pragma once
// The game's switches of renderer state. Each posting function appends one record to the
// calling thread's render-command list; the record's execute function stores the payload
// at the next frame hand-over, so a change takes effect in the frame rendered after the
// update that posted it. The frame's dynamic-resolution and graphics-settings commands
// live with the render settings.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/scene_view.h"

namespace mirra {

// The photo mode's filter over the finished image, called by the frame while the
// photo-mode frame flag is set: (context slot, unjittered view parameters, output target).
using PhotoFilterHook = void (*)(qor::gfx::CommandContext** ctx, const qor::gfxt::ViewParameters& view,
                                 qor::gfx::ColorBuffer* output);

// The state the game's commands write; zero or the listed defaults at start. Written
// at the hand-over, read by the frame.
// The stage-fog command writes the volumetric fog's stage values.
struct GameRenderState {
  // The environment base height, kept for the atmospheric fog and cloud constants and
  // for the ocean passes.
  float fog_base_height = 0.0f;
  float ocean_base_height = 0.0f;
  // 0 until the stage's command says the zone has a sea.
  uint8_t ocean_flag = 0;
  uint8_t photo_mode_frame_flag = 0;
  PhotoFilterHook photo_filter = nullptr;  // installed by the photo mode; null: none
};

GameRenderState& GameRender();
// Back to the start values (the photo filter hook stays installed).
void ResetGameRenderState();
// Installs (or with null removes) the photo filter hook.
void SetPhotoFilterHook(PhotoFilterHook hook);
// Frame step: the photo filter when the photo-mode frame flag is set and a hook exists.
void RunPhotoFilter(qor::gfx::CommandContext** ctx);

// Payloads in record order (each follows the common record head).
struct SuspendPayload {
  uint8_t suspended;
};
struct BytePayload {
  uint8_t value;
};
struct FloatPayload {
  float value;
};
struct StageFogPayload {
  float vector_a[3];
  float vector_b[3];
  float values[3];
};
static_assert(sizeof(SuspendPayload) == 1 && sizeof(BytePayload) == 1 && sizeof(FloatPayload) == 4);
static_assert(sizeof(StageFogPayload) == 36 && offsetof(StageFogPayload, vector_b) == 12 &&
              offsetof(StageFogPayload, values) == 24);

// Posting functions (any thread).
void SuspendRendering();
void ResumeRendering();
void SetTimeHold(uint8_t hold);
void SetSpecialScreenEffectActive(uint8_t active);
void SetStageFogParams(const float vector_a[3], const float vector_b[3], float value0, float value1, float value2);
void SetEnvironmentBaseHeight(float height);
void SetRenderTimeFactor(float factor);
void SetShadowMaskTextureFlag(uint8_t enabled);
void SetOceanFlag(uint8_t ocean_present);
void SetPhotoModeFrameFlag(uint8_t active);

// The stage-fog queueing of the application engine: its argument order
// (a, A, b, c, B) becomes the command's (A, B, b, c, a).
void QueueStageFogParams(float value_a, const float vector_a[3], float value_b, float value_c,
                         const float vector_b[3]);

// What a zone's record gives the renderer when the current zone changes.
struct ZoneEnvironment {
  float base_height;
  uint8_t ocean;
};
// Posts the zone's base height and ocean byte; a zone without a record (null) gives
// base height 0.0 and ocean 1.
void PostZoneEnvironment(const ZoneEnvironment* zone);

}  // namespace mirra
