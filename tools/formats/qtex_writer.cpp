#include "formats/qtex_writer.h"

#include <cstring>

namespace formats {

std::vector<uint8_t> BuildQtexImage(const QtexImageDesc& d, const std::vector<uint8_t>& dds) {
  const uint32_t offset = 32 + d.gap;
  std::vector<uint8_t> out(offset, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(out.data(), "qtex", 4);
  put32(4, static_cast<uint32_t>(offset + dds.size()));
  put32(8, d.format);
  put16(12, d.width);
  put16(14, d.height);
  put16(16, d.mip_count);
  put16(18, offset);
  put32(20, d.texture_id);
  put32(24, d.value1);
  out[28] = d.address[0];
  out[29] = d.address[1];
  out[30] = d.address[2];
  out.insert(out.end(), dds.begin(), dds.end());
  return out;
}

}  // namespace formats
