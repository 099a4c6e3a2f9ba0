#pragma once
// What the immediate context performed, as tests read it: every clear, copy, update,
// map, draw, dispatch and query, with a snapshot of the bound state at each draw and
// dispatch. Objects appear by serial number (0 = nothing bound).
#include <cstdint>
#include <memory>
#include <vector>

#include "host/gpu/types.h"

namespace host::gpu {

enum class Stage : uint32_t { kVertex = 0, kPixel = 1, kCompute = 2 };
inline constexpr uint32_t kStageCount = 3;

struct BoundState {
  struct VertexBinding {
    uint64_t buffer = 0;
    uint32_t stride = 0, offset = 0;
  };
  VertexBinding vertex_buffers[kVertexBufferSlots];
  uint64_t index_buffer = 0;
  Format index_format = Format::kUnknown;
  uint32_t index_offset = 0;
  uint64_t input_layout = 0;
  uint32_t topology = kTopologyUndefined;
  uint64_t shader[kStageCount] = {};
  uint32_t shader_container[kStageCount] = {};  // the container id of each bound shader (0: none)
  uint64_t constant_buffers[kStageCount][kConstantBufferSlots] = {};
  uint64_t shader_resources[kStageCount][kShaderResourceSlots] = {};
  uint64_t samplers[kStageCount][kSamplerSlots] = {};
  uint64_t unordered_access[kComputeUavSlots] = {};
  uint64_t render_targets[kRenderTargetSlots] = {};
  uint64_t depth_stencil = 0;
  uint32_t viewport_count = 0;
  Viewport viewport;  // the first viewport
  uint32_t scissor_count = 0;
  Rect scissor;       // the first scissor rectangle
  uint64_t blend = 0;
  uint32_t sample_mask = 0xFFFFFFFFu;
  uint64_t depth_stencil_state = 0;
  uint32_t stencil_ref = 0;
  uint64_t rasterizer = 0;
  // With testing::SetCaptureConstants on: the bytes of each bound constant buffer.
  std::vector<uint8_t> constant_bytes[kStageCount][kConstantBufferSlots];
};

enum class CallKind : uint32_t {
  kClearRenderTarget, kClearDepthStencil, kCopyResource, kCopySubresourceRegion,
  kCopyStructureCount, kUpdateSubresource, kMap, kUnmap, kDrawIndexed, kDrawIndexedInstanced,
  kDrawIndexedInstancedIndirect, kDispatch, kDispatchIndirect, kBegin, kEnd, kFlush,
};

// What a test kernel sees at a dispatch: the memory of the bound compute views (the
// first subresource each view covers, from its first element for buffer views), the
// hidden structure count of each bound append or counter view (null for other views),
// the bound compute constant buffers, and the thread-group counts.
struct KernelViews {
  struct Span {
    uint8_t* data = nullptr;
    uint64_t size = 0;
  };
  Span unordered[kComputeUavSlots];
  uint32_t* counters[kComputeUavSlots] = {};
  Span resources[kShaderResourceSlots];
  Span constants[kConstantBufferSlots];
  uint32_t groups[3] = {0, 0, 0};
};

struct CapturedCall {
  CallKind kind;
  bool dropped = false;       // a rule failed and the call did nothing
  uint64_t target = 0;        // destination resource or view
  uint64_t source = 0;        // source resource or view
  uint32_t args[5] = {};      // counts, offsets, subresources; resolved indirect arguments
  uint32_t byte_offset = 0;   // indirect draws and dispatches: the argument offset
  float values[4] = {};       // clear colour, or depth in values[0]
  std::shared_ptr<const BoundState> state;  // draws and dispatches
};

}  // namespace host::gpu
