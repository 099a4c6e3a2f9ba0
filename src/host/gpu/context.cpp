#include "host/gpu/context.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/gpu/device_state.h"
#include "host/gpu/draw_log.h"
#include "host/gpu/diagnostics.h"
#include "host/gpu/fill.h"
#include "host/gpu/format_info.h"
#include "host/gpu/testing_state.h"
#include "host/os/clock.h"

namespace host::gpu {
namespace {

template <class T>
void Assign(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

uint64_t Id(const Object* o) { return o ? o->serial() : 0; }

// A slot range inside `limit` slots; a diagnostic of `rule` otherwise.
bool SlotsFit(uint32_t first, uint32_t count, uint32_t limit, Rule rule, const char* what) {
  if (first < limit && count <= limit - first) return true;
  Diagnose(rule, std::string(what) + " slots past the last");
  return false;
}

// The buffer when it has the binding, else null with a diagnostic.
Buffer* WithBinding(Buffer* b, uint32_t flag, const char* what) {
  if (!b || (b->bind_flags() & flag)) return b;
  Diagnose(Rule::kBindFlags, std::string("buffer bound as ") + what + " without that binding");
  return nullptr;
}

// The texel bytes of every sample of a whole subresource, packed rows in one run.
template <class F>
void ForEachRun(Subresource& s, uint32_t samples, F&& fill) {
  ForEachRowRun(s.bytes.data(), uint64_t{s.footprint.rows} * s.depth * samples, s.footprint.row_pitch, s.row_bytes,
                fill);
}

// Width in copy units (blocks or pixel pairs) and rows in block rows.
struct Units {
  uint32_t x0, x1, y0, y1;
};
bool ToUnits(const FormatInfo& fi, const Box& b, uint32_t width, uint32_t height, Units* u) {
  uint32_t div = fi.block ? 4 : 1;
  uint32_t xdiv = fi.block ? 4 : (fi.pair ? 2 : 1);
  auto edge_ok = [](uint32_t v, uint32_t d, uint32_t limit) { return v % d == 0 || v == limit; };
  if (!edge_ok(b.left, xdiv, width) || !edge_ok(b.right, xdiv, width) || !edge_ok(b.top, div, height) ||
      !edge_ok(b.bottom, div, height)) {
    return false;
  }
  u->x0 = b.left / xdiv;
  u->x1 = (b.right + xdiv - 1) / xdiv;
  u->y0 = b.top / div;
  u->y1 = (b.bottom + div - 1) / div;
  return true;
}

uint32_t UnitBytes(const FormatInfo& fi) { return fi.bits / 8; }

}  // namespace

class Context::Guard {
 public:
  explicit Guard(Context* c) : c_(c) {
    if (c_->inside_.fetch_add(1, std::memory_order_acq_rel) != 0) {
      Diagnose(Rule::kConcurrentContextUse, "two threads inside the immediate context");
    }
  }
  ~Guard() { c_->inside_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  Context* c_;
};

Context::Context(std::shared_ptr<DeviceState> state) : Object(ObjectKind::kContext), state_(std::move(state)) {}

Context::~Context() { ClearState(); }

bool Context::Removed() const { return state_->removed.load(std::memory_order_acquire) != kOk; }

void Context::Record(CapturedCall call, bool with_state) {
  if (!Testing().capture.load(std::memory_order_relaxed)) return;
  if (with_state) call.state = Snapshot();
  capture_.push_back(std::move(call));
}

void Context::Drop(CapturedCall& call, Rule rule, const char* why) {
  Diagnose(rule, why);
  call.dropped = true;
  Record(call, false);
}

bool Context::DropIfRemoved(CapturedCall& call) {
  if (!Removed()) return false;
  call.dropped = true;
  Record(call, false);
  return true;
}

std::vector<CapturedCall> Context::TakeCapture() {
  Guard g(this);
  std::vector<CapturedCall> out;
  out.swap(capture_);
  return out;
}

std::shared_ptr<BoundState> Context::Snapshot() const {
  auto s = std::make_shared<BoundState>();
  for (uint32_t i = 0; i < kVertexBufferSlots; ++i) {
    s->vertex_buffers[i] = {Id(vertex_[i].buffer), vertex_[i].stride, vertex_[i].offset};
  }
  s->index_buffer = Id(index_);
  s->index_format = index_format_;
  s->index_offset = index_offset_;
  s->input_layout = Id(layout_);
  s->topology = topology_;
  for (uint32_t st = 0; st < kStageCount; ++st) {
    s->shader[st] = Id(shader_[st]);
    s->shader_container[st] = shader_info_[st] ? shader_info_[st]->container_id : 0;
    if (Testing().capture_constants.load(std::memory_order_relaxed)) {
      for (uint32_t i = 0; i < kConstantBufferSlots; ++i) {
        if (const Buffer* b = cbs_[st][i]) s->constant_bytes[st][i].assign(b->data(), b->data() + b->desc().byte_width);
      }
    }
    for (uint32_t i = 0; i < kConstantBufferSlots; ++i) s->constant_buffers[st][i] = Id(cbs_[st][i]);
    for (uint32_t i = 0; i < kShaderResourceSlots; ++i) s->shader_resources[st][i] = Id(srvs_[st][i]);
    for (uint32_t i = 0; i < kSamplerSlots; ++i) s->samplers[st][i] = Id(samplers_[st][i]);
  }
  for (uint32_t i = 0; i < kComputeUavSlots; ++i) s->unordered_access[i] = Id(uavs_[i]);
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) s->render_targets[i] = Id(rtvs_[i]);
  s->depth_stencil = Id(dsv_);
  s->viewport_count = viewport_count_;
  s->viewport = viewport_;
  s->scissor_count = scissor_count_;
  s->scissor = scissor_;
  s->blend = Id(blend_);
  s->sample_mask = sample_mask_;
  s->depth_stencil_state = Id(depth_state_);
  s->stencil_ref = stencil_ref_;
  s->rasterizer = Id(raster_);
  return s;
}

void Context::IASetVertexBuffers(uint32_t first, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                 const uint32_t* offsets) {
  Guard g(this);
  if (!SlotsFit(first, count, kVertexBufferSlots, Rule::kDraw, "vertex-buffer")) return;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* b = WithBinding(buffers ? buffers[i] : nullptr, kBindVertexBuffer, "vertex buffer");
    Assign(vertex_[first + i].buffer, b);
    vertex_[first + i].stride = b && strides ? strides[i] : 0;
    vertex_[first + i].offset = b && offsets ? offsets[i] : 0;
  }
}

void Context::IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  Guard g(this);
  buffer = WithBinding(buffer, kBindIndexBuffer, "index buffer");
  if (buffer && format != Format::kR16Uint && format != Format::kR32Uint) {
    Diagnose(Rule::kBadFormat, "index buffers are R16_UINT or R32_UINT");
    buffer = nullptr;
  }
  Assign(index_, buffer);
  index_format_ = buffer ? format : Format::kUnknown;
  index_offset_ = buffer ? offset : 0;
}

