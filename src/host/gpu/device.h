#pragma once
// The reference device: creates resources, views, state objects, input layouts,
// shaders and queries, each checked against the documented creation rules.
//
// Every creation answers a Result: kOk with the object in *out (one reference for the
// caller), kFalse when `out` is null and the description is valid, kInvalidArg for a
// description that breaks a rule (a diagnostic names the rule), kTooManyStateObjects,
// kDeviceRemoved after a device removal, or a code injected by testing::FailNext.
// Device methods may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/gpu/object.h"
#include "host/gpu/resource.h"
#include "host/gpu/state_objects.h"
#include "host/gpu/types.h"
#include "host/gpu/view.h"

namespace host::gpu {

class Adapter;
class Context;
struct DeviceState;

class Device final : public Object {
 public:
  ~Device() override;

  Result CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out);
  // `initial` holds `initial_count` entries, one per subresource in subresource order
  // (mip + slice x mips); immutable textures need one for every subresource.
  Result CreateTexture1D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                         Texture** out);
  Result CreateTexture2D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                         Texture** out);
  Result CreateTexture3D(const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                         Texture** out);

  // A null description views the whole resource in its own format.
  Result CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out);
  Result CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out);
  Result CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out);
  Result CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out);

  Result CreateBlendState(const BlendDesc& desc, BlendState** out);
  Result CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** out);
  Result CreateRasterizerState(const RasterizerDesc& desc, RasterizerState** out);
  Result CreateSamplerState(const SamplerDesc& desc, SamplerState** out);

  // Elements are checked on their own; the vertex shader's bytecode is kept for the
  // signature check that shader reflection adds.
  Result CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytecode, size_t vs_size,
                           InputLayout** out);
  Result CreateVertexShader(const void* bytecode, size_t size, VertexShader** out);
  Result CreatePixelShader(const void* bytecode, size_t size, PixelShader** out);
  Result CreateComputeShader(const void* bytecode, size_t size, ComputeShader** out);
  Result CreateQuery(uint32_t query_kind, Query** out);

  // The immediate context (one more reference for the caller).
  void GetImmediateContext(Context** out);
  uint32_t GetFeatureLevel() const { return kFeatureLevel11_0; }
  // kOk, or the code the device was removed with.
  Result GetDeviceRemovedReason() const;
  // The adapter the device was created on, null for the default adapter (no reference
  // added for the caller; the device holds one until it is destroyed).
  Adapter* adapter() const { return adapter_.get(); }
  DeviceState* state() const { return state_.get(); }

 private:
  friend Result CreateDevice(Adapter*, uint32_t, uint32_t, const uint32_t*, uint32_t, Device**, uint32_t*, Context**);
  explicit Device(Adapter* adapter);
  Result CreateTexture(ObjectKind kind, const TextureDesc& desc, const SubresourceData* initial, uint32_t initial_count,
                       Texture** out);
  template <class V>
  Result CreateView(Resource* resource, const ViewDesc* desc, V** out);
  template <class S, class D>
  Result CreateState(ObjectKind kind, const D& desc, S** out);

  Ref<Adapter> adapter_;  // one reference, so the creator may release its own
  std::shared_ptr<DeviceState> state_;
  Context* context_ = nullptr;  // owned: released with the device
};

// Creates a device on `adapter` (null: the first adapter) with driver type 0 and the
// given feature levels; only 11.0 (0xB000) is offered, anything else is kUnsupported.
// `out_level` and `out_context` may be null.
Result CreateDevice(Adapter* adapter, uint32_t driver_type, uint32_t flags, const uint32_t* feature_levels,
                    uint32_t level_count, Device** out_device, uint32_t* out_level, Context** out_context);

}  // namespace host::gpu
