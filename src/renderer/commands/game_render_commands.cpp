#include "renderer/commands/game_render_commands.h"

#include <cmath>
#include <cstring>

#include "engine/commands/render_command_queue.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/environment/render_clock.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/render_settings.h"

namespace mirra {
namespace {

// Suspend and resume share one body: the byte says which.
struct ExecuteSuspend {
  void operator()(SuspendPayload& p) const {
    Renderer().render_suspended = p.suspended;
    if (p.suspended == 0) ResumeRenderClock();
  }
};

void StoreBaseHeight(float height) {
  GameRender().fog_base_height = height;
  GameRender().ocean_base_height = height;
  GetAtmosphere().base_height = height;  // the atmospheric fog constants' base
}

}  // namespace

GameRenderState& GameRender() {
  static GameRenderState state;
  return state;
}

void ResetGameRenderState() {
  GameRenderState& s = GameRender();
  const PhotoFilterHook hook = s.photo_filter;
  s = GameRenderState{};
  s.photo_filter = hook;
}

void SetPhotoFilterHook(PhotoFilterHook hook) { GameRender().photo_filter = hook; }

void RunPhotoFilter(qor::gfx::CommandContext** ctx) {
  const GameRenderState& s = GameRender();
  if (s.photo_mode_frame_flag == 0 || s.photo_filter == nullptr) return;
  RendererState& r = Renderer();
  s.photo_filter(ctx, r.unjittered_view.constants.data(), r.output_target);
}

void SuspendRendering() { PostRenderCommand(SuspendPayload{1}, ExecuteSuspend{}); }
void ResumeRendering() { PostRenderCommand(SuspendPayload{0}, ExecuteSuspend{}); }

void SetTimeHold(uint8_t hold) {
  PostRenderCommand(BytePayload{hold}, [](BytePayload& p) { ExecuteSetTimeHold(p.value); });
}

void SetSpecialScreenEffectActive(uint8_t active) {
  PostRenderCommand(BytePayload{active}, [](BytePayload& p) { SetSpecialScreenEffect(p.value != 0); });
}

void SetStageFogParams(const float vector_a[3], const float vector_b[3], float value0, float value1, float value2) {
  StageFogPayload p{};
  std::memcpy(p.vector_a, vector_a, sizeof p.vector_a);
  std::memcpy(p.vector_b, vector_b, sizeof p.vector_b);
  p.values[0] = value0;
  p.values[1] = value1;
  p.values[2] = value2;
  // The volumetric fog keeps the one copy of the stage's values.
  PostRenderCommand(StageFogPayload{p}, [](StageFogPayload& q) {
    StageFog fog;
    std::memcpy(fog.vector_a, q.vector_a, sizeof q.vector_a);
    std::memcpy(fog.vector_b, q.vector_b, sizeof q.vector_b);
    std::memcpy(fog.values, q.values, sizeof q.values);
    SetStageFog(fog);
  });
}

void SetEnvironmentBaseHeight(float height) {
  PostRenderCommand(FloatPayload{height}, [](FloatPayload& p) { StoreBaseHeight(p.value); });
}

void SetRenderTimeFactor(float factor) {
  PostRenderCommand(FloatPayload{factor}, [](FloatPayload& p) { SetRenderTimeFactorValue(p.value); });
}

void SetShadowMaskTextureFlag(uint8_t enabled) {
  PostRenderCommand(BytePayload{enabled}, [](BytePayload& p) { ExecuteSetShadowMaskTextureFlag(p.value); });
}

void SetOceanFlag(uint8_t ocean_present) {
  PostRenderCommand(BytePayload{ocean_present}, [](BytePayload& p) { GameRender().ocean_flag = p.value; });
}

void SetPhotoModeFrameFlag(uint8_t active) {
  // Entering and leaving photo mode also restarts the post-process blend from the stage
  // base, so every environment group is applied afresh in the next frame.
  PostRenderCommand(BytePayload{active}, [](BytePayload& p) {
    GameRender().photo_mode_frame_flag = p.value;
    PostProcessVolumes().reset_request = 1;
  });
}

void QueueStageFogParams(float value_a, const float vector_a[3], float value_b, float value_c,
                         const float vector_b[3]) {
  SetStageFogParams(vector_a, vector_b, value_b, value_c, value_a);
}

void PostZoneEnvironment(const ZoneEnvironment* zone) {
  SetEnvironmentBaseHeight(zone != nullptr ? zone->base_height : 0.0f);
  SetOceanFlag(zone != nullptr ? zone->ocean : 1);
}

}  // namespace mirra
