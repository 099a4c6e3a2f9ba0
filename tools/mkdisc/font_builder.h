#pragma once
// Font manifests (".fontdef"), one directive per line ('#' starts a comment line):
//   outline <face file>        the face file as it is (loaded as an outline font)
//   bitmap <face file>         a bitmap "qFNT" rendered from the face with FreeType:
//   pixels <n>                 face size in pixels (cell-height request), default 16
//   cell <width> <height>      glyph cell without the border, default 16 16
//   border <n>                 border pixels added to the cell (0-8), default 0
//   bits <2|4>                 stored bits per pixel, default 4
//   channels <1|2>             fill only, or fill and a dilated border channel
//   compressed <0|1>           run-length compressed glyphs
//   range <first> <last>       character codes; glyph indices follow one another
//   substitute <code>          a code text may show as '?'
// Face files are relative to the manifest's folder unless absolute.
#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

bool CompileFontManifest(const std::string& text, const std::string& folder, std::vector<uint8_t>* out,
                         std::string* error);

}  // namespace mkdisc
