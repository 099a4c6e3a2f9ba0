#include "effects_sound/effects/effect_vertex_writers.h"

#include <cstring>

#include "scene/meshes/dynamic_geometry_buffer.h"
#include "scene/display/quad_writers.h"

namespace app::system {

namespace {

constexpr uint32_t kPositionStream = 0;
constexpr uint32_t kColourStream = 2;
constexpr uint32_t kTexcoordStream = 3;
constexpr int kTriangleCorners[3] = {0, 2, 1};

uint8_t* At(DynamicGeometryBuffer& buffer, uint32_t stream, uint64_t vertex) {
  if (vertex >= buffer.max_vertices) return nullptr;
  return buffer.Element(stream, buffer.write_half(), static_cast<uint32_t>(vertex));
}

void PutColour(DynamicGeometryBuffer& buffer, uint64_t vertex, const float colour[4]) {
  if (uint8_t* c = At(buffer, kColourStream, vertex)) {
    const uint32_t packed = qor::gfxt::PackQuadColour(colour);
    std::memcpy(c, &packed, 4);
  }
}

}  // namespace

bool WriteEffectQuad(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3], const float colour[4],
                     const float attribute_values[4][2], uint32_t attribute) {
  if (!qor::gfxt::WriteQuadPositions(buffer, first, corners, colour)) return false;
  // A format without the attribute stream still has its positions and colour.
  qor::gfxt::WriteQuadAttribute(buffer, first, attribute_values, attribute);
  return true;
}

bool WriteEffectQuadCornerColors(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                                 const float colours[4][4]) {
  const float white[4] = {1, 1, 1, 1};
  if (!qor::gfxt::WriteQuadPositions(buffer, first, corners, white)) return false;
  qor::gfxt::WriteQuadCornerColors(buffer, first, colours);
  return true;
}

void WriteTrianglePositions(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3]) {
  for (int i = 0; i < 3; ++i) {
    if (uint8_t* p = At(buffer, kPositionStream, uint64_t{first} + i)) {
      std::memcpy(p, corners[kTriangleCorners[i]], 12);
    }
  }
  buffer.flags |= DynamicGeometryBuffer::kSwapPending;
}

void WriteTriangle(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3], const float colour[4]) {
  WriteTrianglePositions(buffer, first, corners);
  for (int i = 0; i < 3; ++i) PutColour(buffer, uint64_t{first} + i, colour);
}

void WriteTriangleTextured(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[][3],
                           const float colour[4], const float texcoords[][2]) {
  WriteTrianglePositions(buffer, first, corners);
  for (int i = 0; i < 3; ++i) {
    PutColour(buffer, uint64_t{first} + i, colour);
    if (uint8_t* t = At(buffer, kTexcoordStream, uint64_t{first} + i)) {
      std::memcpy(t, texcoords[kTriangleCorners[i]], 8);
    }
  }
}

}  // namespace app::system
