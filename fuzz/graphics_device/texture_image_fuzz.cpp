// "qtex" and DDS images into reference-device textures: either a failure code with
// nothing created, or a texture whose levels, sizes and reported mip count agree with
// the resource, made only from bytes inside the image.
#include <cstring>
#include <memory>

#include "graphics_device/dds_loader.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/resource.h"
#include "host/gpu/view.h"
#include "support/reference_device.h"

namespace {

namespace gfx = qor::gfx;
namespace gpu = host::gpu;

void CheckTexture(const gpu::TextureDesc& d) {
  FUZZ_CHECK(d.width >= 1 && d.height >= 1 && d.depth >= 1 && d.array_size >= 1);
  FUZZ_CHECK(d.mip_levels >= 1 && d.mip_levels <= gpu::kMaxMipLevels);
}

void Qtex(const uint8_t* image, size_t size, uint32_t skip) {
  gfx::Texture texture;
  bool made = false;
  try {
    gfx::CreateTextureFromImage(texture, image, size, skip);
    made = true;
  } catch (int32_t code) {
    FUZZ_CHECK(code < 0 && texture.resource == nullptr && texture.shader_view == nullptr);
  }
  if (made) {
    FUZZ_CHECK(texture.resource != nullptr && texture.shader_view != nullptr);
    const gpu::TextureDesc& d = static_cast<gpu::Texture*>(texture.resource)->desc();
    CheckTexture(d);
    FUZZ_CHECK(texture.mip_count == d.mip_levels);
    FUZZ_CHECK(texture.shader_view->desc().mip_count == d.mip_levels);
    gfx::QtexHeader header;
    FUZZ_CHECK(gfx::ReadQtexHeader(image, size, &header) == 0 && texture.width == header.width);
  }
  fuzz::ReferenceDevice::Get().Unbind();
  texture.Release();
}

void Dds(const uint8_t* image, size_t size, uint64_t max_size, uint8_t flags) {
  gfx::DdsLoadOptions options;
  options.max_size = max_size;
  options.force_srgb = (flags & 1) != 0;
  gpu::Resource* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  uint32_t alpha = 0;
  const int32_t r = gfx::LoadDdsImageEx(fuzz::ReferenceDevice::Get().device(), image, size, options,
                                        (flags & 2) ? nullptr : &texture, &view, &alpha);
  fuzz::ReferenceDevice::Get().Unbind();
  if (r < 0) {
    FUZZ_CHECK(texture == nullptr && view == nullptr && alpha == 0);
    return;
  }
  FUZZ_CHECK(view != nullptr && alpha <= 4);
  gpu::Resource* resource = texture != nullptr ? texture : view->resource();
  if (!resource->is_buffer()) {
    const gpu::TextureDesc& d = static_cast<gpu::Texture*>(resource)->desc();
    CheckTexture(d);
    if (max_size != 0 && d.mip_levels > 1) FUZZ_CHECK(d.width <= max_size && d.height <= max_size);
  }
  view->Release();
  if (texture != nullptr) texture->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint8_t mode = c.Byte();
  const uint8_t limit = c.Byte();
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);

  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  if ((mode & 1) == 0) {
    Qtex(image.get(), n, limit % 16);
  } else {
    Dds(image.get(), n, limit == 0 ? 0 : uint64_t{1} << (limit % 15), mode >> 1);
  }
  device.Unbind();
  device.EndInput();
  return 0;
}
