#pragma once
// Builds "qtex" texture images: the 32-byte header, `gap` bytes, then the DDS image.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct QtexImageDesc {
  uint32_t format = 0;  // engine format index
  uint16_t width = 4;
  uint16_t height = 4;
  uint16_t mip_count = 1;
  uint32_t texture_id = 0;
  uint32_t value1 = 0;
  uint8_t address[3] = {0, 0, 0};
  uint32_t gap = 0;  // bytes between the header and the DDS image
};

// The total size and offset fields are computed; tests that need malformed headers
// patch the result.
std::vector<uint8_t> BuildQtexImage(const QtexImageDesc& desc, const std::vector<uint8_t>& dds);

// A single-colour qtex image of 32-bit RGBA texels (R, G, B, A bytes), one mip.
std::vector<uint8_t> BuildSolidQtexImage(uint16_t width, uint16_t height, const uint8_t rgba[4]);

// Compiles a texture manifest: "width N", "height N", "mips N" (defaults 4, 4, 1) into a
// qtex image of 32-bit RGBA texels with a full chain of that many mips, filled with the
// DDS writer's counting pattern. Sides above 16384, more mips than the full chain or more
// than 64 MiB of texels are refused. False with the reason in `error`.
bool CompileQtexManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
