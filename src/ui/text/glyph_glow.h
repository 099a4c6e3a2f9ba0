#pragma once
// The soft border (glow) of a rasterised outline glyph. Each covered source pixel (16 or
// more) sets its fill texel and a border of 255 and spreads border values outward up to
// the border radius: straight along edges, diagonally from diagonal edges, and in filled
// quarter discs at convex corners, each weighted by a falloff curve of the distance. A
// target keeps the largest value any spread gives it, so the result does not depend on
// the order of the spreads; the pass gathers per target row and runs its rows in
// parallel without two jobs writing one texel.
#include <cstdint>

namespace qor::gfxt {

// The 256-entry falloff curves indexed by distance x 255 / radius.
const uint8_t* GlowNormalCurve();
const uint8_t* GlowStrongCurve();

// A coverage bitmap (one byte per pixel, `pitch` bytes per row).
struct GlowSource {
  const uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t rows = 0;
};

// A square staging buffer of side x side texels of two bytes (fill, border); source pixel
// (x, y) lands at texel (origin_x + x, origin_y + y). Every write is clipped to the buffer.
struct GlowTarget {
  uint8_t* texels = nullptr;
  int32_t side = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
};

// Border 0: covered pixels copy their coverage into both channels. Border 1-15: the glow
// pass with the normal or the strong curve. `scratch` holds at least width x rows
// records of GlowScratchBytes() bytes each. With `parallel` the rows go to the task
// scheduler's parallel loop (run in order when it has no helpers).
uint32_t GlowScratchBytes();
void RenderGlyphTexels(const GlowSource& source, const GlowTarget& target, int32_t border, bool strong,
                       void* scratch, bool parallel);

}  // namespace qor::gfxt
