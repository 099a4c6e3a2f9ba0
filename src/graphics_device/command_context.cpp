#include "graphics_device/command_context.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "graphics_device/device_binding.h"
#include "host/gpu/format_info.h"

namespace qor::gfx {
namespace gpu = host::gpu;
namespace {

const void* const kNoShader = reinterpret_cast<const void*>(~static_cast<uintptr_t>(0));

// Slots and counts past the cache's limits: a programming error, clamped in release builds.
uint32_t ClampSlot(uint32_t slot, uint32_t limit) {
  assert(slot < limit && "slot past the last");
  return slot < limit ? slot : limit - 1;
}

template <class P>
struct Rec : CommandRecord {
  P p;
};
template <class P>
P& Pay(CommandRecord* r) {
  return static_cast<Rec<P>*>(r)->p;
}

gpu::Context* Imm() { return ImmediateContext(); }
gpu::Buffer* AsBuffer(gpu::Resource* r) { return r && r->is_buffer() ? static_cast<gpu::Buffer*>(r) : nullptr; }

gpu::Stage ToStage(ShaderStage s) { return static_cast<gpu::Stage>(static_cast<uint32_t>(s)); }

struct VertexBufferArgs {
  uint32_t slot;
  gpu::Buffer* buffer;
  uint32_t stride, offset;
};
void ExecVertexBuffer(CommandRecord* r) {
  auto& a = Pay<VertexBufferArgs>(r);
  Imm()->IASetVertexBuffers(a.slot, 1, &a.buffer, &a.stride, &a.offset);
}
struct IndexBufferArgs {
  gpu::Buffer* buffer;
  gpu::Format format;
};
void ExecIndexBuffer(CommandRecord* r) {
  auto& a = Pay<IndexBufferArgs>(r);
  Imm()->IASetIndexBuffer(a.buffer, a.format, 0);
}
void ExecLayout(CommandRecord* r) { Imm()->IASetInputLayout(Pay<gpu::InputLayout*>(r)); }
void ExecTopology(CommandRecord* r) { Imm()->IASetPrimitiveTopology(Pay<uint32_t>(r)); }
void ExecVS(CommandRecord* r) { Imm()->VSSetShader(Pay<gpu::VertexShader*>(r)); }
void ExecPS(CommandRecord* r) { Imm()->PSSetShader(Pay<gpu::PixelShader*>(r)); }
void ExecCS(CommandRecord* r) { Imm()->CSSetShader(Pay<gpu::ComputeShader*>(r)); }
template <class T>
struct SlotArgs {
  gpu::Stage stage;
  uint32_t slot;
  T* object;
};
void ExecConstants(CommandRecord* r) {
  auto& a = Pay<SlotArgs<gpu::Buffer>>(r);
  Imm()->SetConstantBuffers(a.stage, a.slot, 1, &a.object);
}
void ExecResources(CommandRecord* r) {
  auto& a = Pay<SlotArgs<gpu::ShaderResourceView>>(r);
  Imm()->SetShaderResources(a.stage, a.slot, 1, &a.object);
}
void ExecSamplers(CommandRecord* r) {
  auto& a = Pay<SlotArgs<gpu::SamplerState>>(r);
  Imm()->SetSamplers(a.stage, a.slot, 1, &a.object);
}
struct UavArgs {
  uint32_t slot;
  gpu::UnorderedAccessView* view;
  uint32_t initial_count;
};
void ExecUav(CommandRecord* r) {
  auto& a = Pay<UavArgs>(r);
  Imm()->CSSetUnorderedAccessViews(a.slot, 1, &a.view, &a.initial_count);
}
void ExecBlend(CommandRecord* r) { Imm()->OMSetBlendState(Pay<gpu::BlendState*>(r), nullptr, 0xFFFFFFFFu); }
struct DepthArgs {
  gpu::DepthStencilState* state;
  uint32_t ref;
};
void ExecDepth(CommandRecord* r) {
  auto& a = Pay<DepthArgs>(r);
  Imm()->OMSetDepthStencilState(a.state, a.ref);
}
void ExecRaster(CommandRecord* r) { Imm()->RSSetState(Pay<gpu::RasterizerState*>(r)); }
struct TargetArgs {
  uint32_t count;
  gpu::RenderTargetView* views[8];
  gpu::DepthStencilView* depth;
};
void ExecTargets(CommandRecord* r) {
  auto& a = Pay<TargetArgs>(r);
  Imm()->OMSetRenderTargets(a.count, a.views, a.depth);
}
void ExecViewport(CommandRecord* r) { Imm()->RSSetViewports(1, &Pay<gpu::Viewport>(r)); }
void ExecScissor(CommandRecord* r) { Imm()->RSSetScissorRects(1, &Pay<gpu::Rect>(r)); }
struct UnbindArgs {
  gpu::Stage stage;
  uint32_t first, count;
};
gpu::ShaderResourceView* const kNullViews[8] = {};
gpu::UnorderedAccessView* const kNullUavs[8] = {};
void ExecUnbind(CommandRecord* r) {
  auto& a = Pay<UnbindArgs>(r);
  Imm()->SetShaderResources(a.stage, a.first, a.count, kNullViews);
}
void ExecUnbindUav(CommandRecord* r) {
  auto& a = Pay<UnbindArgs>(r);
  Imm()->CSSetUnorderedAccessViews(a.first, a.count, kNullUavs, nullptr);
}
struct ClearArgs {
  gpu::RenderTargetView* view;
  float colour[4];
};
void ExecClear(CommandRecord* r) {
  auto& a = Pay<ClearArgs>(r);
  Imm()->ClearRenderTargetView(a.view, a.colour);
}
struct ClearDepthArgs {
  gpu::DepthStencilView* view;
  uint32_t flags;
  float depth;
  uint8_t stencil;
};
void ExecClearDepth(CommandRecord* r) {
  auto& a = Pay<ClearDepthArgs>(r);
  Imm()->ClearDepthStencilView(a.view, a.flags, a.depth, a.stencil);
}
struct CopyArgs {
  gpu::Resource* dest;
  gpu::Resource* source;
};
void ExecCopy(CommandRecord* r) {
  auto& a = Pay<CopyArgs>(r);
  Imm()->CopyResource(a.dest, a.source);
}
struct CountArgs {
  gpu::Buffer* dest;
  uint32_t offset;
  gpu::UnorderedAccessView* source;
};
void ExecCount(CommandRecord* r) {
  auto& a = Pay<CountArgs>(r);
  Imm()->CopyStructureCount(a.dest, a.offset, a.source);
}
struct RegionArgs {
  gpu::Resource* dest;
  uint32_t dest_sub;
  gpu::Resource* source;
  uint32_t source_sub;
};
void ExecRegion(CommandRecord* r) {
  auto& a = Pay<RegionArgs>(r);
  Imm()->CopySubresourceRegion(a.dest, a.dest_sub, 0, 0, 0, a.source, a.source_sub, nullptr);
}
struct DrawArgs {
  uint32_t count, instances, first;
};
void ExecDraw(CommandRecord* r) {
  auto& a = Pay<DrawArgs>(r);
  Imm()->DrawIndexed(a.count, a.first, 0);
}
void ExecDrawInstanced(CommandRecord* r) {
  auto& a = Pay<DrawArgs>(r);
  Imm()->DrawIndexedInstanced(a.count, a.instances, a.first, 0, 0);
}
struct IndirectArgs {
  gpu::Buffer* args;
  uint32_t offset;
};
void ExecDrawIndirect(CommandRecord* r) {
  auto& a = Pay<IndirectArgs>(r);
  Imm()->DrawIndexedInstancedIndirect(a.args, a.offset);
}
void ExecDispatch(CommandRecord* r) {
  auto& a = Pay<DrawArgs>(r);
  Imm()->Dispatch(a.count, a.instances, a.first);
}
void ExecDispatchIndirect(CommandRecord* r) {
  auto& a = Pay<IndirectArgs>(r);
  Imm()->DispatchIndirect(a.args, a.offset);
}
void ExecBegin(CommandRecord* r) { Imm()->Begin(Pay<gpu::Query*>(r)); }
void ExecEnd(CommandRecord* r) { Imm()->End(Pay<gpu::Query*>(r)); }
void ExecFlush(CommandRecord*) { Imm()->Flush(); }
struct UpdateArgs {
  gpu::Resource* dest;
  const void* data;
  gpu::Box box;
  bool has_box;
  uint32_t row_pitch, depth_pitch;
};
void ExecUpdate(CommandRecord* r) {
  auto& a = Pay<UpdateArgs>(r);
  Imm()->UpdateSubresource(a.dest, 0, a.has_box ? &a.box : nullptr, a.data, a.row_pitch, a.depth_pitch);
}
struct MapArgs {
  gpu::Resource* dest;
  uint32_t sub;
  const uint8_t* data;
  uint32_t bytes, row_bytes, rows;
};
void ExecMapWrite(CommandRecord* r) {
  auto& a = Pay<MapArgs>(r);
  gpu::MappedSubresource m;
  if (Imm()->Map(a.dest, a.sub, gpu::kMapWriteDiscard, 0, &m) != gpu::kOk) return;
  if (a.dest->is_buffer()) {
    std::memcpy(m.data, a.data, a.bytes);
  } else {  // rows at the mapped pitch, which may exceed the tight one
    for (uint32_t row = 0; row < a.rows; ++row) {
      std::memcpy(static_cast<uint8_t*>(m.data) + static_cast<size_t>(row) * m.row_pitch,
                  a.data + static_cast<size_t>(row) * a.row_bytes, a.row_bytes);
    }
  }
  Imm()->Unmap(a.dest, a.sub);
}
// A nested list was recorded from a cleared cache and its owner clears its cache after
// appending it, so the device state is cleared on both sides of the replay: a cached
// null never hides an object the device still holds.
void ExecList(CommandRecord* r) {
  Imm()->ClearState();
  ReplayCommandList(Pay<ContextPool::PoolItem*>(r));
  Imm()->ClearState();
}

// Byte size of a buffer, or the tightly packed footprint of a texture's subresource
// (the layout of the caller's data, whatever pitch the device stores).
gpu::Footprint FootprintOf(const gpu::Resource& r, uint32_t sub) {
  if (r.is_buffer()) {
    uint32_t n = static_cast<const gpu::Buffer&>(r).desc().byte_width;
    return {n, 1, n, n};
  }
  const gpu::Subresource& s = r.subresource(std::min(sub, r.subresource_count() - 1));
  return gpu::ComputeFootprint(r.format(), s.width, s.height, s.depth);
}

}  // namespace

template <class P>
P& CommandContext::Append(void (*execute)(CommandRecord*)) {
  assert(list_ && "recording into a context without a list");
  if (!list_) list_ = GlobalContextPool().AcquireList();
  auto* r = static_cast<Rec<P>*>(list_->Append(sizeof(Rec<P>)));
  r->execute = execute;
  return r->p;
}

void CommandContext::ClearCache() {
  std::memset(&cache_, 0, sizeof cache_);
  for (const void*& s : cache_.shader) s = kNoShader;
  cache_.stencil_ref = 0xFFFFFFFFu;
}

void CommandContext::Init(uint32_t kind) {
  if (kind == 0) Reset();
}

void CommandContext::Reset() {
  list_ = GlobalContextPool().AcquireList();
  ClearCache();
}

CommandContext::List* CommandContext::DetachList() {
  List* l = list_;
  list_ = nullptr;
  return l;
}

void CommandContext::ExecuteContexts(CommandContext* const* contexts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    List* l = contexts[i]->DetachList();
    if (l) Append<List*>(&ExecList) = l;
  }
  ClearCache();
}