void Context::IASetInputLayout(InputLayout* layout) {
  Guard g(this);
  Assign(layout_, layout);
}

void Context::IASetPrimitiveTopology(uint32_t topology) {
  Guard g(this);
  topology_ = topology;
}

template <class S>
void Context::SetShader(Stage stage, S* shader) {
  Guard g(this);
  Assign(shader_[static_cast<uint32_t>(stage)], static_cast<Object*>(shader));
  shader_info_[static_cast<uint32_t>(stage)] = shader ? &shader->info() : nullptr;
}
template void Context::SetShader(Stage, VertexShader*);
template void Context::SetShader(Stage, PixelShader*);
template void Context::SetShader(Stage, ComputeShader*);

void Context::SetConstantBuffers(Stage stage, uint32_t first, uint32_t count, Buffer* const* buffers) {
  Guard g(this);
  if (!SlotsFit(first, count, kConstantBufferSlots, Rule::kDraw, "constant-buffer")) return;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* b = WithBinding(buffers ? buffers[i] : nullptr, kBindConstantBuffer, "constant buffer");
    Assign(cbs_[static_cast<uint32_t>(stage)][first + i], b);
  }
}

bool Context::BoundAsOutput(const View* view) const {
  for (const RenderTargetView* r : rtvs_) {
    if (r && r->Overlaps(*view)) return true;
  }
  if (dsv_ && dsv_->Overlaps(*view)) return true;
  for (const UnorderedAccessView* u : uavs_) {
    if (u && u->Overlaps(*view)) return true;
  }
  return false;
}

void Context::UnbindInputsOverlapping(const View* output) {
  for (auto& stage : srvs_) {
    for (ShaderResourceView*& s : stage) {
      if (s && s->Overlaps(*output)) {
        Diagnose(Rule::kHazard, "an output binding unbinds a shader view of the same subresource");
        Assign(s, static_cast<ShaderResourceView*>(nullptr));
      }
    }
  }
}

void Context::SetShaderResources(Stage stage, uint32_t first, uint32_t count, ShaderResourceView* const* views) {
  Guard g(this);
  if (!SlotsFit(first, count, kShaderResourceSlots, Rule::kDraw, "shader-resource")) return;
  for (uint32_t i = 0; i < count; ++i) {
    ShaderResourceView* v = views ? views[i] : nullptr;
    if (v && BoundAsOutput(v)) {
      Diagnose(Rule::kHazard, "a shader view of a bound output is bound as null");
      v = nullptr;
    }
    Assign(srvs_[static_cast<uint32_t>(stage)][first + i], v);
  }
}

void Context::SetSamplers(Stage stage, uint32_t first, uint32_t count, SamplerState* const* samplers) {
  Guard g(this);
  if (!SlotsFit(first, count, kSamplerSlots, Rule::kDraw, "sampler")) return;
  for (uint32_t i = 0; i < count; ++i) {
    Assign(samplers_[static_cast<uint32_t>(stage)][first + i], samplers ? samplers[i] : nullptr);
  }
}

void Context::CSSetUnorderedAccessViews(uint32_t first, uint32_t count, UnorderedAccessView* const* views,
                                        const uint32_t* initial_counts) {
  Guard g(this);
  if (!SlotsFit(first, count, kComputeUavSlots, Rule::kDispatch, "unordered-access")) return;
  for (uint32_t i = 0; i < count; ++i) {
    UnorderedAccessView* v = views ? views[i] : nullptr;
    if (v) {
      UnbindInputsOverlapping(v);
      if (initial_counts && initial_counts[i] != 0xFFFFFFFFu && v->has_counter()) {
        v->set_counter(initial_counts[i]);
      }
    }
    Assign(uavs_[first + i], v);
  }
}

