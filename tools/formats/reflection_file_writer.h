#pragma once
// Builds the renderer's baked-lighting files: reflection captures (".mrcp": an 80-byte
// header and a "qtex" cube map) and irradiance volumes (".mriv": an 80-byte header and
// three size-prefixed "qtex" probe textures), with the images their samples use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct ReflectionCaptureFileDesc {
  float placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // 3 x 4 row-major
  float influence[3] = {1, 1, 1};
  float blend[3] = {1, 1, 1};
  std::vector<uint8_t> cube;  // a "qtex" image
};

struct IrradianceVolumeFileDesc {
  float placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float half_extents[3] = {1, 1, 1};
  uint32_t resolution[3] = {2, 2, 2};
  float value = 0.5f;
  std::vector<uint8_t> textures[3];  // "qtex" images
};

std::vector<uint8_t> WriteReflectionCaptureFile(const ReflectionCaptureFileDesc& desc);
std::vector<uint8_t> WriteIrradianceVolumeFile(const IrradianceVolumeFileDesc& desc);

// A 128 x 128 BC6H cube map of 8 mips whose block bytes depend on `seed`.
std::vector<uint8_t> BuildCaptureCubeImage(uint32_t seed);
// A volume texture of 32-bit RGBA texels, one mip.
std::vector<uint8_t> BuildProbeVolumeImage(uint32_t width, uint32_t height, uint32_t depth);

// Text forms for the sample disc, one statement a line: "placement" (12 numbers),
// "influence" and "blend" (3 each), "seed N" for a capture; "placement", "half" (3),
// "resolution" (3 whole numbers) and "value" for a volume, whose probe textures have the
// resolution's size. False with "line N: reason" in `error`.
bool CompileReflectionCaptureText(std::string_view text, std::vector<uint8_t>* out, std::string* error);
bool CompileIrradianceVolumeText(std::string_view text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
