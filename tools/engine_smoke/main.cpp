// Runs the engine over the sample disc in a real window (headless under
// SDL_VIDEODRIVER=offscreen): the engine's run function with the system platform, the
// asset step on the disc and, when it is built, the rendering thread. No renderer is
// registered yet, so the engine's default renderer hooks draw nothing; every frame the
// 2D view's hook clears the output target, and present shows it. The run ends when the
// window closes (HOST_FRAMES=N closes it after N frames); with HOST_SCREENSHOT=file.png
// the last presented image is written there. Exit code 0 when frames were presented,
// no start-up error was reported and no device object outlived the device; 1 otherwise.
#include <cstdio>
#include <cstdlib>

#include "engine/asset_services.h"
#include "engine/engine_proxy.h"
#include "engine/system_platform.h"
#include "graphics_device/command_context.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/object.h"
#include "host/gpu/swap_chain.h"
#ifdef VELDRAKE_HAS_RENDERING_THREAD
#include "scene/rendering_thread.h"
#endif

namespace {

constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class SmokeExtension : public zk::EngineScheme::ExtensionForPlatform {
 public:
  void ShowStartupError(uint32_t kind) override {
    std::fprintf(stderr, "engine_smoke: the engine reported start-up error kind %u\n", kind);
    failed = true;
  }
  bool failed = false;
};

class SmokeScheme : public zk::EngineScheme {
 public:
  explicit SmokeScheme(ExtensionForPlatform* extension) : EngineScheme(extension) {}
  const char* GetDataRoot() override { return VELDRAKE_DISC_DIR; }
  void GetClientSize(uint32_t* width, uint32_t* height) override {
    *width = 320;
    *height = 180;
  }
};

class SmokeEngine : public zk::EngineProxy {
 public:
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  void StopSystems() override {}
  void OnAfterTickPhase(uint32_t) override {}
  void ExecuteFrame() override {
    EngineProxy::ExecuteFrame();
    presents = qor::gfx::GetFrameStatistics().present_count;
  }
  // The frame's only drawing: the whole output target in the clear colour.
  void OnDraw2D(void* context, uint32_t) override {
    if (context == nullptr || qor::gfx::Gfx().output_target == nullptr) return;
    (*static_cast<qor::gfx::CommandContext**>(context))->ClearRenderTarget(*qor::gfx::Gfx().output_target, kClear);
  }
  uint32_t presents = 0;
};

size_t LiveDeviceObjects() {
  size_t n = 0;
  for (const host::gpu::LiveObject& o : host::gpu::LiveObjects()) {
    using K = host::gpu::ObjectKind;
    if (o.kind != K::kFactory && o.kind != K::kAdapter && o.kind != K::kOutput) ++n;
  }
  return n;
}

}  // namespace

int main() {
#ifdef VELDRAKE_HAS_RENDERING_THREAD
  qor::gfxt::RenderingThreadEngineHooks::RegisterWithEngine();
#endif
  SmokeExtension extension;
  extension.window_title = u"engine_smoke";
  SmokeScheme scheme(&extension);
  zk::SystemPlatform platform;
  zk::AssetServices services(nullptr, nullptr, &platform);
  int status = 0;
  uint32_t presents = 0;
  {
    SmokeEngine engine(&scheme);
    engine.set_platform(&platform);
    engine.set_services(&services);
    status = engine.RunEngine();
    presents = engine.presents;
  }
  host::gpu::SetPresentSink(nullptr);
  if (status != 0) std::fprintf(stderr, "engine_smoke: the run function answered %d\n", status);
  if (extension.failed) status = 1;
  if (presents == 0) {
    std::fprintf(stderr, "engine_smoke: no frame was presented\n");
    status = 1;
  }
  if (size_t live = LiveDeviceObjects(); live != 0) {
    std::fprintf(stderr, "engine_smoke: %zu device objects outlived the device:\n%s", live,
                 host::gpu::DescribeLiveObjects(host::gpu::LiveObjects()).c_str());
    status = 1;
  }
  if (status == 0) std::printf("engine_smoke: %u frames presented\n", presents);
  return status;
}
