#pragma once
// Per-primitive constants ("PrimitiveParameters", 224 bytes) and the LOD constant block
// ("LODParameters", 16 bytes). Written on the game side through render commands, created
// and uploaded lazily on the rendering side, only when dirty.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_resource.h"
#include "runtime/math/math_types.h"

namespace qor::gfxt {

struct PrimitiveParameters {
  float world[16];          // 3 x 4 rows, then 0, 0, 0, 1
  float inverse_world[16];  // left as it was for a singular world matrix
  float axis_length[3];
  uint8_t separate_depth_stencil;  // the stencil value of the separate-depth draw
  uint8_t pad0[3];
  float inverse_axis_length[3];  // 0 for a length of 1e-8 or less
  float extra;                   // 1.0; read by the renderer
  float previous_world[16];
};
static_assert(sizeof(PrimitiveParameters) == 224);
static_assert(offsetof(PrimitiveParameters, axis_length) == 128 &&
              offsetof(PrimitiveParameters, separate_depth_stencil) == 140 && offsetof(PrimitiveParameters, extra) == 156 &&
              offsetof(PrimitiveParameters, previous_world) == 160);

class MeshRenderingInfo {
 public:
  // Visibility flag bits set at construction.
  static constexpr uint8_t kDefaultVisibility = 0x3;
  static constexpr uint8_t kMovedBySetWorld = 0x4;

  MeshRenderingInfo();

  // World block, its inverse and the axis lengths from the matrix; marks the block moved
  // and keeps the previous matrix for two more uploads.
  void SetWorld(const math::Matrix34& world);
  // Once per frame on the rendering side: creates the buffer on first use, uploads it when
  // dirty, clears the moved flags and steps the previous matrix towards the current one.
  void Update(gfx::CommandContext** context);

  gfx::ConstantBuffer buffer;
  PrimitiveParameters data;
  uint8_t created = 0;
  uint8_t dirty = 1;
  uint8_t visibility = kDefaultVisibility;
  uint8_t prev_copies = 0;
  uint8_t moved = 0xFF;
  uint32_t frame_stamp = 0;
  uint64_t user_word = 0;  // left alone here; other systems keep a value in it
  // Read by the renderer's mesh passes: bit 1 stencil-marked, bit 2 also drawn in the
  // separate-depth pass; a smaller priority draws earlier in the distance-sorted lists.
  static constexpr uint8_t kRenderFlagStencilMark = 0x2;
  static constexpr uint8_t kRenderFlagSeparateDepth = 0x4;
  uint8_t render_flags = 0;
  int32_t sort_priority = 0;
  // The effect runtime's words on a model part, written only by render commands (or
  // before the part is first handed over): the pass word that goes with its render
  // flags and its draw layer (effects draw on layer 250).
  uint32_t pass = 0;
  uint8_t draw_layer = 0;

 private:
  void CopyCurrentToPrevious();
};

struct LODParameters {
  float fade = 1.0f;
  float pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(LODParameters) == 16);

// A constant buffer with its CPU copy, created lazily and uploaded when dirty.
template <class T>
struct TConstantBuffer {
  gfx::ConstantBuffer buffer;
  T data;
  uint8_t created = 0;
  uint8_t dirty = 1;

  void Upload(gfx::CommandContext** context, uint32_t name_id) {
    if (!created) {
      buffer.Create(name_id, sizeof(T), gfx::kBufferDefault);
      created = 1;
    }
    if (dirty) {
      gfx::UpdateResource(buffer, context, &data, sizeof(T));
      dirty = 0;
    }
  }
};

}  // namespace qor::gfxt
