#include "renderer/frame/scene_lighting_block.h"

#include "renderer/atmosphere/atmosphere.h"
#include "renderer/clouds/clouds.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/passes/frame_mesh_passes.h"
#include "renderer/post/outline.h"
#include "renderer/reflection/reflection_frame.h"
#include "renderer/shadow/shadow_cascades.h"

namespace mirra {

void RecordSceneLightingBlock(qor::gfx::CommandContext** context) {
  if (context == nullptr || *context == nullptr) return;
  qor::gfx::CommandContext& c = **context;
  RendererState& r = Renderer();
  SceneTargets& t = GetSceneTargets();
  const ShadowCascades& s = GetShadowCascades();
  // Screen-space reflections, the look-up texture and the capture clustering.
  UnbindTargets(c);
  const bool reflections_ran = RenderReflectionStep(context);
  // The light set hands the shadow pass only its projected texture and carries no second
  // shadow texture, so the variant that samples both is never chosen: the plain mask.
  RenderShadowMask(c, s.shadow_map.resource != nullptr ? &s.shadow_map : nullptr, s.projected, nullptr);
  // Irradiance volumes into HDR colour 1.
  RenderIrradianceStep(context);
  // The four lighting passes into HDR colour 0.
  RenderSceneLighting(context);
  // The procedural sky while no sky texture is set and the sky is on, else the textured
  // sky.
  UnbindTargets(c);
  const SkyLighting& sky = SkyLightingState();
  if (sky.texture.resource == nullptr && GetAtmosphere().sky_enabled != 0) {
    RenderProceduralSky(context);
  } else {
    RenderTexturedSky(context, sky.texture.resource != nullptr ? &sky.texture : nullptr);
  }
  // The cel-line outline over HDR colour 0.
  RenderCelLineOver(context, t.hdr[0]);
  // Fog and clouds from HDR colour 0 into HDR colour 1, which then holds the image.
  if (ApplyFogAndClouds(context, t.hdr[1], t.hdr[0], GetDepthTargets().linear_depth)) r.current_colour = &t.hdr[1];
  // The scene colour copy (also after screen-space reflections) and the translucent
  // materials.
  RecordTranslucency(context, reflections_ran);
}

}  // namespace mirra
