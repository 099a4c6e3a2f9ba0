#pragma once
// Writers of one screen quad into the write half of a DynamicGeometryBuffer, in the
// corner order of the buffer's topology. Corners are numbered 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left. Triangles take six vertices (corners 0, 2, 1, 0, 3, 2);
// quads take four (corners 0, 3, 1, 2), which the quad index pattern turns into two
// triangles; lines take none. Every accepted write marks the buffer for its next swap.
// A quad is refused (false, nothing written) when the topology takes no quads, when it
// would end beyond the buffer's vertex maximum, or when the stream it writes is absent.
// The writers take no lock: the caller owns the buffer or holds its item's lock.
#include <cstdint>

#include "scene/meshes/dynamic_geometry_buffer.h"

namespace qor::gfxt {

// Vertices one quad takes under `topology` (0 when it takes none).
uint32_t QuadVertexCount(uint32_t topology);
// The corner of each of those vertices; null when the topology takes no quads.
const uint8_t* QuadCornerOrder(uint32_t topology);

// An RGBA float colour as the four bytes r, g, b, a (the u32 a << 24 | b << 16 | g << 8 | r):
// each channel is clamped to 0..1 (NaN counts as 0), times 255, truncated.
uint32_t PackQuadColour(const float colour[4]);

// Positions {x, y, z} of the four corners, and one colour for every vertex.
bool WriteQuadPositions(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                        const float colour[4]);
// One colour for every vertex of the quad.
bool WriteQuadColor(DynamicGeometryBuffer& buffer, uint32_t first, const float colour[4]);
// One colour per corner.
bool WriteQuadCornerColors(DynamicGeometryBuffer& buffer, uint32_t first, const float colours[4][4]);
// One 8-byte value per corner (two floats) into texture-coordinate set `attribute` (0-3);
// each vertex receives the set's element size of its corner's value.
bool WriteQuadAttribute(DynamicGeometryBuffer& buffer, uint32_t first, const float values[4][2],
                        uint32_t attribute);

}  // namespace qor::gfxt