void CommandContext::SetVertexBuffer(uint32_t slot, const VertexBuffer& vb, uint32_t stride, uint32_t offset) {
  slot = ClampSlot(slot, kVertexSlots);
  gpu::Buffer* b = AsBuffer(vb.resource);
  if (cache_.vertex[slot] == b && cache_.vertex_offset[slot] == offset) return;
  cache_.vertex[slot] = b;
  cache_.vertex_offset[slot] = offset;
  Append<VertexBufferArgs>(&ExecVertexBuffer) = {slot, b, stride, offset};
}

void CommandContext::SetVertexBufferOf(uint32_t slot, const VertexBuffer& vb, uint32_t offset) {
  SetVertexBuffer(slot, vb, vb.stride, offset);
}

void CommandContext::SetIndexBuffer(const IndexBuffer& ib) {
  gpu::Buffer* b = AsBuffer(ib.resource);
  if (cache_.index == b) return;
  cache_.index = b;
  Append<IndexBufferArgs>(&ExecIndexBuffer) = {b, ib.index_kind == 0 ? gpu::Format::kR16Uint : gpu::Format::kR32Uint};
}

void CommandContext::SetInputLayout(const InputLayoutRecord* layout) {
  gpu::InputLayout* l = layout ? layout->layout : nullptr;
  if (cache_.layout == l) return;
  cache_.layout = l;
  Append<gpu::InputLayout*>(&ExecLayout) = l;
}

