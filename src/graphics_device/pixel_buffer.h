#pragma once
// Textures, render targets and depth buffers. Formats are engine format indices
// (pixel_format.h); widths and heights are texels.
#include <cstdint>

#include "graphics_device/gpu_resource.h"

namespace qor::gfx {

class ColorBuffer;
class DepthStencilBuffer;

class PixelBuffer : public GPUResource {
 public:
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;  // depth of a volume, else array size
  uint32_t mip_count = 0;
  uint32_t format = 67;
  uint8_t cube = 0;
  SamplerHandle* sampler = nullptr;

  // Views of one mip and slice of a colour buffer; the object borrows the source's
  // resource with a reference of its own.
  static void CreateMipViews(ColorBuffer& object, const ColorBuffer& source, uint32_t slice, uint32_t mip);
  static void CreateMipLevelViews(ColorBuffer& object, const ColorBuffer& source, uint32_t mip);
  // One render-target view per depth slice of a volume: slices[k] targets slice k of mip 0
  // alone. `count` must equal the volume's depth (else kInvalidArg is thrown and nothing is
  // made); each object borrows the volume's resource with a reference of its own.
  static void CreateSliceViews(ColorBuffer* slices, uint32_t count, const ColorBuffer& volume);

 protected:
  void StoreDescription(uint32_t fmt, uint32_t w, uint32_t h, uint32_t d, uint32_t mips);
};

class ColorBuffer : public PixelBuffer {
 public:
  ColorBuffer() = default;
  ~ColorBuffer() override;
  void Release() override;

  // flags bit 0: unordered access. mips 0 means 1. samples >= 2 uses the standard pattern.
  void Create(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, uint32_t array_size, uint32_t mips,
              uint32_t samples);
  void CreateVolume(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint8_t with_render_target,
                    uint32_t mips);
  // Takes the caller's reference to `view` (the swap chain's back buffer).
  void CreateFromView(host::gpu::RenderTargetView* view);

  host::gpu::RenderTargetView* render_target_view = nullptr;
  uint8_t sample_count = 1;
};

class DepthStencilBuffer : public PixelBuffer {
 public:
  DepthStencilBuffer() = default;
  ~DepthStencilBuffer() override;
  void Release() override;

  void Create(uint32_t format, uint32_t width, uint32_t height, uint32_t array_size, uint32_t samples);
  static void CreateMipViews(DepthStencilBuffer& object, const DepthStencilBuffer& source, uint32_t slice,
                             uint32_t mip);
  static void CreateStencilView(DepthStencilBuffer& object, const DepthStencilBuffer& source);

  host::gpu::DepthStencilView* depth_view = nullptr;
  uint8_t sample_count = 1;
  uint8_t has_stencil = 0;
};

class Texture : public PixelBuffer {
 public:
  // `initial` holds every subresource one after another in subresource order (for each
  // slice, mip 0 to the last), rows tightly packed by the format's block rules; null
  // creates no data, which an immutable texture cannot have (the creation fails). One
  // subresource at bits x width / 8 a row would leave the other levels of an immutable
  // texture without data and give block-compressed rows a quarter of their pitch, so
  // the whole chain is taken at block pitches.
  void Create(const void* initial, uint32_t format, uint32_t width, uint32_t height, uint32_t array_size, uint32_t mips,
              uint32_t filter);
  void CreateCube(uint32_t format, uint32_t size, uint32_t cube_count, uint32_t mips);

  uint32_t image_value0 = 0;  // two values kept from a texture image header
  uint32_t image_value1 = 0;
};

class ProceduralTexture : public PixelBuffer {
 public:
  void Create(uint32_t format, uint32_t width, uint32_t height, uint32_t array_size, uint32_t mips);
};

}  // namespace qor::gfx