void Context::OMSetBlendState(BlendState* state, const float*, uint32_t sample_mask) {
  Guard g(this);
  Assign(blend_, state);
  sample_mask_ = sample_mask;
}

void Context::OMSetDepthStencilState(DepthStencilState* state, uint32_t stencil_ref) {
  Guard g(this);
  Assign(depth_state_, state);
  stencil_ref_ = stencil_ref;
}

void Context::RSSetState(RasterizerState* state) {
  Guard g(this);
  Assign(raster_, state);
}

void Context::OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) {
  Guard g(this);
  if (count > kRenderTargetSlots) {
    Diagnose(Rule::kDraw, "more than eight render targets");
    return;
  }
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
    RenderTargetView* v = i < count && targets ? targets[i] : nullptr;
    if (v) UnbindInputsOverlapping(v);
    Assign(rtvs_[i], v);
  }
  if (depth) UnbindInputsOverlapping(depth);
  Assign(dsv_, depth);
}

void Context::RSSetViewports(uint32_t count, const Viewport* viewports) {
  Guard g(this);
  viewport_count_ = std::min(count, 16u);
  viewport_ = count && viewports ? viewports[0] : Viewport{};
}

void Context::RSSetScissorRects(uint32_t count, const Rect* rects) {
  Guard g(this);
  scissor_count_ = std::min(count, 16u);
  scissor_ = count && rects ? rects[0] : Rect{};
}

void Context::ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) {
  Guard g(this);
  CapturedCall call{CallKind::kClearRenderTarget};
  call.target = Id(view);
  std::copy_n(rgba, 4, call.values);
  uint8_t element[16];
  if (!view || Removed() || !EncodeColor(view->desc().format, rgba, element)) {
    if (!view || !Removed()) Diagnose(Rule::kClear, "nothing to clear or no colour encoding");
    call.dropped = true;
    Record(call, false);
    return;
  }
  auto* tex = static_cast<Texture*>(view->resource());
  const ViewDesc& d = view->desc();
  const uint32_t bytes = GetFormatInfo(d.format).bits / 8;
  auto fill = [&](uint8_t* at, size_t n) { FillPattern(at, n, element, bytes); };
  if (tex->kind() == ObjectKind::kTexture3D) {
    Subresource& s = tex->subresource(d.first_mip);
    ForEachRowRun(s.bytes.data() + static_cast<size_t>(d.first_slice) * s.footprint.depth_pitch,
                  uint64_t{d.slice_count} * s.footprint.rows, s.footprint.row_pitch, s.row_bytes, fill);
  } else {
    for (uint32_t i = 0; i < view->array_slice_count(); ++i) {
      ForEachRun(tex->subresource(tex->SubresourceIndex(d.first_mip, view->first_array_slice() + i)),
                 tex->sample_count(), fill);
    }
  }
  Record(call, false);
}

void Context::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  Guard g(this);
  CapturedCall call{CallKind::kClearDepthStencil};
  call.target = Id(view);
  call.values[0] = depth;
  call.args[0] = flags;
  call.args[1] = stencil;
  if (!view || Removed() || !(flags & (kClearDepth | kClearStencil))) {
    if (!Removed()) Diagnose(Rule::kClear, "nothing to clear");
    call.dropped = true;
    Record(call, false);
    return;
  }
  auto* tex = static_cast<Texture*>(view->resource());
  const ViewDesc& d = view->desc();
  const uint32_t bytes = GetFormatInfo(d.format).bits / 8;
  // One element encoded once; a clear of every bit fills, one of some bits merges.
  uint8_t element[16] = {};
  uint8_t mask[16] = {};
  EncodeDepthStencil(d.format, flags, depth, stencil, element);
  DepthStencilClearMask(d.format, flags, mask);
  const bool whole = std::all_of(mask, mask + bytes, [](uint8_t m) { return m == 0xFF; });
  auto fill = [&](uint8_t* at, size_t n) {
    if (whole) {
      FillPattern(at, n, element, bytes);
    } else {
      FillMasked(at, n, element, mask, bytes);
    }
  };
  for (uint32_t i = 0; i < view->array_slice_count(); ++i) {
    ForEachRun(tex->subresource(tex->SubresourceIndex(d.first_mip, view->first_array_slice() + i)),
               tex->sample_count(), fill);
  }
  Record(call, false);
}

namespace {
bool SameShape(const Resource& a, const Resource& b) {
  if (a.kind() != b.kind() || a.subresource_count() != b.subresource_count()) return false;
  if (a.is_buffer()) return a.subresource(0).bytes.size() == b.subresource(0).bytes.size();
  const auto& ta = static_cast<const Texture&>(a).desc();
  const auto& tb = static_cast<const Texture&>(b).desc();
  return ta.width == tb.width && ta.height == tb.height && ta.depth == tb.depth && ta.mip_levels == tb.mip_levels &&
         ta.array_size == tb.array_size && ta.sample.count == tb.sample.count;
}
bool AnyMapped(const Resource& r) {
  for (uint32_t i = 0; i < r.subresource_count(); ++i) {
    if (r.subresource(i).map_type) return true;
  }
  return false;
}
}  // namespace

