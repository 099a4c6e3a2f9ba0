#pragma once
// "qtex" texture images: a 32-byte header followed (at the header's offset) by a DDS
// image. The header gives the engine format, the size of mip 0, the mip count, two values
// the texture keeps and the address codes that choose the texture's sampler.
#include <cstddef>
#include <cstdint>

#include "graphics_device/pixel_buffer.h"

namespace qor::gfx {

struct QtexHeader {
  char magic[4];
  uint32_t total_size;  // header + anything before the DDS image + the DDS image
  uint32_t format;      // engine format index
  uint16_t width;
  uint16_t height;
  uint16_t mip_count;
  uint16_t dds_offset;  // from the start of the header
  uint32_t texture_id;  // first value kept with the texture
  uint32_t value1;      // second value kept with the texture
  uint8_t address_u;
  uint8_t address_v;
  uint8_t address_w;
  uint8_t unused;
};
static_assert(sizeof(QtexHeader) == 32);
static_assert(offsetof(QtexHeader, total_size) == 4);
static_assert(offsetof(QtexHeader, width) == 12);
static_assert(offsetof(QtexHeader, dds_offset) == 18);
static_assert(offsetof(QtexHeader, texture_id) == 20);
static_assert(offsetof(QtexHeader, address_u) == 28);

// Reads and checks the header of an image of `file_size` bytes: the header must fit, the
// DDS image must start after it and end inside the file, and the size must be non-zero.
// Answers 0 or ERROR_INVALID_DATA.
int32_t ReadQtexHeader(const void* image, uint64_t file_size, QtexHeader* out);

// The maximum level size for the DDS load when `skip` top levels are to be dropped
// (0: no limit), and the mip count the texture reports.
struct QtexMipChoice {
  uint64_t max_size = 0;
  uint32_t mip_count = 0;
};
QtexMipChoice ChooseQtexMips(const QtexHeader& header, uint32_t skip);

// Creates `texture` from a whole "qtex" file on the bound device: the DDS image is loaded
// with the chosen top levels dropped, the texture keeps the header's size and values and
// takes the anisotropic sampler of the header's address codes. Failures are thrown as
// their 32-bit result code.
void CreateTextureFromImage(Texture& texture, const void* image, uint64_t file_size, uint32_t skip);

}  // namespace qor::gfx
