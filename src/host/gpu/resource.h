#pragma once
// Buffers and textures. Each resource owns real memory: one block per subresource
// (mip + array slice x mip count), rows packed tightly unless tests ask for padded rows
// (testing::SetRowPitchAlignment), multisampled textures store every sample.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/gpu/format_info.h"
#include "host/gpu/object.h"
#include "host/gpu/types.h"

namespace host::gpu {

struct DeviceState;

struct Subresource {
  std::vector<uint8_t> bytes;
  uint32_t width = 1, height = 1, depth = 1;  // texels of this mip
  Footprint footprint;                        // stored layout of one sample
  uint32_t row_bytes = 0;                     // bytes of one row of blocks without padding
  uint32_t map_type = 0;                      // 0 while not mapped
};

class Resource : public Object {
 public:
  bool is_buffer() const { return kind() == ObjectKind::kBuffer; }
  uint32_t subresource_count() const { return static_cast<uint32_t>(subs_.size()); }
  Subresource& subresource(uint32_t i) { return subs_[i]; }
  const Subresource& subresource(uint32_t i) const { return subs_[i]; }

  // Description fields shared by buffers and textures (buffers: one mip, one slice).
  uint32_t usage() const { return usage_; }
  uint32_t bind_flags() const { return bind_; }
  uint32_t cpu_access() const { return cpu_; }
  uint32_t misc_flags() const { return misc_; }
  Format format() const { return format_; }
  uint32_t mip_levels() const { return mips_; }
  uint32_t array_size() const { return slices_; }
  uint32_t sample_count() const { return samples_; }

  DeviceState* device_state() const { return state_.get(); }

 protected:
  Resource(ObjectKind kind, std::shared_ptr<DeviceState> state) : Object(kind), state_(std::move(state)) {}

  std::shared_ptr<DeviceState> state_;
  std::vector<Subresource> subs_;
  uint32_t usage_ = 0, bind_ = 0, cpu_ = 0, misc_ = 0;
  Format format_ = Format::kUnknown;
  uint32_t mips_ = 1, slices_ = 1, samples_ = 1;

  friend class Device;
};

class Buffer final : public Resource {
 public:
  void GetDesc(BufferDesc* out) const { *out = desc_; }
  const BufferDesc& desc() const { return desc_; }
  uint8_t* data() { return subs_[0].bytes.data(); }
  const uint8_t* data() const { return subs_[0].bytes.data(); }

 private:
  friend class Device;
  Buffer(std::shared_ptr<DeviceState> state, const BufferDesc& desc);
  BufferDesc desc_;
};

// 1-D, 2-D (also cube and array) and volume textures; kind() tells which.
class Texture final : public Resource {
 public:
  void GetDesc(TextureDesc* out) const { *out = desc_; }
  const TextureDesc& desc() const { return desc_; }
  uint32_t SubresourceIndex(uint32_t mip, uint32_t slice) const { return mip + slice * mips_; }

 private:
  friend class Device;
  Texture(ObjectKind kind, std::shared_ptr<DeviceState> state, const TextureDesc& desc);
  TextureDesc desc_;
};

}  // namespace host::gpu
