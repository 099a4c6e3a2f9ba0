#pragma once
// The renderer on the reference device with the post-process state started clean, and
// the capture helpers the post-pass tests share.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics_device/pixel_format.h"
#include "host/gpu/testing.h"
#include "renderer/environment/environment_fixture.h"
#include "renderer/support/frame_fixture.h"

namespace post_testing {

namespace gpu = host::gpu;

class PostFixture : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    environment_testing::StartVolumes();
  }
  void ReleaseResources() override {
    for (qor::gfx::ColorBuffer* b : {&colour, &second, &velocity, &depth}) b->Release();
    FrameFixture::ReleaseResources();
    environment_testing::StopVolumes();
  }
  // A pass's own inputs and outputs of w x h: two HDR colour targets, a velocity and a
  // linear depth target.
  void MakeBuffers(uint32_t w, uint32_t h) {
    const uint32_t f = qor::gfx::DxgiToEngineFormat(gpu::Format::kR16G16B16A16Float);
    colour.Create(f, w, h, 1, 1, 1, 1);
    second.Create(f, w, h, 1, 1, 1, 1);
    velocity.Create(qor::gfx::DxgiToEngineFormat(gpu::Format::kR16G16Float), w, h, 0, 1, 1, 1);
    depth.Create(qor::gfx::DxgiToEngineFormat(gpu::Format::kR32Float), w, h, 0, 1, 1, 1);
  }
  qor::gfx::ColorBuffer colour, second, velocity, depth;
};

// The draws (indirect ones too) and dispatches of a capture, in order.
inline std::vector<gpu::CapturedCall> Work(const std::vector<gpu::CapturedCall>& calls) {
  std::vector<gpu::CapturedCall> out;
  for (const gpu::CapturedCall& c : calls) {
    if (c.kind == gpu::CallKind::kDrawIndexed || c.kind == gpu::CallKind::kDispatch ||
        c.kind == gpu::CallKind::kDrawIndexedInstancedIndirect)
      out.push_back(c);
  }
  return out;
}

// The work of one program (a pixel program of draws, a compute program of dispatches).
inline std::vector<gpu::CapturedCall> OfProgram(const std::vector<gpu::CapturedCall>& calls, uint32_t program) {
  std::vector<gpu::CapturedCall> out;
  for (const gpu::CapturedCall& c : Work(calls)) {
    const uint32_t stage = c.kind == gpu::CallKind::kDispatch ? 2 : 1;
    if (c.state->shader_container[stage] == program) out.push_back(c);
  }
  return out;
}

// Updates of one resource in a capture.
inline uint32_t Uploads(const std::vector<gpu::CapturedCall>& calls, const host::gpu::Resource* resource) {
  uint32_t n = 0;
  for (const gpu::CapturedCall& c : calls)
    n += c.kind == gpu::CallKind::kUpdateSubresource && resource != nullptr && c.target == resource->serial();
  return n;
}

template <class T>
T Read(const std::vector<uint8_t>& bytes, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

}  // namespace post_testing
