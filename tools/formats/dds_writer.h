#pragma once
// Builds DDS images: the "DDS " magic, the 124-byte header, the optional 20-byte "DX10"
// extension and texel data of a given length filled with a counting pattern.
#include <cstdint>
#include <vector>

namespace formats {

struct DdsImageDesc {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t depth = 0;
  uint32_t mip_count = 1;
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  uint32_t caps2 = 0;
  // Legacy pixel format (used without the extension).
  uint32_t pf_flags = 0x41;  // RGB with alpha
  uint32_t four_cc = 0;
  uint32_t bit_count = 32;
  uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  // Extension header, written when `dx10` is set (the pixel format then names "DX10").
  bool dx10 = false;
  uint32_t dx10_format = 28;
  uint32_t dx10_dimension = 3;
  uint32_t dx10_misc = 0;
  uint32_t dx10_array_size = 1;
  uint32_t dx10_misc2 = 0;
  // Header fields written as given, for malformed images.
  uint32_t header_size = 124;
  uint32_t pf_size = 32;
};

// Bytes of a full mip chain of `items` array items for a plain format of `bits` per
// texel, or a block format of `block_bytes` per 4x4 block when `block_bytes` is non-zero.
uint64_t DdsChainBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t items, uint32_t bits,
                       uint32_t block_bytes = 0);

std::vector<uint8_t> BuildDdsImage(const DdsImageDesc& desc, uint64_t texel_bytes);

}  // namespace formats
