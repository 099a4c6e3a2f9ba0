#pragma once
// Writers that put an effect's triangles into the write half of a dynamic geometry
// buffer, in the corner order of a single triangle (0, 2, 1). Each marks the buffer
// changed; a vertex past the buffer's capacity or a stream the format lacks is skipped.
#include <cstdint>

class DynamicGeometryBuffer;

namespace app::system {

void WriteTrianglePositions(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3]);
// Positions, then the colour (channels 0-1 to bytes, truncated) on all three vertices.
void WriteTriangle(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3], const float colour[4]);
// As WriteTriangle, with each vertex's texture coordinates from its corner.
void WriteTriangleTextured(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3],
                           const float colour[4], const float texcoords[][2]);

// A colour channel as a byte: truncate(channel x 255), channels clamped to 0-1 first.
uint8_t ColourByte(float channel);

}  // namespace app::system
