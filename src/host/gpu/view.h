#pragma once
// Views: how a resource is bound. A view holds a reference to its resource;
// GetResource hands the caller a reference of its own.
#include <cstdint>

#include "host/gpu/object.h"
#include "host/gpu/resource.h"
#include "host/gpu/types.h"

namespace host::gpu {

class View : public Object {
 public:
  // Gives the caller a new reference to the viewed resource.
  void GetResource(Resource** out) const {
    resource_->AddRef();
    *out = resource_.get();
  }
  Resource* resource() const { return resource_.get(); }
  // The description with every default resolved: format, mip and slice ranges
  // (mip_count and slice_count hold real counts), buffer element range.
  const ViewDesc& desc() const { return desc_; }
  void GetDesc(ViewDesc* out) const { *out = desc_; }
  // Resource-wide slice range covered (cube arrays in faces, volumes all depth slices).
  uint32_t first_array_slice() const { return first_array_slice_; }
  uint32_t array_slice_count() const { return array_slice_count_; }
  // True when the two views cover a common subresource of the same resource.
  bool Overlaps(const View& other) const;

 protected:
  View(ObjectKind kind, Resource* resource, const ViewDesc& desc, uint32_t first_slice, uint32_t slice_count)
      : Object(kind),
        resource_(resource),
        desc_(desc),
        first_array_slice_(first_slice),
        array_slice_count_(slice_count) {}

 private:
  Ref<Resource> resource_;
  ViewDesc desc_;
  uint32_t first_array_slice_;
  uint32_t array_slice_count_;
};

class ShaderResourceView final : public View {
 public:
  ShaderResourceView(Resource* r, const ViewDesc& d, uint32_t first, uint32_t count)
      : View(ObjectKind::kShaderResourceView, r, d, first, count) {}
};

class UnorderedAccessView final : public View {
 public:
  UnorderedAccessView(Resource* r, const ViewDesc& d, uint32_t first, uint32_t count)
      : View(ObjectKind::kUnorderedAccessView, r, d, first, count) {}
  bool has_counter() const { return (desc().flags & (kViewAppend | kViewCounter)) != 0; }
  // The hidden structure count of append and counter views.
  uint32_t counter() const { return counter_; }
  void set_counter(uint32_t value) { counter_ = value; }
  // The count's storage, for the test kernels that stand in for appending programs.
  uint32_t* counter_storage() { return &counter_; }

 private:
  uint32_t counter_ = 0;
};

class RenderTargetView final : public View {
 public:
  RenderTargetView(Resource* r, const ViewDesc& d, uint32_t first, uint32_t count)
      : View(ObjectKind::kRenderTargetView, r, d, first, count) {}
};

class DepthStencilView final : public View {
 public:
  DepthStencilView(Resource* r, const ViewDesc& d, uint32_t first, uint32_t count)
      : View(ObjectKind::kDepthStencilView, r, d, first, count) {}
};

}  // namespace host::gpu
