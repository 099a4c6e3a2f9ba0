#include "app_shell/program.h"

#include <cstdio>
#include <memory>

#include "app_shell/app_services.h"
#include "app_shell/engine.h"
#include "app_shell/engine_scheme.h"
#include "app_shell/engine_scheme_extension.h"
#include "engine/assets/addon_source.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/system_platform.h"
#include "host/gpu/object.h"
#include "host/gpu/swap_chain.h"
#include "renderer/engine_display_link.h"
#include "renderer/engine_renderer_hooks.h"
#include "scene/display/rendering_thread.h"
#include "scene/display/scene_display_services.h"
#include "scene/meshes/asset_shape_kind.h"
#include "renderer/environment/post_process_motion_slots.h"
#include "ui/movie/movie_slots.h"
#include "ui/text/debug_text_item.h"

namespace app {

int RunProgram(EngineSchemeExtension& extension, EngineFactory factory, void* context) {
  // Process-wide hooks: the rendering thread, the renderer's frame, the shape asset kinds
  // and the database's debug text items on the engine font.
  qor::gfxt::RenderingThreadEngineHooks::RegisterWithEngine();
  mirra::EngineRendererHooks::RegisterWithEngine();
  zk::InstallShapeKinds();
  qor::gfxt::InstallDebugTextItemFactory();
  // The root layer "Application" installs the effect service (SetActorEffectService and
  // the scene pauses), the camera manager of the scene pauses, the character database
  // (SetCharacterDatabase), the entity systems with the actor collision manager, the game
  // frame time (SetGameFrameTime) and the "LoadingJob" ticker. The database's hooks are
  // installed by their implementers: the story's managers (missions, karma, world
  // queries) and the action world (the player's status, add-on texts).

  EngineScheme scheme(&extension);
  zk::SystemPlatform platform;
  zk::SceneDisplayServices display;
  mirra::EngineDisplayLink display_link;
  display.set_renderer_link(&display_link);
  zk::ClientAddonSource addons;
  AppServices services(&platform, &addons, &display_link);
  int status = 0;
  {
    std::unique_ptr<Engine> engine(factory != nullptr ? factory(&scheme, context) : new Engine(&scheme));
    // The movie slots' players are made with the effect service (the root layer's start).
    qor::movie::MovieSlots movies(qor::movie::MovieSlots::EngineViews(*engine), nullptr);
    // The post-process animation slots of the cut scenes and the photo mode; emptied by the
    // system shut-down while the renderer still runs their commands.
    mirra::PostProcessMotionSlots motions(engine->post_process_motion_count());
    engine->set_platform(&platform);
    engine->set_services(&services);
    engine->set_screen_effects(&services.screen_effects());
    engine->set_display_services(&display);
    engine->set_movie_slots(&movies);
    engine->set_post_process_motions(&motions);
    status = engine->RunEngine();
  }
  host::gpu::SetPresentSink(nullptr);
  if (const size_t live = host::gpu::LiveDeviceObjects().size(); live != 0) {
    std::fprintf(stderr, "veldrake: %zu device objects outlived the device:\n%s", live,
                 host::gpu::DescribeLiveObjects(host::gpu::LiveDeviceObjects()).c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace app
