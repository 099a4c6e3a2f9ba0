#pragma once
// The ".tex" source: a single-colour RGBA texture. Lines "size <width> <height>" and
// "colour <r> <g> <b> <a>" (0-255 each; defaults 4 x 4, opaque white); '#' starts a
// comment. One mip.
#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

// False with the reason in `error` for an unknown line, a bad number, a side of 0 or
// above 4096 or a channel above 255.
bool CompileSolidTexture(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace mkdisc