void Context::CopyResource(Resource* dest, Resource* source) {
  Guard g(this);
  CapturedCall call{CallKind::kCopyResource};
  call.target = Id(dest);
  call.source = Id(source);
  const char* problem = nullptr;
  if (!dest || !source) {
    problem = "copy without a resource";
  } else if (dest == source) {
    problem = "a resource cannot be copied onto itself";
  } else if (!SameShape(*dest, *source)) {
    problem = "copies need resources of the same kind and size";
  } else if (!dest->is_buffer() && !CopyCompatible(dest->format(), source->format())) {
    problem = "copies need formats of one family";
  } else if (dest->usage() == kUsageImmutable) {
    problem = "immutable resources cannot be copied into";
  } else if (AnyMapped(*dest) || AnyMapped(*source)) {
    problem = "mapped resources cannot be copied";
  }
  if (problem || Removed()) {
    if (problem) Diagnose(Rule::kCopyResource, problem);
    call.dropped = true;
  } else {
    for (uint32_t i = 0; i < dest->subresource_count(); ++i) {
      Subresource& d = dest->subresource(i);
      const Subresource& s = source->subresource(i);
      if (d.bytes.size() == s.bytes.size()) {
        std::memcpy(d.bytes.data(), s.bytes.data(), d.bytes.size());
        continue;
      }
      // Rows padded differently: copy row by row.
      const uint32_t rows = d.footprint.rows * d.depth * dest->sample_count();
      for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(d.bytes.data() + static_cast<size_t>(row) * d.footprint.row_pitch,
                    s.bytes.data() + static_cast<size_t>(row) * s.footprint.row_pitch, d.row_bytes);
      }
    }
  }
  Record(call, false);
}

void Context::CopySubresourceRegion(Resource* dest, uint32_t dest_sub, uint32_t x, uint32_t y, uint32_t z,
                                    Resource* source, uint32_t source_sub, const Box* box) {
  Guard g(this);
  CapturedCall call{CallKind::kCopySubresourceRegion};
  call.target = Id(dest);
  call.source = Id(source);
  call.args[0] = dest_sub;
  call.args[1] = source_sub;
  auto fail = [&](const char* why) { Drop(call, Rule::kCopyRegion, why); };
  if (!dest || !source) return fail("copy without a resource");
  if (dest->is_buffer() != source->is_buffer() || (!dest->is_buffer() && dest->kind() != source->kind())) {
    return fail("copies need resources of the same kind");
  }
  if (dest_sub >= dest->subresource_count() || source_sub >= source->subresource_count()) {
    return fail("subresource past the last");
  }
  if (dest->usage() == kUsageImmutable) return fail("immutable resources cannot be copied into");
  if (dest->subresource(dest_sub).map_type || source->subresource(source_sub).map_type) {
    return fail("mapped subresources cannot be copied");
  }
  if (DropIfRemoved(call)) return;
  Subresource& ds = dest->subresource(dest_sub);
  const Subresource& ss = source->subresource(source_sub);
  if (dest->is_buffer()) {
    Box b = box ? *box : Box{0, 0, 0, static_cast<uint32_t>(ss.bytes.size()), 1, 1};
    if (b.left >= b.right) {
      Record(call, false);
      return;
    }
    if (b.right > ss.bytes.size() || static_cast<uint64_t>(x) + (b.right - b.left) > ds.bytes.size()) {
      return fail("the copied bytes lie outside a buffer");
    }
    std::memmove(ds.bytes.data() + x, ss.bytes.data() + b.left, b.right - b.left);
    Record(call, false);
    return;
  }
  if (!CopyCompatible(dest->format(), source->format())) return fail("copies need formats of one family");
  if (dest->sample_count() != source->sample_count()) return fail("copies need equal sample counts");
  const FormatInfo& fi = GetFormatInfo(source->format());
  const bool whole_only =
      fi.depth || GetFormatInfo(dest->format()).depth || dest->sample_count() > 1 || IsDepthFormat(dest->format());
  if (whole_only) {
    if (box || x || y || z || ds.bytes.size() != ss.bytes.size()) {
      return fail("depth and multisample copies take whole subresources");
    }
    ds.bytes = ss.bytes;
    Record(call, false);
    return;
  }
  Box b = box ? *box : Box{0, 0, 0, ss.width, ss.height, ss.depth};
  if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) {
    Record(call, false);
    return;
  }
  if (b.right > ss.width || b.bottom > ss.height || b.back > ss.depth) return fail("the box lies outside the source");
  Units su, du;
  Box dbox{x, y, z, x + (b.right - b.left), y + (b.bottom - b.top), z + (b.back - b.front)};
  if (static_cast<uint64_t>(x) + (b.right - b.left) > ds.width + 3ull ||
      static_cast<uint64_t>(y) + (b.bottom - b.top) > ds.height + 3ull || dbox.back > ds.depth) {
    return fail("the copy lies outside the destination");
  }
  if (!ToUnits(fi, b, ss.width, ss.height, &su) || !ToUnits(fi, dbox, ds.width, ds.height, &du)) {
    return fail("compressed copies start and end on block edges");
  }
  const uint32_t unit = UnitBytes(fi);
  const uint32_t row_bytes = (su.x1 - su.x0) * unit;
  if (static_cast<uint64_t>(du.x0) * unit + row_bytes > ds.row_bytes || du.y0 + (su.y1 - su.y0) > ds.footprint.rows) {
    return fail("the copy lies outside the destination");
  }
  for (uint32_t dz = 0; dz < b.back - b.front; ++dz) {
    for (uint32_t row = 0; row < su.y1 - su.y0; ++row) {
      const uint8_t* from = ss.bytes.data() + static_cast<size_t>(b.front + dz) * ss.footprint.depth_pitch +
                            static_cast<size_t>(su.y0 + row) * ss.footprint.row_pitch + su.x0 * unit;
      uint8_t* to = ds.bytes.data() + static_cast<size_t>(z + dz) * ds.footprint.depth_pitch +
                    static_cast<size_t>(du.y0 + row) * ds.footprint.row_pitch + du.x0 * unit;
      std::memmove(to, from, row_bytes);
    }
  }
  Record(call, false);
}

