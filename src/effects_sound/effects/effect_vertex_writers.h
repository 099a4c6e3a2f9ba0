#pragma once
// Writers that put an effect's quads and triangles into the write half of a dynamic
// geometry buffer. Quads follow the buffer's topology (the screen quad writers); a single
// triangle takes corners 0, 2, 1. Each marks the buffer changed; a vertex past the
// buffer's capacity or a stream the format lacks is skipped.
#include <cstdint>

class DynamicGeometryBuffer;

namespace app::system {

// Positions of a quad, one colour on all of its vertices and one per-corner value of
// texture-coordinate set `attribute`. False, writing nothing, for a topology that takes
// no quads or a quad beyond the buffer.
bool WriteEffectQuad(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3], const float colour[4],
                     const float attribute_values[4][2], uint32_t attribute = 0);
// Positions of a quad, then one colour per corner.
bool WriteEffectQuadCornerColors(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                                 const float colours[4][4]);

void WriteTrianglePositions(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3]);
// Positions, then the colour (channels 0-1 to bytes, truncated) on all three vertices.
void WriteTriangle(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3], const float colour[4]);
// As WriteTriangle, with each vertex's texture coordinates from its corner.
void WriteTriangleTextured(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3],
                           const float colour[4], const float texcoords[][2]);

}  // namespace app::system