void CommandContext::SetPrimitiveTopology(uint32_t kind) {
  static constexpr uint32_t kTopology[4] = {gpu::kTopologyTriangleList, gpu::kTopologyLineList, gpu::kTopologyPointList,
                                            gpu::kTopologyUndefined};
  uint32_t t = kind < 4 ? kTopology[kind] : gpu::kTopologyUndefined;
  if (cache_.topology == t) return;
  cache_.topology = t;
  Append<uint32_t>(&ExecTopology) = t;
}

void CommandContext::SetGraphicsShader(const GraphicsShader& shader) {
  gpu::VertexShader* vs = shader.vertex ? shader.vertex->shader : nullptr;
  gpu::PixelShader* ps = shader.pixel ? shader.pixel->shader : nullptr;
  if (cache_.shader[0] != vs) {
    cache_.shader[0] = vs;
    Append<gpu::VertexShader*>(&ExecVS) = vs;
  }
  if (cache_.shader[1] != ps) {
    cache_.shader[1] = ps;
    Append<gpu::PixelShader*>(&ExecPS) = ps;
  }
}

void CommandContext::SetComputeShader(const ComputeShader& shader) {
  if (cache_.shader[2] == shader.shader) return;
  cache_.shader[2] = shader.shader;
  Append<gpu::ComputeShader*>(&ExecCS) = shader.shader;
}

