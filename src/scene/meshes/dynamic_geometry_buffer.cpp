#include "scene/meshes/dynamic_geometry_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "graphics_device/gpu_resource.h"
#include "runtime/util/vertex_format.h"

namespace gfx = qor::gfx;

namespace {

// The six indices of quad q's two triangles.
constexpr uint32_t kQuadPattern[6] = {0, 1, 2, 2, 1, 3};

template <typename T>
std::vector<T> MakeIndices(uint32_t topology, uint32_t count) {
  std::vector<T> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = static_cast<T>(topology == DynamicGeometryBuffer::kQuads ? 4 * (i / 6) + kQuadPattern[i % 6] : i);
  }
  return out;
}

}  // namespace

DynamicGeometryBuffer::DynamicGeometryBuffer() { primitive_kind = gfx::kPrimitiveNone; }

DynamicGeometryBuffer::~DynamicGeometryBuffer() { FreeStorage(); }

void DynamicGeometryBuffer::FreeStorage() {
  if (storage_ != nullptr && allocator != nullptr) allocator->Free(storage_);
  storage_ = nullptr;
  halves[0] = halves[1] = Half{};
  for (uint8_t*& p : stream_pointers) p = nullptr;
}

void DynamicGeometryBuffer::Create(uint32_t topology_code, uint32_t n, uint32_t format, uint32_t creation_flags,
                                   qor::memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc != nullptr ? alloc : qor::memory::GlobalAllocator();
  topology = topology_code;
  flags = (flags & ~(kUploadPending | kUploaded)) | kSwapPending;
  halves[0] = halves[1] = Half{};

  uint64_t vertices = 0, indices = 0;
  primitive_kind = gfx::kPrimitiveTriangleList;
  switch (topology_code) {
    case kTriangles:
      vertices = indices = 3ull * n;
      break;
    case kLines:
      vertices = indices = 2ull * n;
      primitive_kind = gfx::kPrimitiveLineList;
      break;
    case kQuads:
      vertices = 4ull * n;
      indices = 6ull * n;
      break;
    default:
      primitive_kind = gfx::kPrimitiveNone;
      break;
  }
  vertex_format = format;
  stride_ = qor::util::VertexStrideFromFormat(format);
  const uint64_t bytes = uint64_t{stride_} * vertices;
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  // Buffer sizes are 32-bit; whatever does not fit (or is empty) creates nothing.
  if (vertices == 0 || stride_ == 0 || bytes * 2 > kLimit || indices * 4 > kLimit) {
    max_vertices = max_indices = half_size = 0;
    return;
  }
  max_vertices = static_cast<uint32_t>(vertices);
  max_indices = static_cast<uint32_t>(indices);
  half_size = static_cast<uint32_t>(bytes);

  const bool dynamic = (creation_flags & kDynamic) != 0;
  uint32_t f = flags & ~(kDynamic | kDoubleBuffered | kCopyMode | kWriteHalfBit | kReadHalfBit);
  if (dynamic) f |= kDynamic;
  if (dynamic && (creation_flags & kDoubleBuffered)) f |= kDoubleBuffered;
  if (dynamic && (creation_flags & kCopyMode)) f |= kCopyMode | kReadHalfBit;
  flags = f;

  const uint32_t usage = dynamic ? gfx::kBufferDynamic : gfx::kBufferDefault;
  if (!vertex_buffers.Reset(1, allocator)) throw std::bad_alloc();
  vertex_buffers[0].Create(nullptr, half_size, format, usage, 0);

  const uint32_t half_count = (flags & (kDoubleBuffered | kCopyMode)) ? 2 : 1;
  storage_ = static_cast<uint8_t*>(allocator->Allocate(uint64_t{half_size} * half_count, 16));
  if (storage_ == nullptr) throw std::bad_alloc();
  std::memset(storage_, 0, uint64_t{half_size} * half_count);
  halves[0].data = storage_;
  halves[1].data = half_count == 2 ? storage_ + half_size : storage_;
  // The attribute offsets follow the stride's element sizes, half-float flags included,
  // so that they stay inside the interleaved vertex the stride describes.
  uint32_t offset = 0;
  for (uint32_t s = 0; s < 7; ++s) {
    if (!(format & (1u << s))) continue;
    stream_pointers[s] = storage_ + offset;
    offset += qor::util::VertexStreamElementSize(s, format);
  }

  if (max_indices < 65536) {
    const std::vector<uint16_t> data = MakeIndices<uint16_t>(topology, max_indices);
    index_buffer.Create(data.data(), max_indices * 2, 0, usage, 0);
  } else {
    const std::vector<uint32_t> data = MakeIndices<uint32_t>(topology, max_indices);
    index_buffer.Create(data.data(), max_indices * 4, 1, usage, 0);
  }
}

