#include "runtime/util/vertex_format.h"

namespace qor::util {

uint32_t VertexStreamElementSize(uint32_t stream, uint32_t format) {
  static constexpr uint32_t kSizes[kVertexStreamCount] = {12, 4, 4, 8, 8, 8, 8, 4, 4, 16, 4};
  if (stream >= kVertexStreamCount) return 0;
  if (stream == 0 && (format & kVertexHalfPosition) != 0) return 8;
  if (stream >= 3 && stream <= 6 && (format & kVertexHalfTexCoords) != 0) return 4;
  return kSizes[stream];
}

uint32_t VertexStrideFromFormat(uint32_t format) {
  uint32_t stride = 0;
  for (uint32_t s = 0; s < kVertexStreamCount; ++s) {
    if ((format >> s) & 1u) stride += VertexStreamElementSize(s, format);
  }
  return stride;
}

}  // namespace qor::util