void CommandContext::SetConstantBuffer(ShaderStage stage, uint32_t slot, const ConstantBuffer& buffer) {
  slot = ClampSlot(slot, kConstantSlots);
  gpu::Buffer*& cached = cache_.constants[static_cast<uint32_t>(stage)][slot];
  if (cached == buffer.buffer) return;
  cached = buffer.buffer;
  Append<SlotArgs<gpu::Buffer>>(&ExecConstants) = {ToStage(stage), slot, buffer.buffer};
}

void CommandContext::SetShaderResource(ShaderStage stage, uint32_t slot, const GPUResource& resource) {
  slot = ClampSlot(slot, kResourceSlots);
  gpu::ShaderResourceView*& cached = cache_.resources[static_cast<uint32_t>(stage)][slot];
  if (cached == resource.shader_view) return;
  cached = resource.shader_view;
  Append<SlotArgs<gpu::ShaderResourceView>>(&ExecResources) = {ToStage(stage), slot, resource.shader_view};
}

void CommandContext::SetSampler(ShaderStage stage, uint32_t slot, const SamplerHandle* sampler) {
  slot = ClampSlot(slot, kSamplerSlots);
  gpu::SamplerState* s = sampler ? sampler->get() : nullptr;
  gpu::SamplerState*& cached = cache_.samplers[static_cast<uint32_t>(stage)][slot];
  if (cached == s) return;
  cached = s;
  Append<SlotArgs<gpu::SamplerState>>(&ExecSamplers) = {ToStage(stage), slot, s};
}

void CommandContext::SetCSUnorderedAccessViews(uint32_t slot, const GPUResource& resource, uint32_t initial_count) {
  slot = ClampSlot(slot, kUnorderedSlots);
  if (cache_.unordered[slot] == resource.unordered_view) return;
  cache_.unordered[slot] = resource.unordered_view;
  Append<UavArgs>(&ExecUav) = {slot, resource.unordered_view, initial_count};
}

void CommandContext::SetBlendState(const BlendStateSlot* state) {
  gpu::BlendState* s = state ? state->get() : nullptr;
  if (cache_.blend == s) return;
  cache_.blend = s;
  Append<gpu::BlendState*>(&ExecBlend) = s;
}

void CommandContext::SetDepthStencilState(const DepthStencilStateSlot* state, uint32_t ref) {
  gpu::DepthStencilState* s = state ? state->get() : nullptr;
  if (cache_.depth_stencil == s && cache_.stencil_ref == ref) return;
  cache_.depth_stencil = s;
  cache_.stencil_ref = ref;
  Append<DepthArgs>(&ExecDepth) = {s, ref};
}

void CommandContext::SetRasterizerState(const RasterizerStateSlot* state) {
  gpu::RasterizerState* s = state ? state->get() : nullptr;
  if (cache_.rasterizer == s) return;
  cache_.rasterizer = s;
  Append<gpu::RasterizerState*>(&ExecRaster) = s;
}

void CommandContext::SetRenderTargets(ColorBuffer* const* targets, uint32_t count, const DepthStencilBuffer* depth) {
  assert(count <= kMaxTargets && "more than eight render targets");
  if (!targets) count = 0;
  count = std::min(count, kMaxTargets);
  TargetArgs& a = Append<TargetArgs>(&ExecTargets);
  a.count = count;
  for (uint32_t i = 0; i < kMaxTargets; ++i) {
    a.views[i] = i < count && targets[i] ? targets[i]->render_target_view : nullptr;
  }
  a.depth = depth ? depth->depth_view : nullptr;
}

