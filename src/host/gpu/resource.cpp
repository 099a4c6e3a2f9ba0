#include "host/gpu/resource.h"

#include <algorithm>

#include "host/gpu/testing_state.h"

namespace host::gpu {

Buffer::Buffer(std::shared_ptr<DeviceState> state, const BufferDesc& desc)
    : Resource(ObjectKind::kBuffer, std::move(state)), desc_(desc) {
  usage_ = desc.usage;
  bind_ = desc.bind_flags;
  cpu_ = desc.cpu_access;
  misc_ = desc.misc_flags;
  subs_.resize(1);
  Subresource& s = subs_[0];
  s.bytes.assign(desc.byte_width, 0);
  s.width = desc.byte_width;
  s.footprint = {desc.byte_width, 1, desc.byte_width, desc.byte_width};
  s.row_bytes = desc.byte_width;
}

Texture::Texture(ObjectKind kind, std::shared_ptr<DeviceState> state, const TextureDesc& desc)
    : Resource(kind, std::move(state)), desc_(desc) {
  usage_ = desc.usage;
  bind_ = desc.bind_flags;
  cpu_ = desc.cpu_access;
  misc_ = desc.misc_flags;
  format_ = desc.format;
  mips_ = desc.mip_levels;
  slices_ = desc.array_size;
  samples_ = desc.sample.count;
  subs_.resize(static_cast<size_t>(mips_) * slices_);
  const uint32_t align = std::max(Testing().row_pitch_alignment.load(std::memory_order_relaxed), 1u);
  for (uint32_t slice = 0; slice < slices_; ++slice) {
    for (uint32_t mip = 0; mip < mips_; ++mip) {
      Subresource& s = subs_[SubresourceIndex(mip, slice)];
      s.width = std::max(desc.width >> mip, 1u);
      s.height = std::max(desc.height >> mip, 1u);
      s.depth = std::max(desc.depth >> mip, 1u);
      s.footprint = ComputeFootprint(format_, s.width, s.height, s.depth);
      s.row_bytes = s.footprint.row_pitch;
      s.footprint.row_pitch = (s.row_bytes + align - 1) / align * align;
      s.footprint.depth_pitch = s.footprint.row_pitch * s.footprint.rows;
      s.footprint.bytes = static_cast<uint64_t>(s.footprint.depth_pitch) * s.depth;
      s.bytes.assign(s.footprint.bytes * samples_, 0);
    }
  }
}

}  // namespace host::gpu
