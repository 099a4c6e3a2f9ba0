// Light set images of any bytes: a sector is built only when its records lie inside the
// image, and then it holds exactly the point and spot records of the header.
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/math/matrix_ops.h"
#include "scene/lights/light_sectors.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so reads past it are caught.
  std::vector<uint8_t> image(data, data + size);
  qor::gfxt::StationaryLightSector sector;
  const bool ok = sector.Build(image.data(), image.size(), qor::math::IdentityMatrix34());
  if (size < qor::gfxt::kLightSetHeaderSize) {
    FUZZ_CHECK(!ok);
    return 0;
  }
  uint32_t points = 0, spots = 0;
  std::memcpy(&points, data + 8, 4);
  std::memcpy(&spots, data + 12, 4);
  const uint64_t need = qor::gfxt::kLightSetHeaderSize + uint64_t{points} * qor::gfxt::kPointLightRecordSize +
                        uint64_t{spots} * qor::gfxt::kSpotLightRecordSize;
  FUZZ_CHECK(ok == (need <= size));
  if (ok) {
    FUZZ_CHECK(sector.lights.size() == uint64_t{points} + spots);
    for (const qor::gfxt::LocalLight& l : sector.lights) {
      FUZZ_CHECK(l.stationary == 1);
      if (l.type == qor::gfxt::LocalLight::kSpot && !std::isnan(l.outer_angle)) {
        FUZZ_CHECK(l.outer_angle >= 0.0f && l.outer_angle <= 1.5707964f);
      }
    }
  }
  return 0;
}
