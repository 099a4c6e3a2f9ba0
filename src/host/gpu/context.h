#pragma once
// The immediate context. Holds a reference to everything bound. Clears, copies, updates,
// maps and structure-count copies change resource memory; draws and dispatches are
// validated against the bound state and counted (and captured while a capture runs),
// not rasterised. A use-time rule that fails raises a diagnostic and drops the call,
// as the runtime does. The context is single-threaded: two threads inside it at once
// raise ConcurrentContextUse.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/gpu/capture.h"
#include "host/gpu/diagnostics.h"
#include "host/gpu/object.h"
#include "host/gpu/resource.h"
#include "host/gpu/state_objects.h"
#include "host/gpu/types.h"
#include "host/gpu/view.h"

namespace host::gpu {

struct DeviceState;

class Context final : public Object {
 public:
  explicit Context(std::shared_ptr<DeviceState> state);
  ~Context() override;

  // Input assembler.
  void IASetVertexBuffers(uint32_t first, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
  void IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);
  void IASetInputLayout(InputLayout* layout);
  void IASetPrimitiveTopology(uint32_t topology);

  // Shaders and their resources, per stage.
  void VSSetShader(VertexShader* shader) { SetShader(Stage::kVertex, shader); }
  void PSSetShader(PixelShader* shader) { SetShader(Stage::kPixel, shader); }
  void CSSetShader(ComputeShader* shader) { SetShader(Stage::kCompute, shader); }
  void SetConstantBuffers(Stage stage, uint32_t first, uint32_t count, Buffer* const* buffers);
  void SetShaderResources(Stage stage, uint32_t first, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(Stage stage, uint32_t first, uint32_t count, SamplerState* const* samplers);
  // initial_counts: per view, 0xFFFFFFFF keeps the hidden count, other values set it;
  // null keeps every count.
  void CSSetUnorderedAccessViews(uint32_t first, uint32_t count, UnorderedAccessView* const* views,
                                 const uint32_t* initial_counts);

  // Output merger and rasteriser.
  void OMSetBlendState(BlendState* state, const float* blend_factor, uint32_t sample_mask);
  void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencil_ref);
  void RSSetState(RasterizerState* state);
  void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth);
  void RSSetViewports(uint32_t count, const Viewport* viewports);
  void RSSetScissorRects(uint32_t count, const Rect* rects);

  // Memory operations.
  void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
  void CopyResource(Resource* dest, Resource* source);
  // Box in texels (bytes for buffers); null copies the whole source subresource.
  void CopySubresourceRegion(Resource* dest, uint32_t dest_sub, uint32_t x, uint32_t y, uint32_t z, Resource* source,
                             uint32_t source_sub, const Box* box);
  void CopyStructureCount(Buffer* dest, uint32_t offset, UnorderedAccessView* source);
  // Row pitch 0 reads every row from the same source row (depth pitch 0 likewise), as the
  // runtime does; a diagnostic flags it when the target has more than one row.
  void UpdateSubresource(Resource* dest, uint32_t sub, const Box* box, const void* data, uint32_t row_pitch,
                         uint32_t depth_pitch);
  // kWriteDiscard on dynamic CPU-write resources, kWriteNoOverwrite on dynamic buffers,
  // kRead/kWrite/kReadWrite on staging resources with the matching CPU access; else
  // kInvalidArg and a null pointer. The memory is the subresource's own, tightly packed.
  Result Map(Resource* resource, uint32_t sub, uint32_t map_type, uint32_t flags, MappedSubresource* out);
  void Unmap(Resource* resource, uint32_t sub);

