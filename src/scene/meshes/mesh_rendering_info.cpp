#include "scene/meshes/mesh_rendering_info.h"

#include <cmath>
#include <cstring>

#include "engine/core/engine_proxy.h"
#include "runtime/math/matrix_ops.h"
#include "scene/display/constant_buffer_names.h"

namespace qor::gfxt {

namespace {

void Store44(float out[16], const math::Matrix34& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
  }
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

uint32_t FrameStamp() { return static_cast<uint32_t>(zk::CurrentFrameCounter()); }

}  // namespace

MeshRenderingInfo::MeshRenderingInfo() {
  std::memset(&data, 0, sizeof data);
  data.extra = 1.0f;
  frame_stamp = FrameStamp();
  const math::Matrix34 identity = math::IdentityMatrix34();
  Store44(data.world, identity);
  Store44(data.inverse_world, identity);
  for (int i = 0; i < 3; ++i) data.axis_length[i] = data.inverse_axis_length[i] = 1.0f;
  CopyCurrentToPrevious();
}

void MeshRenderingInfo::CopyCurrentToPrevious() { std::memcpy(data.previous_world, data.world, sizeof data.world); }

void MeshRenderingInfo::SetWorld(const math::Matrix34& world) {
  Store44(data.world, world);
  math::Matrix34 inverse;
  if (math::InvertAffineMatrix34(inverse, world)) Store44(data.inverse_world, inverse);
  for (int c = 0; c < 3; ++c) {
    const float len =
        std::sqrt(world.m[0][c] * world.m[0][c] + world.m[1][c] * world.m[1][c] + world.m[2][c] * world.m[2][c]);
    data.axis_length[c] = len;
    data.inverse_axis_length[c] = len <= 1e-8f ? 0.0f : 1.0f / len;
  }
  dirty = 1;
  moved |= kMovedBySetWorld;
  prev_copies = 2;
  frame_stamp = FrameStamp();
}

void MeshRenderingInfo::Update(gfx::CommandContext** context) {
  if (!created) {
    CopyCurrentToPrevious();
    buffer.Create(kPrimitiveParametersId, sizeof data, gfx::kBufferDefault);
    created = 1;
  }
  if (dirty) {
    gfx::UpdateResource(buffer, context, &data, sizeof data);
    dirty = 0;
  }
  moved = 0;
  if (prev_copies > 0) {
    CopyCurrentToPrevious();
    --prev_copies;
    dirty = 1;
  }
}

}  // namespace qor::gfxt
