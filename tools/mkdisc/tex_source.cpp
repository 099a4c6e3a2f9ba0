#include "mkdisc/tex_source.h"

#include <string_view>

#include "formats/manifest_text.h"
#include "formats/qtex_writer.h"

namespace mkdisc {

bool CompileSolidTexture(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  uint32_t size[2] = {4, 4};
  uint32_t colour[4] = {255, 255, 255, 255};
  std::string_view rest(text);
  std::string_view line;
  for (uint32_t number = 1; formats::NextManifestLine(rest, &line); ++number) {
    const std::vector<std::string> t = formats::ManifestTokens(line);
    if (t.empty()) continue;
    const bool is_size = t[0] == "size" && t.size() == 3;
    const bool is_colour = t[0] == "colour" && t.size() == 5;
    bool ok = is_size || is_colour;
    for (size_t i = 1; ok && i < t.size(); ++i) {
      uint32_t value = 0;
      ok = formats::ManifestNumber(t[i], &value) && (is_size ? value != 0 && value <= 4096 : value <= 255);
      (is_size ? size : colour)[i - 1] = value;
    }
    if (!ok) {
      *error = "line " + std::to_string(number) +
               ": expected \"size <width> <height>\" (1-4096) or \"colour <r> <g> <b> <a>\" (0-255)";
      return false;
    }
  }
  const uint8_t rgba[4] = {static_cast<uint8_t>(colour[0]), static_cast<uint8_t>(colour[1]),
                           static_cast<uint8_t>(colour[2]), static_cast<uint8_t>(colour[3])};
  *out = formats::BuildSolidQtexImage(static_cast<uint16_t>(size[0]), static_cast<uint16_t>(size[1]), rgba);
  return true;
}

}  // namespace mkdisc
