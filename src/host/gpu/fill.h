#pragma once
// Memory fills behind the clears: a repeating element written at memory speed, and a
// masked fill that changes only some bits of each element (a depth-only or stencil-only
// clear of a combined format).
#include <cstddef>
#include <cstdint>

namespace host::gpu {

// Writes `bytes` bytes (a whole number of elements) as copies of the `element_bytes`-byte
// element, starting at `dest`.
void FillPattern(uint8_t* dest, size_t bytes, const uint8_t* element, uint32_t element_bytes);

// In each element of `dest` sets the bits where `mask` has ones to those of `value` and
// keeps the others. `element_bytes` is at most 16.
void FillMasked(uint8_t* dest, size_t bytes, const uint8_t* value, const uint8_t* mask, uint32_t element_bytes);

// Calls `fill(start, bytes)` for the stored bytes of `rows` rows from `base`: once when the
// rows are packed, row by row (leaving the padding) when `row_pitch` exceeds `row_bytes`.
template <class F>
void ForEachRowRun(uint8_t* base, uint64_t rows, uint32_t row_pitch, uint32_t row_bytes, F&& fill) {
  if (row_pitch == row_bytes) {
    fill(base, static_cast<size_t>(rows * row_bytes));
    return;
  }
  for (uint64_t r = 0; r < rows; ++r) fill(base + r * row_pitch, static_cast<size_t>(row_bytes));
}

}  // namespace host::gpu
