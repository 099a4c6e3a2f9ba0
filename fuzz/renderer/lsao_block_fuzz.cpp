// Large-scale occlusion blocks of any bytes (rows, an area, then a texture image): taking
// one never reads outside it, a texture is kept only with finite reciprocals of the area,
// and clearing it leaves nothing on the device.
#include <cmath>

#include "renderer/post/ambient_occlusion.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
  fuzz::ExactCopy image(data, size);
  const bool taken = mirra::SetLSAOData(image.get(), image.size());
  mirra::AmbientOcclusion& a = mirra::GetAmbientOcclusion();
  FUZZ_CHECK(taken == (a.lsao_texture.resource != nullptr));
  if (taken) {
    FUZZ_CHECK(image.size() > mirra::kLSAOImageOffset);
    FUZZ_CHECK(std::isfinite(a.lsao_constants.data().inverse_extent[0]));
    FUZZ_CHECK(std::isfinite(a.lsao_constants.data().inverse_extent[1]));
  }
  device.Unbind();  // released textures go at once instead of through the release ring
  mirra::SetLSAOData(nullptr, 0);
  FUZZ_CHECK(a.lsao_texture.resource == nullptr);
  device.EndInput();
  return 0;
}