void Context::CopyStructureCount(Buffer* dest, uint32_t offset, UnorderedAccessView* source) {
  Guard g(this);
  CapturedCall call{CallKind::kCopyStructureCount};
  call.target = Id(dest);
  call.source = Id(source);
  call.args[0] = offset;
  const char* problem = nullptr;
  if (!dest || !source) {
    problem = "structure-count copy without a buffer or view";
  } else if (!source->has_counter()) {
    problem = "the source view has no append or counter flag";
  } else if (offset % 4 || static_cast<uint64_t>(offset) + 4 > dest->desc().byte_width) {
    problem = "the count lies outside the buffer or is misaligned";
  }
  if (problem || Removed()) {
    if (problem) Diagnose(Rule::kCopyStructureCount, problem);
    call.dropped = true;
  } else {
    uint32_t v = source->counter();
    uint8_t* p = dest->data() + offset;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    call.args[1] = v;
  }
  Record(call, false);
}

void Context::UpdateSubresource(Resource* dest, uint32_t sub, const Box* box, const void* data, uint32_t row_pitch,
                                uint32_t depth_pitch) {
  Guard g(this);
  CapturedCall call{CallKind::kUpdateSubresource};
  call.target = Id(dest);
  call.args[0] = sub;
  call.args[1] = row_pitch;
  call.args[2] = depth_pitch;
  auto fail = [&](const char* why) { Drop(call, Rule::kUpdateSubresource, why); };
  if (!dest || !data) return fail("update without a resource or data");
  if (sub >= dest->subresource_count()) return fail("subresource past the last");
  if (dest->usage() == kUsageDynamic || dest->usage() == kUsageImmutable) {
    return fail("dynamic and immutable resources are not updated this way");
  }
  if ((dest->bind_flags() & kBindDepthStencil) || dest->sample_count() > 1) {
    return fail("depth and multisample resources are not updated this way");
  }
  if (DropIfRemoved(call)) return;
  Subresource& s = dest->subresource(sub);
  const auto* src = static_cast<const uint8_t*>(data);
  if (dest->is_buffer()) {
    if (box && (dest->bind_flags() & kBindConstantBuffer)) return fail("constant buffers are updated whole");
    Box b = box ? *box : Box{0, 0, 0, static_cast<uint32_t>(s.bytes.size()), 1, 1};
    if (b.left >= b.right) {
      Record(call, false);
      return;
    }
    if (b.right > s.bytes.size()) return fail("the box lies outside the buffer");
    std::memcpy(s.bytes.data() + b.left, src, b.right - b.left);
    Record(call, false);
    return;
  }
  const FormatInfo& fi = GetFormatInfo(dest->format());
  Box b = box ? *box : Box{0, 0, 0, s.width, s.height, s.depth};
  if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) {
    Record(call, false);
    return;
  }
  Units u;
  if (b.right > s.width || b.bottom > s.height || b.back > s.depth || !ToUnits(fi, b, s.width, s.height, &u)) {
    return fail("the box lies outside the subresource or off block edges");
  }
  const uint32_t rows = u.y1 - u.y0;
  const uint32_t depth = b.back - b.front;
  if ((rows > 1 && row_pitch == 0) || (depth > 1 && depth_pitch == 0)) {
    Diagnose(Rule::kUpdateSubresource, "pitch 0 copies every row or slice from the same source");
  }
  const uint32_t unit = UnitBytes(fi);
  const uint32_t row_bytes = (u.x1 - u.x0) * unit;
  for (uint32_t dz = 0; dz < depth; ++dz) {
    for (uint32_t row = 0; row < rows; ++row) {
      std::memcpy(s.bytes.data() + static_cast<size_t>(b.front + dz) * s.footprint.depth_pitch +
                      static_cast<size_t>(u.y0 + row) * s.footprint.row_pitch + u.x0 * unit,
                  src + static_cast<size_t>(dz) * depth_pitch + static_cast<size_t>(row) * row_pitch, row_bytes);
    }
  }
  Record(call, false);
}

