#pragma once
// Sizes of vertex streams from a vertex format mask. Streams by bit: 0 position, 1 normal,
// 2 colour, 3-6 texture coordinates 0-3, 7 tangent, 8 bitangent, 9 blend weights,
// 10 blend indices. Bit 16 halves the texture coordinates, bit 19 the position.
#include <cstdint>

namespace qor::util {

inline constexpr uint32_t kVertexHalfTexCoords = 0x10000u;
inline constexpr uint32_t kVertexHalfPosition = 0x80000u;
inline constexpr uint32_t kVertexStreamCount = 11;

// Bytes of one element of stream 0-10 under format; 0 for other indices.
uint32_t VertexStreamElementSize(uint32_t stream, uint32_t format);
// Bytes per vertex: the sum of the element sizes of the streams whose bits are set.
uint32_t VertexStrideFromFormat(uint32_t format);

}  // namespace qor::util