  // Work.
  void DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex);
  void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t base_vertex,
                            uint32_t first_instance);
  void DrawIndexedInstancedIndirect(Buffer* args, uint32_t offset);
  void Dispatch(uint32_t x, uint32_t y, uint32_t z);
  void DispatchIndirect(Buffer* args, uint32_t offset);

  // Queries. A timestamp is the performance counter in nanoseconds plus the modelled
  // cost of the work performed so far (testing::SetGpuCost). GetData answers kOk when the data is ready (written when
  // `data` is not null, `size` must then be the query's data size), kFalse while pending, kInvalidCall for a query
  // never ended, kDeviceRemoved after a removal.
  void Begin(Query* query);
  void End(Query* query);
  Result GetData(Query* query, void* data, uint32_t size, uint32_t flags);
  void Flush();
  // Unbinds everything.
  void ClearState();

  // Counters of performed work.
  uint64_t draw_count() const { return draws_; }
  uint64_t dispatch_count() const { return dispatches_; }
  uint64_t flush_count() const { return flushes_; }
  // Records since the last TakeCapture while capturing is on (testing::SetCapture).
  std::vector<CapturedCall> TakeCapture();

 private:
  class Guard;
  template <class S>
  void SetShader(Stage stage, S* shader);
  bool Removed() const;
  void Record(CapturedCall call, bool with_state);
  // Raises the diagnostic, marks the call dropped and records it.
  void Drop(CapturedCall& call, Rule rule, const char* why);
  // After a device removal: records the call as dropped and answers true.
  bool DropIfRemoved(CapturedCall& call);
  std::shared_ptr<BoundState> Snapshot() const;
  bool CheckDraw(uint64_t last_index);
  // Diagnoses (kBinding) every binding a bound shader of the stages reflects but that is
  // not bound, or a constant buffer smaller than reflected; the call still runs.
  void CheckBindings(uint32_t first_stage, uint32_t last_stage);
  void CountDraw();
  // The draw-log entry of a performed draw (HOST_DRAW_LOG).
  void LogDraw() const;
  void CountDispatch();
  // Calls the test kernel registered for the bound compute program, if any.
  void RunTestKernel(uint32_t x, uint32_t y, uint32_t z);
  bool ReadIndirect(Buffer* args, uint32_t offset, uint32_t bytes, uint32_t* out, Rule rule);
  void UnbindInputsOverlapping(const View* output);
  bool BoundAsOutput(const View* view) const;

  std::shared_ptr<DeviceState> state_;
  std::atomic<uint32_t> inside_{0};

  struct VertexSlot {
    Buffer* buffer = nullptr;
    uint32_t stride = 0, offset = 0;
  };
  VertexSlot vertex_[kVertexBufferSlots];
  Buffer* index_ = nullptr;
  Format index_format_ = Format::kUnknown;
  uint32_t index_offset_ = 0;
  InputLayout* layout_ = nullptr;
  uint32_t topology_ = kTopologyUndefined;
  Object* shader_[kStageCount] = {};
  const ShaderInfo* shader_info_[kStageCount] = {};  // of the bound shader, kept alive by it
  Buffer* cbs_[kStageCount][kConstantBufferSlots] = {};
  ShaderResourceView* srvs_[kStageCount][kShaderResourceSlots] = {};
  SamplerState* samplers_[kStageCount][kSamplerSlots] = {};
  UnorderedAccessView* uavs_[kComputeUavSlots] = {};
  RenderTargetView* rtvs_[kRenderTargetSlots] = {};
  DepthStencilView* dsv_ = nullptr;
  BlendState* blend_ = nullptr;
  uint32_t sample_mask_ = 0xFFFFFFFFu;
  DepthStencilState* depth_state_ = nullptr;
  uint32_t stencil_ref_ = 0;
  RasterizerState* raster_ = nullptr;
  uint32_t viewport_count_ = 0;
  Viewport viewport_;
  uint32_t scissor_count_ = 0;
  Rect scissor_;

  uint64_t draws_ = 0, dispatches_ = 0, flushes_ = 0;
  uint64_t modeled_ns_ = 0;  // GPU time of the performed work, added to timestamps
  // Timestamps ended inside the open disjoint query; the second one charges the batch cost.
  uint32_t batch_stamps_ = 0;
  bool batch_open_ = false;
  std::vector<CapturedCall> capture_;
};

}  // namespace host::gpu
