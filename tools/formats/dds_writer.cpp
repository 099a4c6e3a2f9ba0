#include "formats/dds_writer.h"

#include <algorithm>

namespace formats {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint64_t DdsChainBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t items, uint32_t bits,
                       uint32_t block_bytes) {
  uint64_t total = 0;
  for (uint32_t item = 0; item < items; ++item) {
    uint32_t w = width, h = height, d = std::max(depth, 1u);
    for (uint32_t m = 0; m < std::max(mips, 1u); ++m) {
      const uint64_t surface = block_bytes ? uint64_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) * block_bytes
                                           : (uint64_t(bits) * w + 7) / 8 * h;
      total += surface * d;
      w = std::max(w >> 1, 1u);
      h = std::max(h >> 1, 1u);
      d = std::max(d >> 1, 1u);
    }
  }
  return total;
}

std::vector<uint8_t> BuildDdsImage(const DdsImageDesc& d, uint64_t texel_bytes) {
  std::vector<uint8_t> out;
  out.reserve(148 + texel_bytes);
  Put32(out, 0x20534444u);
  Put32(out, d.header_size);
  Put32(out, d.flags);
  Put32(out, d.height);
  Put32(out, d.width);
  Put32(out, 0);  // pitch or linear size
  Put32(out, d.depth);
  Put32(out, d.mip_count);
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, d.pf_size);
  Put32(out, d.dx10 ? 0x4u : d.pf_flags);
  Put32(out, d.dx10 ? 0x30315844u : d.four_cc);  // "DX10"
  Put32(out, d.bit_count);
  for (uint32_t m : d.masks) Put32(out, m);
  Put32(out, 0x1000);  // caps: texture
  Put32(out, d.caps2);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  if (d.dx10) {
    Put32(out, d.dx10_format);
    Put32(out, d.dx10_dimension);
    Put32(out, d.dx10_misc);
    Put32(out, d.dx10_array_size);
    Put32(out, d.dx10_misc2);
  }
  for (uint64_t i = 0; i < texel_bytes; ++i) out.push_back(static_cast<uint8_t>(i * 7 + 1));
  return out;
}

}  // namespace formats
