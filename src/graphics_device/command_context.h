#pragma once
// Records device work into a command list for later replay on the immediate context.
// Recording takes no lock and touches no device, so any thread may record into a
// context it holds. The context caches the state it recorded, and most state changes
// record nothing when they equal the cached state.
//
// Slots past their limits (vertex buffers 0-7, constant buffers 0-4, resources 0-31,
// samplers 0-15, unordered views 0-7) and unbind counts above 8 assert in debug builds
// and are clamped otherwise.
#include <cstdint>

#include "graphics_device/context_pool.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/shader_stages.h"

namespace qor::gfx {

struct RectU32 {
  uint32_t x, y, width, height;
};

enum class ShaderStage : uint32_t { kVertex = 0, kPixel = 1, kCompute = 2 };

class CommandContext {
 public:
  using List = ContextPool::PoolItem;
  static constexpr uint32_t kVertexSlots = 8, kConstantSlots = 5, kResourceSlots = 32, kSamplerSlots = 16,
                            kUnorderedSlots = 8, kMaxUnbind = 8, kMaxTargets = 8;

  CommandContext() { ClearCache(); }
  CommandContext(const CommandContext&) = delete;
  CommandContext& operator=(const CommandContext&) = delete;

  // kind 0 (the main context) takes a list at once; kind 1 (pooled) waits for its first reset.
  void Init(uint32_t kind);
  // Takes a new list from the global pool and clears the cache; the previous list stays
  // in the pool and is recycled by the flips.
  void Reset();
  List* DetachList();
  List* list() const { return list_; }
  // Appends each context's list (detached from it) as one record, in array order; the
  // whole cache is cleared afterwards, since the appended lists change the device state.
  void ExecuteContexts(CommandContext* const* contexts, uint32_t count);

  void SetVertexBuffer(uint32_t slot, const VertexBuffer& buffer, uint32_t stride, uint32_t offset);
  void SetVertexBufferOf(uint32_t slot, const VertexBuffer& buffer, uint32_t offset);
  void SetIndexBuffer(const IndexBuffer& buffer);
  void SetInputLayout(const InputLayoutRecord* layout);
  // 0 triangle list, 1 line list, 2 point list, 3 undefined.
  void SetPrimitiveTopology(uint32_t kind);
  void SetGraphicsShader(const GraphicsShader& shader);
  void SetComputeShader(const ComputeShader& shader);
  void SetVSConstantBuffers(uint32_t slot, const ConstantBuffer& b) {
    SetConstantBuffer(ShaderStage::kVertex, slot, b);
  }
  void SetPSConstantBuffers(uint32_t slot, const ConstantBuffer& b) { SetConstantBuffer(ShaderStage::kPixel, slot, b); }
  void SetCSConstantBuffers(uint32_t slot, const ConstantBuffer& b) {
    SetConstantBuffer(ShaderStage::kCompute, slot, b);
  }
  void SetVSShaderResources(uint32_t slot, const GPUResource& r) { SetShaderResource(ShaderStage::kVertex, slot, r); }
  void SetPSShaderResources(uint32_t slot, const GPUResource& r) { SetShaderResource(ShaderStage::kPixel, slot, r); }
  void SetCSShaderResources(uint32_t slot, const GPUResource& r) { SetShaderResource(ShaderStage::kCompute, slot, r); }
  void SetVSSamplers(uint32_t slot, const SamplerHandle* s) { SetSampler(ShaderStage::kVertex, slot, s); }
  void SetPSSamplers(uint32_t slot, const SamplerHandle* s) { SetSampler(ShaderStage::kPixel, slot, s); }
  void SetCSSamplers(uint32_t slot, const SamplerHandle* s) { SetSampler(ShaderStage::kCompute, slot, s); }
  void SetCSUnorderedAccessViews(uint32_t slot, const GPUResource& resource, uint32_t initial_count);
  void SetBlendState(const BlendStateSlot* state);
  void SetDepthStencilState(const DepthStencilStateSlot* state, uint32_t stencil_ref);
  void SetRasterizerState(const RasterizerStateSlot* state);
  // At most 8 targets; a null array or count 0 binds no colour target.
  void SetRenderTargets(ColorBuffer* const* targets, uint32_t count, const DepthStencilBuffer* depth);
  void SetViewport(const RectU32& rect, float min_depth, float max_depth);
  void SetScissorRect(const RectU32& rect);
  void UnbindVSResources(uint32_t first, uint32_t count) { UnbindResources(ShaderStage::kVertex, first, count); }
  void UnbindPSResources(uint32_t first, uint32_t count) { UnbindResources(ShaderStage::kPixel, first, count); }
  void UnbindCSResources(uint32_t first, uint32_t count) { UnbindResources(ShaderStage::kCompute, first, count); }
  void UnbindCSUnorderedAccess(uint32_t first, uint32_t count);

