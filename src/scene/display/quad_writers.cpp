#include "scene/display/quad_writers.h"

#include <cstring>

#include "runtime/util/vertex_format.h"

namespace qor::gfxt {

namespace {

constexpr uint8_t kTriangleCorners[6] = {0, 2, 1, 0, 3, 2};
constexpr uint8_t kQuadCorners[4] = {0, 3, 1, 2};
constexpr uint32_t kPositionStream = 0;
constexpr uint32_t kColourStream = 2;
constexpr uint32_t kFirstTexCoordStream = 3;

uint8_t ChannelByte(float c) {
  if (!(c > 0.0f)) return 0;  // also NaN
  if (c >= 1.0f) return 255;
  return static_cast<uint8_t>(c * 255.0f);
}

// The quad's vertex count when it fits the write half from `first` and `stream` exists
// in the format; 0 otherwise.
uint32_t AcceptedVertices(const DynamicGeometryBuffer& buffer, uint32_t first, uint32_t stream) {
  const uint32_t n = QuadVertexCount(buffer.topology);
  if (n == 0 || buffer.stream_pointers[stream] == nullptr) return 0;
  if (uint64_t{first} + n > buffer.max_vertices) return 0;
  return n;
}

uint8_t* At(const DynamicGeometryBuffer& buffer, uint32_t stream, uint32_t vertex) {
  return buffer.Element(stream, buffer.write_half(), vertex);
}

void FillColour(DynamicGeometryBuffer& buffer, uint32_t first, uint32_t n, uint32_t packed) {
  for (uint32_t i = 0; i < n; ++i) std::memcpy(At(buffer, kColourStream, first + i), &packed, 4);
}

}  // namespace

uint32_t QuadVertexCount(uint32_t topology) {
  switch (topology) {
    case DynamicGeometryBuffer::kTriangles: return 6;
    case DynamicGeometryBuffer::kQuads: return 4;
    default: return 0;
  }
}

const uint8_t* QuadCornerOrder(uint32_t topology) {
  switch (topology) {
    case DynamicGeometryBuffer::kTriangles: return kTriangleCorners;
    case DynamicGeometryBuffer::kQuads: return kQuadCorners;
    default: return nullptr;
  }
}

uint32_t PackQuadColour(const float colour[4]) {
  return uint32_t{ChannelByte(colour[3])} << 24 | uint32_t{ChannelByte(colour[2])} << 16 |
         uint32_t{ChannelByte(colour[1])} << 8 | ChannelByte(colour[0]);
}

bool WriteQuadPositions(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                        const float colour[4]) {
  const uint32_t n = AcceptedVertices(buffer, first, kPositionStream);
  if (n == 0) return false;
  const bool has_colour = buffer.stream_pointers[kColourStream] != nullptr;
  const uint8_t* order = QuadCornerOrder(buffer.topology);
  const uint32_t size = util::VertexStreamElementSize(kPositionStream, buffer.vertex_format);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(At(buffer, kPositionStream, first + i), corners[order[i]], size);
  if (has_colour) FillColour(buffer, first, n, PackQuadColour(colour));
  buffer.flags |= DynamicGeometryBuffer::kSwapPending;
  return true;
}

bool WriteQuadColor(DynamicGeometryBuffer& buffer, uint32_t first, const float colour[4]) {
  const uint32_t n = AcceptedVertices(buffer, first, kColourStream);
  if (n == 0) return false;
  FillColour(buffer, first, n, PackQuadColour(colour));
  buffer.flags |= DynamicGeometryBuffer::kSwapPending;
  return true;
}

bool WriteQuadCornerColors(DynamicGeometryBuffer& buffer, uint32_t first, const float colours[4][4]) {
  const uint32_t n = AcceptedVertices(buffer, first, kColourStream);
  if (n == 0) return false;
  const uint8_t* order = QuadCornerOrder(buffer.topology);
  uint32_t packed[4];
  for (uint32_t c = 0; c < 4; ++c) packed[c] = PackQuadColour(colours[c]);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(At(buffer, kColourStream, first + i), &packed[order[i]], 4);
  buffer.flags |= DynamicGeometryBuffer::kSwapPending;
  return true;
}

bool WriteQuadAttribute(DynamicGeometryBuffer& buffer, uint32_t first, const float values[4][2],
                        uint32_t attribute) {
  if (attribute > 3) return false;
  const uint32_t stream = kFirstTexCoordStream + attribute;
  const uint32_t n = AcceptedVertices(buffer, first, stream);
  if (n == 0) return false;
  const uint8_t* order = QuadCornerOrder(buffer.topology);
  uint32_t size = util::VertexStreamElementSize(stream, buffer.vertex_format);
  if (size > sizeof values[0]) size = sizeof values[0];
  for (uint32_t i = 0; i < n; ++i) std::memcpy(At(buffer, stream, first + i), values[order[i]], size);
  buffer.flags |= DynamicGeometryBuffer::kSwapPending;
  return true;
}

}  // namespace qor::gfxt
