// Projected-shadow blocks of any bytes (a 4 x 4 matrix, then a texture image): taking one
// never reads outside it, a texture is kept only with a valid size, and clearing it
// leaves nothing on the device.
#include <cstring>

#include "renderer/shadow/shadow_cascades.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 64) return 0;
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
  fuzz::ExactCopy image(data, size);
  mirra::ShadowProjectionRecord record;
  std::memcpy(record.parameters, image.get(), 64);
  record.image = image.get() + 64;
  record.image_size = image.size() - 64;
  mirra::SetShadowProjectionTexture(&record);
  const mirra::ShadowCascades& s = mirra::GetShadowCascades();
  FUZZ_CHECK(s.projected == nullptr || (s.projected->width != 0 && s.projected->height != 0));
  FUZZ_CHECK(std::memcmp(s.projected_parameters, image.get(), 64) == 0);
  device.Unbind();  // released textures go at once instead of through the release ring
  mirra::SetShadowProjectionTexture(nullptr);
  FUZZ_CHECK(s.projected == nullptr);
  device.EndInput();
  return 0;
}
