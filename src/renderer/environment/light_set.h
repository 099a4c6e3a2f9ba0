#pragma once
// The game's light-set image (".mrs"): the stage base environment, its grading texture,
// ten data blocks for the passes that own them, the global light and the sky lighting.
#include <cstdint>

namespace mirra {

// The ten blocks in file order.
enum class LightSetBlock : uint32_t {
  kVolumetricFogTexture,
  kCloudTexture0,
  kCloudTexture1,
  kProjectedShadow,
  kLargeScaleAmbientOcclusion,
  kOceanTexture0,
  kOceanTexture1,
  kOceanTexture2,
  kOceanTexture3,
  kOceanTexture4,
};
inline constexpr uint32_t kLightSetBlockCount = 10;

// A pass's receiver of its block (the bytes stay valid only during the call).
using LightSetBlockSink = void (*)(LightSetBlock block, const void* data, uint32_t size);
// Registers the receiver of one block, replacing an earlier one; null unregisters.
// Blocks without a receiver are read and dropped.
void RegisterLightSetBlockSink(LightSetBlock block, LightSetBlockSink sink);

// Resets the stage base and fills it from the image; requests a blend reset. Records and
// blocks that do not fit the image are skipped; a grading or sky image that is not a
// valid texture leaves that texture out. Main thread, before frames are drawn.
void ApplyLightSet(const void* image, uint64_t size);

}  // namespace mirra