void CommandContext::SetViewport(const RectU32& rect, float min_depth, float max_depth) {
  Append<gpu::Viewport>(&ExecViewport) = {static_cast<float>(static_cast<int32_t>(rect.x)),
                                          static_cast<float>(static_cast<int32_t>(rect.y)),
                                          static_cast<float>(static_cast<int32_t>(rect.width)),
                                          static_cast<float>(static_cast<int32_t>(rect.height)),
                                          min_depth,
                                          max_depth};
}

void CommandContext::SetScissorRect(const RectU32& rect) {
  Append<gpu::Rect>(&ExecScissor) = {static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                                     static_cast<int32_t>(rect.x + rect.width),
                                     static_cast<int32_t>(rect.y + rect.height)};
}

void CommandContext::UnbindResources(ShaderStage stage, uint32_t first, uint32_t count) {
  assert(count <= kMaxUnbind && "an unbind covers at most 8 slots");
  first = ClampSlot(first, kResourceSlots);
  count = std::min({count, kMaxUnbind, kResourceSlots - first});
  std::fill_n(&cache_.resources[static_cast<uint32_t>(stage)][first], count, nullptr);
  Append<UnbindArgs>(&ExecUnbind) = {ToStage(stage), first, count};
}

void CommandContext::UnbindCSUnorderedAccess(uint32_t first, uint32_t count) {
  assert(count <= kMaxUnbind && "an unbind covers at most 8 slots");
  first = ClampSlot(first, kUnorderedSlots);
  count = std::min({count, kMaxUnbind, kUnorderedSlots - first});
  std::fill_n(&cache_.unordered[first], count, nullptr);
  Append<UnbindArgs>(&ExecUnbindUav) = {gpu::Stage::kCompute, first, count};
}

void CommandContext::ClearRenderTarget(const ColorBuffer& target, const float colour[4]) {
  ClearArgs& a = Append<ClearArgs>(&ExecClear);
  a.view = target.render_target_view;
  std::copy_n(colour, 4, a.colour);
}

void CommandContext::ClearDepthStencil(const DepthStencilBuffer& target, float depth, uint8_t clear_stencil,
                                       uint8_t stencil) {
  Append<ClearDepthArgs>(&ExecClearDepth) = {
      target.depth_view, clear_stencil ? gpu::kClearDepth | gpu::kClearStencil : gpu::kClearDepth, depth, stencil};
}

void CommandContext::CopyResource(const ResourceBase& dest, const ResourceBase& source) {
  Append<CopyArgs>(&ExecCopy) = {dest.resource, source.resource};
}

void CommandContext::CopyStructureCount(const ResourceBase& dest, uint32_t offset, const GPUResource& source) {
  Append<CountArgs>(&ExecCount) = {AsBuffer(dest.resource), offset, source.unordered_view};
}

void CommandContext::CopyCubeFaces(const PixelBuffer& dest, const PixelBuffer& source, uint32_t dest_cube,
                                   uint32_t source_cube) {
  const uint32_t m = dest.mip_count;
  for (uint32_t i = 0; i < m; ++i) {
    for (uint32_t f = 0; f < 6; ++f) {
      Append<RegionArgs>(&ExecRegion) = {dest.resource, i + (dest_cube * 6 + f) * m, source.resource,
                                         i + (source_cube * 6 + f) * m};
    }
  }
}

void CommandContext::DrawIndexed(uint32_t first_index, uint32_t index_count) {
  Append<DrawArgs>(&ExecDraw) = {index_count, 1, first_index};
}

void CommandContext::DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index) {
  Append<DrawArgs>(&ExecDrawInstanced) = {index_count, instance_count, first_index};
}

void CommandContext::DrawIndexedInstancedIndirect(const ResourceBase& args, uint32_t offset) {
  Append<IndirectArgs>(&ExecDrawIndirect) = {AsBuffer(args.resource), offset};
}

void CommandContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) { Append<DrawArgs>(&ExecDispatch) = {x, y, z}; }

void CommandContext::DispatchIndirect(const ResourceBase& args, uint32_t offset) {
  Append<IndirectArgs>(&ExecDispatchIndirect) = {AsBuffer(args.resource), offset};
}

