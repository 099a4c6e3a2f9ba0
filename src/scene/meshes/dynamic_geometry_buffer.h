#pragma once
// Vertex data the CPU rewrites while the program runs (text, user-interface quads, movie
// frames, debug lines, effects). Producers write the write half; Swap publishes it (the
// halves trade places when double-buffered, the written half is copied forward in copy
// mode) and Upload copies the published half into the GPU vertex buffer on the thread
// that records the draw. The index buffer is built once for the topology. There is no
// lock: one producer at a time, Swap only while neither side is inside the buffer.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/shader_input_vertex.h"

class DynamicGeometryBuffer : public qor::gfx::ShaderInputVertex {
 public:
  // Topology codes.
  static constexpr uint32_t kTriangles = 0;
  static constexpr uint32_t kLines = 1;
  static constexpr uint32_t kQuads = 2;
  static constexpr uint32_t kUnset = 3;
  // Flag bits.
  static constexpr uint32_t kDynamic = 0x01;
  static constexpr uint32_t kDoubleBuffered = 0x02;
  static constexpr uint32_t kCopyMode = 0x04;
  static constexpr uint32_t kUploadPending = 0x08;
  static constexpr uint32_t kWriteHalfBit = 0x10;
  static constexpr uint32_t kReadHalfBit = 0x20;
  static constexpr uint32_t kSwapPending = 0x40;
  static constexpr uint32_t kUploaded = 0x80;
  // AppendVertex answers this when the write half is full.
  static constexpr uint32_t kFull = 0xFFFFFFFFu;

  struct Half {
    uint32_t draw_count = 0;    // vertices to draw
    uint32_t vertex_count = 0;  // append cursor
    uint8_t* data = nullptr;
  };

  DynamicGeometryBuffer();
  // Frees the CPU storage as well, so an owner that never called Release leaks nothing.
  ~DynamicGeometryBuffer();
  DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
  DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

  // Room for `primitive_count` primitives of the topology (0 triangles, 1 lines, 2 quads).
  // Creation flags: bit 0 dynamic GPU buffer; with bit 0, bit 1 double-buffered or bit 2
  // copy mode. An unknown topology, or maxima that do not fit 32-bit sizes, create
  // nothing and leave the maxima 0. Device failures are thrown as their result code.
  void Create(uint32_t topology, uint32_t primitive_count, uint32_t format, uint32_t creation_flags,
              qor::memory::AllocatorBase* allocator);
  // Frees the CPU storage and the device buffers; the buffer can be created again.
  void Release();

  // Publishes the write half when something was written; answers the new flags word.
  uint32_t Swap();
  // Copies the published half into the vertex buffer when a swap made it pending.
  void Upload(qor::gfx::CommandContext** context);

  // Producers. The index of the next vertex of the write half, kFull when it is full.
  uint32_t AppendVertex();
  // Reserves `n` consecutive vertices of the write half (a quad's four, say) and answers
  // the interleaved bytes of the first; null, reserving nothing, when they do not fit.
  uint8_t* AppendVertices(uint32_t n) {
    Half& h = halves[write_half()];
    if (n > max_vertices - h.vertex_count) return nullptr;
    flags |= kSwapPending;
    uint8_t* out = h.data + uint64_t{h.vertex_count} * stride_;
    h.vertex_count += n;
    return out;
  }
  // Sets the write half's draw count (at most the vertex maximum).
  void SetDrawCount(uint32_t count);
  // Appends a vertex with the position and, when the format has colour, the colour as
  // four bytes r, g, b, a (floats times 255). False when the half is full.
  bool AppendColouredVertex(const float position[3], const float colour[4]);
  // Element of stream 0-6 of vertex `vertex` in half `half`; null for an absent stream.
  uint8_t* Element(uint32_t stream, uint32_t half, uint32_t vertex) const;

  uint32_t write_half() const { return (flags & kWriteHalfBit) ? 1 : 0; }
  uint32_t read_half() const { return (flags & kReadHalfBit) ? 1 : 0; }
  uint32_t stride() const { return stride_; }

  qor::memory::AllocatorBase* allocator = nullptr;
  uint32_t topology = kUnset;
  Half halves[2];
  uint32_t max_vertices = 0;
  uint32_t max_indices = 0;
  uint32_t half_size = 0;
  uint8_t* stream_pointers[7] = {};
  uint32_t flags = kSwapPending;

 private:
  void FreeStorage();

  uint32_t stride_ = 0;
  uint8_t* storage_ = nullptr;
};