void DynamicGeometryBuffer::Release() {
  FreeStorage();
  vertex_buffers.Release();
  index_buffer.Release();
  max_vertices = max_indices = half_size = 0;
}

uint32_t DynamicGeometryBuffer::Swap() {
  if (!(flags & kSwapPending)) return flags;
  const uint32_t w = write_half();
  Half& h = halves[w];
  // Counts written past the maximum would make the upload and the draw overrun.
  h.vertex_count = std::min(h.vertex_count, max_vertices);
  h.draw_count = std::min(h.draw_count, max_vertices);
  const uint32_t c = h.draw_count;
  uint32_t whole = 0;
  switch (topology) {
    case kTriangles: whole = c - c % 3; break;
    case kLines: whole = c & ~1u; break;
    case kQuads: whole = c / 4 * 6; break;
    default: break;
  }
  if (whole == 0 || topology == kUnset) h.draw_count = h.vertex_count;
  if (flags & kDoubleBuffered) {
    flags = (flags & ~kReadHalfBit) | (w ? kReadHalfBit : 0);
    flags ^= kWriteHalfBit;
    halves[w ^ 1].draw_count = halves[w ^ 1].vertex_count = 0;
  } else if (flags & kCopyMode) {
    Half& r = halves[read_half()];
    r.draw_count = h.draw_count;
    r.vertex_count = h.vertex_count;
    if (r.data != h.data) std::memcpy(r.data, h.data, uint64_t{h.draw_count} * stride_);
  }
  flags = (flags & ~kSwapPending) | kUploadPending;
  return flags;
}

void DynamicGeometryBuffer::Upload(gfx::CommandContext** context) {
  if (!(flags & kUploadPending)) return;
  flags &= ~kUploadPending;
  if (vertex_buffers.empty()) return;
  const Half& r = halves[read_half()];
  if (flags & kDynamic) {
    if (r.draw_count == 0) return;
    const uint32_t count = std::min(std::max(r.draw_count, r.vertex_count), max_vertices);
    void* target = gfx::MapBuffer(vertex_buffers[0], context);
    if (target != nullptr) std::memcpy(target, r.data, uint64_t{count} * stride_);
    gfx::UnmapBuffer(vertex_buffers[0], context);
  } else {
    gfx::UpdateResource(vertex_buffers[0], context, r.data, half_size);
  }
  flags |= kUploaded;
}

uint32_t DynamicGeometryBuffer::AppendVertex() {
  Half& h = halves[write_half()];
  if (h.vertex_count >= max_vertices) return kFull;
  flags |= kSwapPending;
  return h.vertex_count++;
}

void DynamicGeometryBuffer::SetDrawCount(uint32_t count) {
  halves[write_half()].draw_count = std::min(count, max_vertices);
  flags |= kSwapPending;
}

uint8_t* DynamicGeometryBuffer::Element(uint32_t stream, uint32_t half, uint32_t vertex) const {
  if (stream >= 7 || stream_pointers[stream] == nullptr || half > 1 || vertex >= max_vertices) return nullptr;
  if (half == 1 && halves[1].data == halves[0].data) half = 0;
  return stream_pointers[stream] + uint64_t{half} * half_size + uint64_t{vertex} * stride_;
}

bool DynamicGeometryBuffer::AppendColouredVertex(const float position[3], const float colour[4]) {
  const uint32_t v = AppendVertex();
  if (v == kFull) return false;
  const uint32_t half = write_half();
  if (uint8_t* p = Element(0, half, v)) std::memcpy(p, position, qor::util::VertexStreamElementSize(0, vertex_format));
  if (uint8_t* c = Element(2, half, v)) {
    for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f);
  }
  return true;
}
