// Light-set images of any bytes: applying one never reads outside it, every block handed
// to a pass lies inside the image, and resetting the state leaves nothing cached and
// nothing on the device.
#include "engine/commands/render_command_queue.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

namespace {

const uint8_t* g_base = nullptr;
uint64_t g_size = 0;

void CheckBlock(mirra::LightSetBlock, const void* data, uint32_t size) {
  FUZZ_CHECK(size != 0 && fuzz::Inside(data, size, g_base, g_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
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