Result Context::Map(Resource* resource, uint32_t sub, uint32_t map_type, uint32_t, MappedSubresource* out) {
  Guard g(this);
  if (out) *out = {};
  if (!resource || !out || sub >= resource->subresource_count()) {
    Diagnose(Rule::kMapType, "map without a resource, subresource or output");
    return kInvalidArg;
  }
  if (Removed()) return state_->removed.load();
  if (Result r = TakeInjectedFault(Call::kMap); r != kOk) return r;
  const uint32_t usage = resource->usage();
  const uint32_t cpu = resource->cpu_access();
  bool ok = false;
  switch (map_type) {
    case kMapRead:
      ok = usage == kUsageStaging && (cpu & kCpuRead);
      break;
    case kMapWrite:
      ok = usage == kUsageStaging && (cpu & kCpuWrite);
      break;
    case kMapReadWrite:
      ok = usage == kUsageStaging && (cpu & kCpuRead) && (cpu & kCpuWrite);
      break;
    case kMapWriteDiscard:
      ok = usage == kUsageDynamic && (cpu & kCpuWrite);
      break;
    case kMapWriteNoOverwrite:
      ok = usage == kUsageDynamic && resource->is_buffer();
      break;
    default:
      break;
  }
  Subresource& s = resource->subresource(sub);
  if (!ok || s.map_type) {
    Diagnose(Rule::kMapType, ok ? "the subresource is already mapped" : "map type does not fit the usage");
    return kInvalidArg;
  }
  s.map_type = map_type;
  out->data = s.bytes.data();
  out->row_pitch = s.footprint.row_pitch;
  out->depth_pitch = s.footprint.depth_pitch;
  CapturedCall call{CallKind::kMap};
  call.target = Id(resource);
  call.args[0] = sub;
  call.args[1] = map_type;
  Record(call, false);
  return kOk;
}

void Context::Unmap(Resource* resource, uint32_t sub) {
  Guard g(this);
  if (!resource || sub >= resource->subresource_count() || !resource->subresource(sub).map_type) {
    Diagnose(Rule::kUnmap, "unmap of a subresource that is not mapped");
    return;
  }
  resource->subresource(sub).map_type = 0;
  CapturedCall call{CallKind::kUnmap};
  call.target = Id(resource);
  call.args[0] = sub;
  Record(call, false);
}

bool Context::CheckDraw(uint64_t last_index) {
  const char* problem = nullptr;
  if (!shader_[0]) {
    problem = "draw without a vertex shader";
  } else if (topology_ == kTopologyUndefined || topology_ > 64) {
    problem = "draw without a primitive topology";
  } else if (!index_) {
    problem = "indexed draw without an index buffer";
  } else {
    const uint64_t size = index_format_ == Format::kR16Uint ? 2 : 4;
    if (index_offset_ + last_index * size > index_->desc().byte_width) problem = "indices past the index buffer";
  }
  if (!problem && layout_) {
    uint32_t mask = layout_->slot_mask();
    for (uint32_t i = 0; i < kVertexBufferSlots; ++i) {
      if ((mask >> i & 1) && !vertex_[i].buffer) problem = "a layout slot has no vertex buffer";
    }
  }
  if (problem) {
    Diagnose(Rule::kDraw, problem);
    return false;
  }
  CheckBindings(0, 1);
  return true;
}

void Context::CheckBindings(uint32_t first_stage, uint32_t last_stage) {
  static const char* const kStageNames[kStageCount] = {"vertex", "pixel", "compute"};
  for (uint32_t st = first_stage; st <= last_stage; ++st) {
    if (!shader_info_[st]) continue;
    for (const ShaderRequirement& r : shader_info_[st]->requirements) {
      for (uint64_t slot = r.slot; slot < uint64_t{r.slot} + r.count; ++slot) {
        const char* problem = nullptr;
        switch (r.kind) {
          case ShaderRequirement::kConstantBuffer:
            if (slot >= kConstantBufferSlots || !cbs_[st][slot]) {
              problem = "has no constant buffer bound";
            } else if (cbs_[st][slot]->desc().byte_width < r.size) {
              problem = "has a constant buffer smaller than reflected";
            }
            break;
          case ShaderRequirement::kResource:
            if (slot >= kShaderResourceSlots || !srvs_[st][slot]) problem = "has no shader resource bound";
            break;
          case ShaderRequirement::kSampler:
            if (slot >= kSamplerSlots || !samplers_[st][slot]) problem = "has no sampler bound";
            break;
          case ShaderRequirement::kUnorderedAccess:
            if (st != 2 || slot >= kComputeUavSlots || !uavs_[slot]) problem = "has no unordered-access view bound";
            break;
        }
        if (problem) {
          Diagnose(Rule::kBinding, std::string(kStageNames[st]) + " binding \"" + r.name + "\" (slot " +
                                       std::to_string(slot) + ") " + problem);
        }
      }
    }
  }
}

bool Context::ReadIndirect(Buffer* args, uint32_t offset, uint32_t bytes, uint32_t* out, Rule rule) {
  const char* problem = nullptr;
  if (!args) {
    problem = "indirect call without an argument buffer";
  } else if (!(args->misc_flags() & kMiscDrawIndirectArgs)) {
    problem = "the argument buffer lacks the draw-indirect flag";
  } else if (offset % 4) {
    problem = "indirect argument offsets are 4-byte aligned";
  } else if (static_cast<uint64_t>(offset) + bytes > args->desc().byte_width) {
    problem = "indirect arguments past the buffer's end";
  }
  if (problem) {
    Diagnose(rule, problem);
    return false;
  }
  const uint8_t* p = args->data() + offset;
  for (uint32_t i = 0; i < bytes / 4; ++i) {
    out[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
  }
  return true;
}

void Context::CountDraw() {
  ++draws_;
  modeled_ns_ += static_cast<uint64_t>(Testing().draw_cost_ns.load(std::memory_order_relaxed));
  if (DrawLogEnabled()) LogDraw();
}

void Context::LogDraw() const {
  const uint32_t ps = static_cast<uint32_t>(Stage::kPixel);
  const uint32_t container = shader_info_[ps] ? shader_info_[ps]->container_id : 0;
  uint32_t w = 0, h = 0;
  if (const ShaderResourceView* view = srvs_[ps][0]; view != nullptr && view->resource() != nullptr) {
    w = view->resource()->subresource(0).width;
    h = view->resource()->subresource(0).height;
  }
  NoteLoggedDraw(container, w, h);
}

void Context::CountDispatch() {
  ++dispatches_;
  modeled_ns_ += static_cast<uint64_t>(Testing().dispatch_cost_ns.load(std::memory_order_relaxed));
}

void Context::DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex) {
  Guard g(this);
  CapturedCall call{CallKind::kDrawIndexed};
  call.args[0] = index_count;
  call.args[1] = first_index;
  call.args[2] = static_cast<uint32_t>(base_vertex);
  call.dropped = Removed() || !CheckDraw(static_cast<uint64_t>(first_index) + index_count);
  if (!call.dropped) CountDraw();
  Record(std::move(call), true);
}

