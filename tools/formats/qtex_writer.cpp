#include "formats/qtex_writer.h"

#include <cstring>
#include <string_view>

#include "formats/dds_writer.h"
#include "formats/manifest_text.h"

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

std::vector<uint8_t> BuildSolidQtexImage(uint16_t width, uint16_t height, const uint8_t rgba[4]) {
  const uint64_t texel_bytes = uint64_t{width} * height * 4;
  QtexImageDesc q;
  q.width = width;
  q.height = height;
  DdsImageDesc d;
  d.width = width;
  d.height = height;
  std::vector<uint8_t> dds = BuildDdsImage(d, texel_bytes);
  // The texels are the image's last bytes, in R, G, B, A order (the masks' byte order).
  for (uint64_t i = dds.size() - texel_bytes; i < dds.size(); i += 4) std::memcpy(&dds[i], rgba, 4);
  return BuildQtexImage(q, dds);
}

bool CompileQtexManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  uint32_t width = 4, height = 4, mips = 1;
  std::string_view rest(text);
  std::string_view line;
  for (uint32_t number = 1; NextManifestLine(rest, &line); ++number) {
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    uint32_t* field = t[0] == "width" ? &width : t[0] == "height" ? &height : t[0] == "mips" ? &mips : nullptr;
    uint32_t value = 0;
    if (field == nullptr || t.size() != 2 || !ManifestNumber(t[1], &value) || value == 0 || value > 0xFFFF) {
      *error = "line " + std::to_string(number) + ": expected width, height or mips and a number from 1 to 65535";
      return false;
    }
    *field = value;
  }
  // The device's limits, and a bound on the texel bytes a sample texture may take.
  uint32_t full_chain = 1;
  for (uint32_t side = width > height ? width : height; side > 1; side >>= 1) ++full_chain;
  if (width > 16384 || height > 16384 || mips > full_chain ||
      DdsChainBytes(width, height, 1, mips, 1, 32) > (uint64_t{64} << 20)) {
    *error = "texture of " + std::to_string(width) + "x" + std::to_string(height) + " with " + std::to_string(mips) +
             " mips is too large";
    return false;
  }
  QtexImageDesc q;
  q.width = static_cast<uint16_t>(width);
  q.height = static_cast<uint16_t>(height);
  q.mip_count = static_cast<uint16_t>(mips);
  DdsImageDesc d;
  d.width = width;
  d.height = height;
  d.mip_count = mips;
  *out = BuildQtexImage(q, BuildDdsImage(d, DdsChainBytes(width, height, 1, mips, 1, 32)));
  return true;
}

}  // namespace formats
