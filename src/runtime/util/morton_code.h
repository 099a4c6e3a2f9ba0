#pragma once
// 3-D Morton (Z-order) code of a point on a caller's grid.
#include <cstdint>

namespace qor::util {

struct MortonGrid {
  float origin_x, origin_y, origin_z;
  uint32_t bits_per_axis;
  float cell_x, cell_y, cell_z;
};

// Cells are clamped to [0, 2^bits - 1] per axis; the low 8 bits of the three cells are
// interleaved x, y, z from bit 0 upwards, giving a 24-bit code.
uint32_t MortonCode3D(const MortonGrid& grid, const float point[3]);

}  // namespace qor::util