void Context::DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                                   int32_t base_vertex, uint32_t first_instance) {
  Guard g(this);
  CapturedCall call{CallKind::kDrawIndexedInstanced};
  call.args[0] = index_count;
  call.args[1] = instance_count;
  call.args[2] = first_index;
  call.args[3] = static_cast<uint32_t>(base_vertex);
  call.args[4] = first_instance;
  call.dropped = Removed() || !CheckDraw(static_cast<uint64_t>(first_index) + index_count);
  if (!call.dropped) CountDraw();
  Record(std::move(call), true);
}

void Context::DrawIndexedInstancedIndirect(Buffer* args, uint32_t offset) {
  Guard g(this);
  CapturedCall call{CallKind::kDrawIndexedInstancedIndirect};
  call.source = Id(args);
  call.byte_offset = offset;
  // {index count, instance count, first index, base vertex, first instance}
  bool ok = ReadIndirect(args, offset, 20, call.args, Rule::kIndirectArgs) &&
            CheckDraw(static_cast<uint64_t>(call.args[2]) + call.args[0]);
  call.dropped = Removed() || !ok;
  if (!call.dropped) CountDraw();
  Record(std::move(call), true);
}

namespace {

// A view's memory for a test kernel: buffers from the view's first element, textures
// their first viewed subresource.
KernelViews::Span ViewSpan(const View* view) {
  if (view == nullptr || view->resource() == nullptr) return {};
  Resource* r = view->resource();
  const uint32_t mips = r->mip_levels() == 0 ? 1 : r->mip_levels();
  const uint64_t sub = r->is_buffer() ? 0 : uint64_t{view->desc().first_mip} + uint64_t{view->first_array_slice()} * mips;
  if (sub >= r->subresource_count()) return {};
  std::vector<uint8_t>& bytes = r->subresource(static_cast<uint32_t>(sub)).bytes;
  uint64_t offset = 0;
  if (r->is_buffer()) {
    const uint32_t stride = static_cast<Buffer*>(r)->desc().structure_stride;
    const uint64_t element = stride != 0 ? stride : ElementBytes(view->desc().format);
    offset = uint64_t{view->desc().first_element} * element;
  }
  if (offset > bytes.size()) return {};
  return {bytes.data() + offset, bytes.size() - offset};
}

}  // namespace

void Context::RunTestKernel(uint32_t x, uint32_t y, uint32_t z) {
  TestingState& t = Testing();
  if (!t.kernels_set.load() || shader_info_[2] == nullptr) return;
  std::function<void(const KernelViews&)> kernel;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.kernels.find(shader_info_[2]->container_id);
    if (it == t.kernels.end()) return;
    kernel = it->second;
  }
  KernelViews v;
  for (uint32_t i = 0; i < kComputeUavSlots; ++i) {
    v.unordered[i] = ViewSpan(uavs_[i]);
    if (uavs_[i] != nullptr && uavs_[i]->has_counter()) v.counters[i] = uavs_[i]->counter_storage();
  }
  for (uint32_t i = 0; i < kShaderResourceSlots; ++i) v.resources[i] = ViewSpan(srvs_[2][i]);
  for (uint32_t i = 0; i < kConstantBufferSlots; ++i) {
    if (cbs_[2][i] != nullptr) v.constants[i] = {cbs_[2][i]->data(), cbs_[2][i]->subresource(0).bytes.size()};
  }
  v.groups[0] = x;
  v.groups[1] = y;
  v.groups[2] = z;
  kernel(v);
}

void Context::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  Guard g(this);
  CapturedCall call{CallKind::kDispatch};
  call.args[0] = x;
  call.args[1] = y;
  call.args[2] = z;
  bool ok = true;
  if (!shader_[2]) {
    Diagnose(Rule::kDispatch, "dispatch without a compute shader");
    ok = false;
  } else if (x > 65535 || y > 65535 || z > 65535) {
    Diagnose(Rule::kDispatch, "thread-group counts are at most 65535");
    ok = false;
  }
  if (ok) CheckBindings(2, 2);
  call.dropped = Removed() || !ok;
  if (!call.dropped) {
    CountDispatch();
    RunTestKernel(x, y, z);
  }
  Record(std::move(call), true);
}