  void ClearRenderTarget(const ColorBuffer& target, const float colour[4]);
  void ClearDepthStencil(const DepthStencilBuffer& target, float depth, uint8_t clear_stencil, uint8_t stencil);
  void CopyResource(const ResourceBase& dest, const ResourceBase& source);
  void CopyStructureCount(const ResourceBase& dest, uint32_t byte_offset, const GPUResource& source);
  // One copy per mip and face, mip by mip, faces 0-5 within each mip.
  void CopyCubeFaces(const PixelBuffer& dest, const PixelBuffer& source, uint32_t dest_cube, uint32_t source_cube);
  void DrawIndexed(uint32_t first_index, uint32_t index_count);
  void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index);
  void DrawIndexedInstancedIndirect(const ResourceBase& args, uint32_t byte_offset);
  void Dispatch(uint32_t x, uint32_t y, uint32_t z);
  void DispatchIndirect(const ResourceBase& args, uint32_t byte_offset);
  void BeginQuery(const QuerySlot* query);
  void EndQuery(const QuerySlot* query);
  void Flush();

  // Copies the data into upload memory now; replay updates subresource 0. At most the
  // resource's size is copied; a buffer given fewer bytes is updated over those bytes
  // only (a constant buffer whole, the rest zero), a texture over its whole first
  // subresource with rows at the format's pitch.
  void UpdateSubresource(const ResourceBase& resource, const void* data, uint32_t size);
  // Reserves the buffer's whole size, copies at most that many bytes (the rest zero) and
  // replays an update of the whole buffer.
  void UpdateBufferWhole(const ResourceBase& buffer, const void* data, uint32_t size);
  // Without read back: upload memory of the buffer's size (a texture: the subresource's)
  // that the caller fills before submission; replay maps with write-discard and copies
  // it in. With read back: flushes and waits for the main context, maps for reading on
  // the immediate context and marks the buffer mapped. `row_pitch` may be null.
  void* MapBuffer(GPUResource& buffer, bool read_back, uint32_t subresource, uint32_t* row_pitch);
  // Unmaps a buffer mapped for read back; does nothing otherwise.
  void UnmapBuffer(GPUResource& buffer, uint32_t subresource);

 private:
  struct Cache {
    host::gpu::Buffer* vertex[kVertexSlots];
    uint32_t vertex_offset[kVertexSlots];
    host::gpu::Buffer* index;
    host::gpu::Buffer* constants[3][kConstantSlots];
    host::gpu::ShaderResourceView* resources[3][kResourceSlots];
    host::gpu::SamplerState* samplers[3][kSamplerSlots];
    host::gpu::UnorderedAccessView* unordered[kUnorderedSlots];
    const void* shader[3];
    host::gpu::InputLayout* layout;
    uint32_t topology;
    host::gpu::BlendState* blend;
    host::gpu::DepthStencilState* depth_stencil;
    uint32_t stencil_ref;
    host::gpu::RasterizerState* rasterizer;
  };

  template <class P>
  P& Append(void (*execute)(CommandRecord*));
  void ClearCache();
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, const ConstantBuffer& buffer);
  void SetShaderResource(ShaderStage stage, uint32_t slot, const GPUResource& resource);
  void SetSampler(ShaderStage stage, uint32_t slot, const SamplerHandle* sampler);
  void UnbindResources(ShaderStage stage, uint32_t first, uint32_t count);
  void* Upload(uint32_t size);

  List* list_ = nullptr;
  Cache cache_;
};

// Forms over a context slot (the address of the slot that holds a context).
void* MapBuffer(GPUResource& buffer, CommandContext** context);
void UnmapBuffer(GPUResource& buffer, CommandContext** context);
void UpdateResource(const ResourceBase& resource, CommandContext** context, const void* data, uint32_t size);
void UpdateBuffer(const ResourceBase& buffer, CommandContext** context, const void* data, uint32_t size);

}  // namespace qor::gfx
