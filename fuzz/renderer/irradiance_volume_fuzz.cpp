// Light-probe images of any bytes: loading one never reads outside it, a loaded volume
// has positive resolutions, finite non-negative half extents and three textures, and
// releasing it leaves nothing on the device.
#include <cmath>

#include "renderer/reflection/irradiance_volume.h"
#include "graphics_device/release_ring.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr float kChunk[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
  fuzz::ExactCopy image(data, size);
  {
    mirra::IrradianceVolume volume;
    if (mirra::IrradianceVolume::Load(volume, image.get(), image.size(), kChunk)) {
      for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(volume.resolution[i] != 0);
        FUZZ_CHECK(volume.half_extents[i] >= 0.0f && std::isfinite(volume.half_extents[i]));
        FUZZ_CHECK(volume.textures[i].resource != nullptr);
      }
      FUZZ_CHECK(std::isfinite(volume.radius));
    } else {
      for (const qor::gfx::Texture& t : volume.textures) FUZZ_CHECK(t.resource == nullptr);
    }
    device.Unbind();
  }
  // Releases of a rejected image went through the ring while the device was bound.
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.EndInput();
  return 0;
}