void CommandContext::BeginQuery(const QuerySlot* q) { Append<gpu::Query*>(&ExecBegin) = q ? q->get() : nullptr; }
void CommandContext::EndQuery(const QuerySlot* q) { Append<gpu::Query*>(&ExecEnd) = q ? q->get() : nullptr; }
void CommandContext::Flush() { Append<uint32_t>(&ExecFlush) = 0; }

void* CommandContext::Upload(uint32_t size) {
  assert(list_ && "recording into a context without a list");
  if (!list_) list_ = GlobalContextPool().AcquireList();
  return GlobalContextPool().AllocateUpload(size, 16, list_);
}

void CommandContext::UpdateSubresource(const ResourceBase& resource, const void* data, uint32_t size) {
  gpu::Resource* r = resource.resource;
  if (!r || !data) return;
  const gpu::Footprint fp = FootprintOf(*r, 0);
  const auto whole = static_cast<uint32_t>(fp.bytes);
  const uint32_t n = std::min(size, whole);
  const bool constant = (r->bind_flags() & gpu::kBindConstantBuffer) != 0;
  const bool partial = r->is_buffer() && !constant && n < whole;
  const uint32_t reserve = partial ? n : whole;
  if (reserve == 0) return;
  auto* upload = static_cast<uint8_t*>(Upload(reserve));
  std::memcpy(upload, data, n);
  std::memset(upload + n, 0, reserve - n);
  UpdateArgs& a = Append<UpdateArgs>(&ExecUpdate);
  a.dest = r;
  a.data = upload;
  a.box = {0, 0, 0, n, 1, 1};
  a.has_box = partial;
  a.row_pitch = r->is_buffer() ? 0 : fp.row_pitch;
  a.depth_pitch = r->is_buffer() ? 0 : fp.depth_pitch;
}

void CommandContext::UpdateBufferWhole(const ResourceBase& buffer, const void* data, uint32_t size) {
  gpu::Resource* r = buffer.resource;
  if (!r || !data || !r->is_buffer()) return;
  const uint32_t whole = static_cast<gpu::Buffer*>(r)->desc().byte_width;
  const uint32_t n = std::min(size, whole);
  auto* upload = static_cast<uint8_t*>(Upload(whole));
  std::memcpy(upload, data, n);
  std::memset(upload + n, 0, whole - n);
  UpdateArgs& a = Append<UpdateArgs>(&ExecUpdate);
  a = {r, upload, {}, false, 0, 0};
}

void* CommandContext::MapBuffer(GPUResource& buffer, bool read_back, uint32_t sub, uint32_t* row_pitch) {
  gpu::Resource* r = buffer.resource;
  if (!r) return nullptr;
  if (read_back) {
    FlushAndWait();
    gpu::MappedSubresource m;
    if (!ImmediateContext() || ImmediateContext()->Map(r, sub, gpu::kMapRead, 0, &m) != gpu::kOk) return nullptr;
    if (row_pitch) *row_pitch = m.row_pitch;
    buffer.mapped = 1;
    return m.data;
  }
  const gpu::Footprint fp = FootprintOf(*r, sub);
  const auto bytes = static_cast<uint32_t>(fp.bytes);
  auto* upload = static_cast<uint8_t*>(Upload(bytes));
  if (row_pitch) *row_pitch = fp.row_pitch;
  const auto rows = static_cast<uint32_t>(fp.bytes / fp.row_pitch);  // every row of every depth slice
  Append<MapArgs>(&ExecMapWrite) = {r, sub, upload, bytes, fp.row_pitch, rows};
  return upload;
}

void CommandContext::UnmapBuffer(GPUResource& buffer, uint32_t sub) {
  if (!buffer.mapped) return;
  if (ImmediateContext() && buffer.resource) ImmediateContext()->Unmap(buffer.resource, sub);
  buffer.mapped = 0;
}

void* MapBuffer(GPUResource& buffer, CommandContext** context) {
  return (*context)->MapBuffer(buffer, false, 0, nullptr);
}
void UnmapBuffer(GPUResource& buffer, CommandContext** context) { (*context)->UnmapBuffer(buffer, 0); }
void UpdateResource(const ResourceBase& resource, CommandContext** context, const void* data, uint32_t size) {
  (*context)->UpdateSubresource(resource, data, size);
}
void UpdateBuffer(const ResourceBase& buffer, CommandContext** context, const void* data, uint32_t size) {
  (*context)->UpdateBufferWhole(buffer, data, size);
}

}  // namespace qor::gfx