void Context::DispatchIndirect(Buffer* args, uint32_t offset) {
  Guard g(this);
  CapturedCall call{CallKind::kDispatchIndirect};
  call.source = Id(args);
  call.byte_offset = offset;
  bool ok = ReadIndirect(args, offset, 12, call.args, Rule::kIndirectArgs);
  if (ok && !shader_[2]) {
    Diagnose(Rule::kDispatch, "dispatch without a compute shader");
    ok = false;
  }
  if (ok) CheckBindings(2, 2);
  call.dropped = Removed() || !ok;
  if (!call.dropped) {
    CountDispatch();
    RunTestKernel(call.args[0], call.args[1], call.args[2]);
  }
  Record(std::move(call), true);
}

void Context::Begin(Query* query) {
  Guard g(this);
  if (!query) return;
  if (query->query_kind() == kQueryTimestamp || query->query_kind() == kQueryEvent) {
    Diagnose(Rule::kQuery, "timestamp and event queries only end");
    return;
  }
  query->begun_ = true;
  query->ended_ = false;
  if (query->query_kind() == kQueryTimestampDisjoint) {
    batch_open_ = true;
    batch_stamps_ = 0;
  }
  CapturedCall call{CallKind::kBegin};
  call.target = Id(query);
  Record(call, false);
}

void Context::End(Query* query) {
  Guard g(this);
  if (!query) return;
  const uint32_t k = query->query_kind();
  if ((k == kQueryOcclusion || k == kQueryTimestampDisjoint) && !query->begun_) {
    Diagnose(Rule::kQuery, "end without begin");
    return;
  }
  const int64_t now = host::os::PerfCounter();
  const int64_t freq = host::os::PerfFrequency();
  const int64_t latency_us = Testing().query_latency_us.load(std::memory_order_relaxed);
  if (k == kQueryTimestampDisjoint) batch_open_ = false;
  if (k == kQueryTimestamp && batch_open_ && ++batch_stamps_ == 2)
    modeled_ns_ += static_cast<uint64_t>(Testing().batch_cost_ns.load(std::memory_order_relaxed));
  query->begun_ = false;
  query->ended_ = true;
  query->ready_ticks_ = now + latency_us * freq / 1000000;
  query->value_ =
      k == kQueryTimestamp ? static_cast<uint64_t>(static_cast<long double>(now) * 1e9L / freq) + modeled_ns_ : 0;
  CapturedCall call{CallKind::kEnd};
  call.target = Id(query);
  Record(call, false);
}

Result Context::GetData(Query* query, void* data, uint32_t size, uint32_t) {
  Guard g(this);
  if (!query) return kInvalidArg;
  if (Removed()) return state_->removed.load();
  if (Result r = TakeInjectedFault(Call::kGetData); r != kOk) return r;
  if (!query->ended_) return kInvalidCall;
  if (host::os::PerfCounter() < query->ready_ticks_) return kFalse;
  if (!data) return kOk;
  switch (query->query_kind()) {
    case kQueryTimestampDisjoint: {
      if (size != sizeof(TimestampDisjoint)) return kInvalidArg;
      TimestampDisjoint d{1000000000ull, 0, 0};
      std::memcpy(data, &d, sizeof d);
      return kOk;
    }
    case kQueryEvent: {
      if (size != 4) return kInvalidArg;
      int32_t done = 1;
      std::memcpy(data, &done, 4);
      return kOk;
    }
    default:
      if (size != 8) return kInvalidArg;
      std::memcpy(data, &query->value_, 8);
      return kOk;
  }
}

void Context::Flush() {
  Guard g(this);
  ++flushes_;
  Record(CapturedCall{CallKind::kFlush}, false);
}

void Context::ClearState() {
  Guard g(this);
  for (VertexSlot& v : vertex_) {
    Assign(v.buffer, static_cast<Buffer*>(nullptr));
    v.stride = v.offset = 0;
  }
  Assign(index_, static_cast<Buffer*>(nullptr));
  index_format_ = Format::kUnknown;
  index_offset_ = 0;
  Assign(layout_, static_cast<InputLayout*>(nullptr));
  topology_ = kTopologyUndefined;
  for (uint32_t st = 0; st < kStageCount; ++st) {
    Assign(shader_[st], static_cast<Object*>(nullptr));
    shader_info_[st] = nullptr;
    for (Buffer*& b : cbs_[st]) Assign(b, static_cast<Buffer*>(nullptr));
    for (ShaderResourceView*& v : srvs_[st]) Assign(v, static_cast<ShaderResourceView*>(nullptr));
    for (SamplerState*& s : samplers_[st]) Assign(s, static_cast<SamplerState*>(nullptr));
  }
  for (UnorderedAccessView*& u : uavs_) Assign(u, static_cast<UnorderedAccessView*>(nullptr));
  for (RenderTargetView*& r : rtvs_) Assign(r, static_cast<RenderTargetView*>(nullptr));
  Assign(dsv_, static_cast<DepthStencilView*>(nullptr));
  Assign(blend_, static_cast<BlendState*>(nullptr));
  Assign(depth_state_, static_cast<DepthStencilState*>(nullptr));
  Assign(raster_, static_cast<RasterizerState*>(nullptr));
  sample_mask_ = 0xFFFFFFFFu;
  stencil_ref_ = 0;
  viewport_count_ = scissor_count_ = 0;
  viewport_ = {};
  scissor_ = {};
}

}  // namespace host::gpu
