#include "runtime/util/morton_code.h"

namespace qor::util {
namespace {

// The cell is the quotient formed in f32, so a point on a cell boundary lands in the
// cell single precision gives (0.5 over cells of 0.1 is cell 5, not 4). It is truncated
// toward zero and clamped while still a float, so points far outside the grid (or a
// zero cell size) never convert an out-of-range value. NaN gives cell 0.
uint32_t Cell(float p, float origin, float size, uint32_t bits) {
  const double max_cell = bits >= 32 ? 4294967295.0 : static_cast<double>((uint64_t{1} << bits) - 1);
  const float v = (p - origin) / size;
  if (!(v >= 1.0f)) return 0;  // negative, below one cell, or NaN
  if (static_cast<double>(v) >= max_cell) return static_cast<uint32_t>(max_cell);
  return static_cast<uint32_t>(v);
}

uint32_t Spread8(uint32_t v) {
  uint32_t out = 0;
  for (uint32_t n = 0; n < 8; ++n) out |= ((v >> n) & 1u) << (3 * n);
  return out;
}

}  // namespace

uint32_t MortonCode3D(const MortonGrid& grid, const float point[3]) {
  const uint32_t x = Cell(point[0], grid.origin_x, grid.cell_x, grid.bits_per_axis);
  const uint32_t y = Cell(point[1], grid.origin_y, grid.cell_y, grid.bits_per_axis);
  const uint32_t z = Cell(point[2], grid.origin_z, grid.cell_z, grid.bits_per_axis);
  return Spread8(x & 0xFF) | (Spread8(y & 0xFF) << 1) | (Spread8(z & 0xFF) << 2);
}

}  // namespace qor::util
