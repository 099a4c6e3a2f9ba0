// Reflection-capture images of any bytes: loading one never reads outside it, a loaded
// capture has finite positive extents and a 128 x 128 cube of 8 mips, and releasing it
// leaves nothing on the device.
#include <cmath>

#include "renderer/reflection/image_based_lighting.h"
#include "graphics_device/release_ring.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr float kChunk[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
  fuzz::ExactCopy image(data, size);
  {
    mirra::ReflectionCapture capture;
    if (mirra::LoadReflectionCapture(capture, image.get(), image.size(), kChunk)) {
      for (int i = 0; i < 3; ++i) FUZZ_CHECK(capture.influence[i] > 0.0f && std::isfinite(capture.blend[i]));
      FUZZ_CHECK(capture.cube.cube != 0 && capture.cube.width == 128 && capture.cube.mip_count == 8);
    } else {
      FUZZ_CHECK(capture.cube.resource == nullptr);
    }
    device.Unbind();  // released textures go at once instead of through the release ring
  }
  // Releases of a rejected image went through the ring while the device was bound.
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.EndInput();
  return 0;
}
