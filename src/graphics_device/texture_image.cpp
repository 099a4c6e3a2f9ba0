#include "graphics_device/texture_image.h"

#include <algorithm>
#include <cstring>

#include "graphics_device/dds_loader.h"
#include "graphics_device/device_binding.h"

namespace qor::gfx {
namespace gpu = host::gpu;

int32_t ReadQtexHeader(const void* image, uint64_t file_size, QtexHeader* out) {
  if (!image || file_size < sizeof(QtexHeader)) return kResultInvalidData;
  std::memcpy(out, image, sizeof(QtexHeader));
  if (out->dds_offset < sizeof(QtexHeader) || out->dds_offset > out->total_size || out->total_size > file_size ||
      out->width == 0 || out->height == 0)
    return kResultInvalidData;
  return 0;
}

QtexMipChoice ChooseQtexMips(const QtexHeader& h, uint32_t skip) {
  QtexMipChoice c;
  c.mip_count = h.mip_count;
  if (skip == 0 || h.mip_count < 4) return c;
  const uint32_t kept = skip >= h.mip_count ? 1u : h.mip_count - skip;
  const uint32_t dropped = h.mip_count - kept;
  const uint32_t shorter = std::min(h.width, h.height), longer = std::max(h.width, h.height);
  c.mip_count = kept;
  c.max_size = uint64_t(std::max(shorter >> dropped, 4u)) * (longer / shorter);
  return c;
}

void CreateTextureFromImage(Texture& texture, const void* image, uint64_t file_size, uint32_t skip) {
  QtexHeader h;
  ThrowIfFailed(ReadQtexHeader(image, file_size, &h));
  const QtexMipChoice mips = ChooseQtexMips(h, skip);
  texture.Release();
  gpu::Resource* resource = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  ThrowIfFailed(LoadDdsImage(CurrentDevice(), static_cast<const uint8_t*>(image) + h.dds_offset,
                             h.total_size - h.dds_offset, &resource, &view, mips.max_size, nullptr));
  texture.resource = resource;
  texture.shader_view = view;
  const gpu::ViewDimension dim = view->desc().dimension;
  texture.dimension = dim == gpu::ViewDimension::kTexture3D ? kDimensionTexture3D : kDimensionTexture2D;
  texture.cube = dim == gpu::ViewDimension::kTextureCube || dim == gpu::ViewDimension::kTextureCubeArray;
  texture.format = h.format;
  texture.width = h.width;
  texture.height = h.height;
  const gpu::TextureDesc& desc = static_cast<gpu::Texture*>(resource)->desc();
  texture.depth = dim == gpu::ViewDimension::kTexture3D ? desc.depth : desc.array_size;
  // The levels the resource holds: the size limit can drop more levels than the header's
  // count suggests when the shorter side is not a power-of-two fraction of the longer.
  texture.mip_count = desc.mip_levels;
  texture.image_value0 = h.texture_id;
  texture.image_value1 = h.value1;
  // An address code past the known ones has no sampler state; the texture keeps the
  // point-clamp sampler every texture starts with.
  SamplerHandle* sampler = GetRenderState(4, h.address_u, h.address_v, h.address_w);
  texture.sampler = sampler != nullptr ? sampler : &SamplerPointClamp;
}

}  // namespace qor::gfx
