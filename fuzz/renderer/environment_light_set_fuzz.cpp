// Light-set images of any bytes: applying one never reads outside it, every block handed
// to a pass lies inside the image, and resetting the state leaves nothing cached and
// nothing on the device.
#include "engine/render_command_queue.h"
#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "support/fuzz_check.h"
#include "support/reference_device.h"

namespace {

const uint8_t* g_base = nullptr;
uint64_t g_size = 0;

void CheckBlock(mirra::LightSetBlock, const void* data, uint32_t size) {
  FUZZ_CHECK(size != 0 && fuzz::Inside(data, size, g_base, g_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Unbind();
  device.Bind();
  static const bool samplers_made = [&device] {
    // Textures take the shared sampler of their address codes, made on first request and
    // kept for the process: made here once, for every code.
    for (uint32_t u = 0; u < 3; ++u)
      for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t w = 0; w < 3; ++w) qor::gfx::GetRenderState(4, u, v, w);
    device.KeepLiveObjects();
    return true;
  }();
  (void)samplers_made;
  for (uint32_t b = 0; b < mirra::kLightSetBlockCount; ++b)
    mirra::RegisterLightSetBlockSink(static_cast<mirra::LightSetBlock>(b), CheckBlock);
  mirra::InitPostProcessVolumes();
  fuzz::ExactCopy image(data, size);
  g_base = image.get();
  g_size = image.size();
  mirra::ApplyLightSet(image.get(), image.size());
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  FUZZ_CHECK(mirra::TextureCache().count() <= 1);
  FUZZ_CHECK(mirra::PostProcessVolumes().reset_request == 1);
  device.Unbind();  // released textures go at once instead of through the release ring
  mirra::ShutdownPostProcessVolumes();
  FUZZ_CHECK(mirra::TextureCache().count() == 0);
  device.EndInput();
  return 0;
}
