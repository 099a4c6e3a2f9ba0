#include "graphics_device/dds_loader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qor::gfx {
namespace gpu = host::gpu;
using gpu::Format;

namespace {

constexpr uint32_t kDimension1D = 2;
constexpr uint32_t kDimension2D = 3;
constexpr uint32_t kDimension3D = 4;

bool Masks(const DdsPixelFormat& pf, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return pf.red_mask == r && pf.green_mask == g && pf.blue_mask == b && pf.alpha_mask == a;
}

uint32_t BlockBytes(Format f) {
  switch (f) {
    case Format::kBC1Typeless: case Format::kBC1Unorm: case Format::kBC1UnormSrgb:
    case Format::kBC4Typeless: case Format::kBC4Unorm: case Format::kBC4Snorm:
      return 8;
    case Format::kBC2Typeless: case Format::kBC2Unorm: case Format::kBC2UnormSrgb:
    case Format::kBC3Typeless: case Format::kBC3Unorm: case Format::kBC3UnormSrgb:
    case Format::kBC5Typeless: case Format::kBC5Unorm: case Format::kBC5Snorm:
    case Format::kBC6HTypeless: case Format::kBC6HUf16: case Format::kBC6HSf16:
    case Format::kBC7Typeless: case Format::kBC7Unorm: case Format::kBC7UnormSrgb:
      return 16;
    default:
      return 0;
  }
}

struct Shape {
  uint32_t width, height, depth, mips, array_size;
  uint32_t dimension;
  bool cube;
  Format format;
};

gpu::ViewDesc ViewFor(const Shape& s, uint32_t mips) {
  using VD = gpu::ViewDimension;
  gpu::ViewDesc v;
  v.format = s.format;
  v.first_mip = 0;
  v.mip_count = mips;
  v.first_slice = 0;
  v.slice_count = s.array_size;
  if (s.dimension == kDimension1D) {
    v.dimension = s.array_size > 1 ? VD::kTexture1DArray : VD::kTexture1D;
  } else if (s.dimension == kDimension3D) {
    v.dimension = VD::kTexture3D;
    v.slice_count = 0xFFFFFFFFu;
  } else if (s.cube) {
    v.dimension = s.array_size > 6 ? VD::kTextureCubeArray : VD::kTextureCube;
    v.slice_count = s.array_size / 6;
  } else {
    v.dimension = s.array_size > 1 ? VD::kTexture2DArray : VD::kTexture2D;
  }
  return v;
}

// Creates the texture over the used levels and its view (CreateDdsViews).
int32_t CreateDdsViews(gpu::Device* device, const Shape& shape, const DdsSubresources& subs,
                       const DdsLoadOptions& o, gpu::Resource** out_texture, gpu::ShaderResourceView** out_view) {
  const uint32_t mips = shape.mips - subs.skipped;
  gpu::TextureDesc desc;
  desc.width = subs.width;
  desc.height = shape.dimension == kDimension1D ? 1 : subs.height;
  desc.depth = shape.dimension == kDimension3D ? subs.depth : 1;
  desc.mip_levels = mips;
  desc.array_size = shape.dimension == kDimension3D ? 1 : shape.array_size;
  desc.format = o.force_srgb ? SrgbVariantOf(shape.format) : shape.format;
  desc.usage = o.usage;
  desc.bind_flags = o.bind_flags;
  desc.cpu_access = o.cpu_access;
  desc.misc_flags = shape.cube ? (o.misc_flags | gpu::kMiscTextureCube) : (o.misc_flags & ~gpu::kMiscTextureCube);
  const uint32_t count = static_cast<uint32_t>(subs.data.size());
  gpu::Texture* texture = nullptr;
  int32_t r;
  if (shape.dimension == kDimension1D) {
    r = device->CreateTexture1D(desc, subs.data.data(), count, &texture);
  } else if (shape.dimension == kDimension3D) {
    r = device->CreateTexture3D(desc, subs.data.data(), count, &texture);
  } else {
    r = device->CreateTexture2D(desc, subs.data.data(), count, &texture);
  }
  if (r < 0) return r;
  if (out_view) {
    gpu::ViewDesc v = ViewFor(shape, mips);
    v.format = desc.format;
    r = device->CreateShaderResourceView(texture, &v, out_view);
    if (r < 0) {
      texture->Release();
      return r;
    }
  }
  if (out_texture) {
    *out_texture = texture;
  } else {
    texture->Release();
  }
  return gpu::kOk;
}

}  // namespace

Format DdsFormatToDxgi(const DdsPixelFormat& pf) {
  if (pf.flags & kDdsPixelFormatRgb) {
    if (pf.bit_count == 32) {
      if (Masks(pf, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return Format::kR8G8B8A8Unorm;
      if (Masks(pf, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return Format::kB8G8R8A8Unorm;
      if (Masks(pf, 0xFF0000, 0xFF00, 0xFF, 0)) return Format::kB8G8R8X8Unorm;
      if (Masks(pf, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return Format::kR10G10B10A2Unorm;
      if (Masks(pf, 0xFFFF, 0xFFFF0000, 0, 0)) return Format::kR16G16Unorm;
      if (Masks(pf, 0xFFFFFFFF, 0, 0, 0)) return Format::kR32Float;
    } else if (pf.bit_count == 16) {
      if (Masks(pf, 0x7C00, 0x3E0, 0x1F, 0x8000)) return Format::kB5G5R5A1Unorm;
      if (Masks(pf, 0xF800, 0x7E0, 0x1F, 0)) return Format::kB5G6R5Unorm;
      if (Masks(pf, 0xF00, 0xF0, 0xF, 0xF000)) return Format::kB4G4R4A4Unorm;
    }
    return Format::kUnknown;
  }
  if (pf.flags & kDdsPixelFormatLuminance) {
    if (pf.bit_count == 8 && Masks(pf, 0xFF, 0, 0, 0)) return Format::kR8Unorm;
    if (pf.bit_count == 16) {
      if (Masks(pf, 0xFFFF, 0, 0, 0)) return Format::kR16Unorm;
      if (Masks(pf, 0xFF, 0, 0, 0xFF00)) return Format::kR8G8Unorm;
    }
    return Format::kUnknown;
  }
  if (pf.flags & kDdsPixelFormatAlpha) return pf.bit_count == 8 ? Format::kA8Unorm : Format::kUnknown;
  if (pf.flags & kDdsPixelFormatSigned) {
    if (pf.bit_count == 16 && Masks(pf, 0xFF, 0xFF00, 0, 0)) return Format::kR8G8Snorm;
    if (pf.bit_count == 32) {
      if (Masks(pf, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return Format::kR8G8B8A8Snorm;
      if (Masks(pf, 0xFFFF, 0xFFFF0000, 0, 0)) return Format::kR16G16Snorm;
    }
    return Format::kUnknown;
  }
  if (pf.flags & kDdsPixelFormatFourCc) {
    switch (pf.four_cc) {
      case DdsFourCc('D', 'X', 'T', '1'): return Format::kBC1Unorm;
      case DdsFourCc('D', 'X', 'T', '2'): case DdsFourCc('D', 'X', 'T', '3'): return Format::kBC2Unorm;
      case DdsFourCc('D', 'X', 'T', '4'): case DdsFourCc('D', 'X', 'T', '5'): return Format::kBC3Unorm;
      case DdsFourCc('A', 'T', 'I', '1'): case DdsFourCc('B', 'C', '4', 'U'): return Format::kBC4Unorm;
      case DdsFourCc('B', 'C', '4', 'S'): return Format::kBC4Snorm;
      case DdsFourCc('A', 'T', 'I', '2'): case DdsFourCc('B', 'C', '5', 'U'): return Format::kBC5Unorm;
      case DdsFourCc('B', 'C', '5', 'S'): return Format::kBC5Snorm;
      case DdsFourCc('R', 'G', 'B', 'G'): return Format::kR8G8B8G8Unorm;
      case DdsFourCc('G', 'R', 'G', 'B'): return Format::kG8R8G8B8Unorm;
      case DdsFourCc('Y', 'U', 'Y', '2'): return Format::kYuy2;
      case 36: return Format::kR16G16B16A16Unorm;
      case 110: return Format::kR16G16B16A16Snorm;
      case 111: return Format::kR16Float;
      case 112: return Format::kR16G16Float;
      case 113: return Format::kR16G16B16A16Float;
      case 114: return Format::kR32Float;
      case 115: return Format::kR32G32Float;
      case 116: return Format::kR32G32B32A32Float;
      default: return Format::kUnknown;
    }
  }
  return Format::kUnknown;
}

uint32_t BitsPerPixel(Format format) {
  const uint32_t f = static_cast<uint32_t>(format);
  if (f >= 1 && f <= 4) return 128;
  if (f >= 5 && f <= 8) return 96;
  if (f >= 9 && f <= 22) return 64;
  if (f >= 23 && f <= 47) return 32;
  if (f >= 48 && f <= 59) return 16;
  if (f >= 60 && f <= 65) return 8;
  switch (format) {
    case Format::kR1Unorm: return 1;
    case Format::kR9G9B9E5SharedExp: case Format::kR8G8B8G8Unorm: case Format::kG8R8G8B8Unorm: return 32;
    case Format::kBC1Typeless: case Format::kBC1Unorm: case Format::kBC1UnormSrgb:
    case Format::kBC4Typeless: case Format::kBC4Unorm: case Format::kBC4Snorm:
      return 4;
    case Format::kB5G6R5Unorm: case Format::kB5G5R5A1Unorm: case Format::kB4G4R4A4Unorm: case Format::kA8P8:
      return 16;
    case Format::kAyuv: case Format::kY410: case Format::kYuy2: return 32;
    case Format::kY416: case Format::kY210: case Format::kY216: return 64;
    case Format::kNv12: case Format::kOpaque420: case Format::kNv11: return 12;
    case Format::kP010: case Format::kP016: return 24;
    case Format::kAi44: case Format::kIa44: case Format::kP8: return 8;
    default: break;
  }
  if (f >= 73 && f <= 78) return 8;   // BC2, BC3
  if (f >= 82 && f <= 84) return 8;   // BC5
  if (f >= 87 && f <= 93) return 32;  // 8-bit BGRA family
  if (f >= 94 && f <= 99) return 8;   // BC6H, BC7
  return 0;
}

DdsSurface DdsSurfaceSize(uint32_t width, uint32_t height, Format format) {
  DdsSurface s;
  const uint64_t w = width, h = height;
  if (const uint32_t block = BlockBytes(format)) {
    const uint64_t bw = std::max<uint64_t>(1, (w + 3) / 4), bh = std::max<uint64_t>(1, (h + 3) / 4);
    s.row_bytes = bw * block;
    s.rows = bh;
  } else if (format == Format::kR8G8B8G8Unorm || format == Format::kG8R8G8B8Unorm || format == Format::kYuy2 ||
             format == Format::kY210 || format == Format::kY216) {
    const uint64_t bytes = (format == Format::kY210 || format == Format::kY216) ? 8 : 4;
    s.row_bytes = ((w + 1) / 2) * bytes;
    s.rows = h;
  } else if (format == Format::kNv12 || format == Format::kOpaque420 || format == Format::kP010 ||
             format == Format::kP016) {
    const uint64_t bytes = (format == Format::kNv12 || format == Format::kOpaque420) ? 2 : 4;
    s.row_bytes = ((w + 1) / 2) * bytes;
    s.rows = h + (h + 1) / 2;
  } else if (format == Format::kNv11) {
    s.row_bytes = ((w + 3) / 4) * 4;
    s.rows = h * 2;
  } else {
    s.row_bytes = (uint64_t(BitsPerPixel(format)) * w + 7) / 8;
    s.rows = h;
  }
  s.bytes = s.row_bytes * s.rows;
  return s;
}

Format SrgbVariantOf(Format format) {
  switch (format) {
    case Format::kR8G8B8A8Unorm: return Format::kR8G8B8A8UnormSrgb;
    case Format::kBC1Unorm: return Format::kBC1UnormSrgb;
    case Format::kBC2Unorm: return Format::kBC2UnormSrgb;
    case Format::kBC3Unorm: return Format::kBC3UnormSrgb;
    case Format::kB8G8R8A8Unorm: return Format::kB8G8R8A8UnormSrgb;
    case Format::kB8G8R8X8Unorm: return Format::kB8G8R8X8UnormSrgb;
    case Format::kBC7Unorm: return Format::kBC7UnormSrgb;
    default: return format;
  }
}

int32_t BuildDdsSubresources(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t array_size,
                             Format format, uint64_t max_size, const uint8_t* data, uint64_t size,
                             DdsSubresources* out) {
  *out = DdsSubresources{};
  try {
    out->data.reserve(uint64_t(mips) * array_size);
  } catch (const std::bad_alloc&) {
    return gpu::kOutOfMemory;
  }
  uint64_t cursor = 0;
  for (uint32_t item = 0; item < array_size; ++item) {
    uint32_t w = width, h = height, d = depth;
    for (uint32_t mip = 0; mip < mips; ++mip) {
      const DdsSurface s = DdsSurfaceSize(w, h, format);
      const uint64_t level_bytes = s.bytes * d;
      if (mips <= 1 || max_size == 0 || (w <= max_size && h <= max_size && d <= max_size)) {
        if (out->width == 0) {
          out->width = w;
          out->height = h;
          out->depth = d;
        }
        gpu::SubresourceData sub;
        sub.data = data + cursor;
        sub.row_pitch = static_cast<uint32_t>(s.row_bytes);
        sub.slice_pitch = static_cast<uint32_t>(s.bytes);
        out->data.push_back(sub);
      } else if (item == 0) {
        ++out->skipped;
      }
      // The level must lie inside the data whether it is used or not.
      if (level_bytes > size - cursor) return kResultHandleEof;
      cursor += level_bytes;
      w = std::max(w >> 1, 1u);
      h = std::max(h >> 1, 1u);
      d = std::max(d >> 1, 1u);
    }
  }
  return out->data.empty() ? gpu::kFail : gpu::kOk;
}

int32_t CreateTextureFromDdsHeader(gpu::Device* device, const DdsHeader& header, const DdsHeaderDx10* dx10,
                                   const uint8_t* texels, uint64_t size, const DdsLoadOptions& options,
                                   gpu::Resource** out_texture, gpu::ShaderResourceView** out_view) {
  Shape s{};
  s.width = header.width;
  s.height = header.height;
  s.depth = header.depth;
  s.mips = header.mip_count == 0 ? 1 : header.mip_count;
  s.array_size = 1;
  s.dimension = kDimension2D;
  if (dx10) {
    s.array_size = dx10->array_size;
    if (s.array_size == 0) return kResultInvalidData;
    s.format = static_cast<Format>(dx10->format);
    if ((dx10->format >= 111 && dx10->format <= 114) || BitsPerPixel(s.format) == 0) return kResultNotSupported;
    switch (dx10->resource_dimension) {
      case kDimension1D:
        if ((header.flags & kDdsHeaderHeight) && s.height != 1) return kResultInvalidData;
        s.height = s.depth = 1;
        break;
      case kDimension2D:
        if (dx10->misc_flags & kDdsMiscCube) {
          if (s.array_size > 0xFFFFFFFFu / 6) return kResultNotSupported;
          s.array_size *= 6;
          s.cube = true;
        }
        s.depth = 1;
        break;
      case kDimension3D:
        if (!(header.flags & kDdsHeaderVolume)) return kResultInvalidData;
        if (s.array_size > 1) return kResultNotSupported;
        break;
      default:
        return kResultNotSupported;
    }
    s.dimension = dx10->resource_dimension;
  } else {
    s.format = DdsFormatToDxgi(header.pixel_format);
    if (s.format == Format::kUnknown) return kResultNotSupported;
    if (header.flags & kDdsHeaderVolume) {
      s.dimension = kDimension3D;
    } else {
      if (header.caps2 & kDdsCaps2Cube) {
        if ((header.caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces) return kResultNotSupported;
        s.array_size = 6;
        s.cube = true;
      }
      s.depth = 1;
    }
  }
  // A zero-sized top level has no texels of its own: with a size limit it would be
  // dropped and the texture made from bytes of the other levels.
  if (s.width == 0 || s.height == 0 || s.depth == 0) return kResultInvalidData;
  if (s.mips > gpu::kMaxMipLevels) return kResultNotSupported;
  switch (s.dimension) {
    case kDimension1D:
      if (s.array_size > gpu::kMaxTextureArraySize || s.width > gpu::kMaxTexture1D2DSize) return kResultNotSupported;
      break;
    case kDimension2D:
      if (s.array_size > gpu::kMaxTextureArraySize || s.width > gpu::kMaxTexture1D2DSize ||
          s.height > gpu::kMaxTexture1D2DSize)
        return kResultNotSupported;
      break;
    default:
      if (s.array_size > 1 || s.width > gpu::kMaxTexture3DSize || s.height > gpu::kMaxTexture3DSize ||
          s.depth > gpu::kMaxTexture3DSize)
        return kResultNotSupported;
      break;
  }

  DdsSubresources subs;
  int32_t r = BuildDdsSubresources(s.width, s.height, s.depth, s.mips, s.array_size, s.format, options.max_size,
                                   texels, size, &subs);
  if (r < 0) return r;
  r = CreateDdsViews(device, s, subs, options, out_texture, out_view);
  if (r < 0 && options.max_size == 0 && s.mips > 1) {
    // Retry with the largest size the device's feature level is sure to take.
    uint64_t limit;
    const uint32_t level = device->GetFeatureLevel();
    if (level == 0x9100 || level == 0x9200) {
      limit = s.cube ? 512 : (s.dimension == kDimension3D ? 256 : 2048);
    } else if (level == 0x9300) {
      limit = s.dimension == kDimension3D ? 256 : 4096;
    } else {
      limit = s.dimension == kDimension3D ? 2048 : 8192;
    }
    r = BuildDdsSubresources(s.width, s.height, s.depth, s.mips, s.array_size, s.format, limit, texels, size, &subs);
    if (r >= 0) r = CreateDdsViews(device, s, subs, options, out_texture, out_view);
  }
  return r;
}

int32_t LoadDdsImageEx(gpu::Device* device, const void* data, uint64_t size, const DdsLoadOptions& options,
                       gpu::Resource** texture, gpu::ShaderResourceView** view, uint32_t* alpha_mode) {
  if (texture) *texture = nullptr;
  if (view) *view = nullptr;
  if (alpha_mode) *alpha_mode = 0;
  if (!device || !data || (!texture && !view)) return gpu::kInvalidArg;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size < 4 + sizeof(DdsHeader)) return gpu::kFail;
  uint32_t magic;
  std::memcpy(&magic, bytes, 4);
  DdsHeader header;
  std::memcpy(&header, bytes + 4, sizeof header);
  if (magic != kDdsMagic || header.size != sizeof(DdsHeader) || header.pixel_format.size != sizeof(DdsPixelFormat))
    return gpu::kFail;
  uint64_t offset = 4 + sizeof(DdsHeader);
  DdsHeaderDx10 dx10;
  const bool has_dx10 = (header.pixel_format.flags & kDdsPixelFormatFourCc) &&
                        header.pixel_format.four_cc == DdsFourCc('D', 'X', '1', '0');
  if (has_dx10) {
    if (size < offset + sizeof(DdsHeaderDx10)) return gpu::kFail;
    std::memcpy(&dx10, bytes + offset, sizeof dx10);
    offset += sizeof(DdsHeaderDx10);
  }
  const int32_t r = CreateTextureFromDdsHeader(device, header, has_dx10 ? &dx10 : nullptr, bytes + offset,
                                               size - offset, options, texture, view);
  if (r >= 0 && alpha_mode) {
    if (has_dx10) {
      const uint32_t mode = dx10.misc_flags2 & 7;
      if (mode >= 1 && mode <= 4) *alpha_mode = mode;
    } else if (header.pixel_format.four_cc == DdsFourCc('D', 'X', 'T', '2') ||
               header.pixel_format.four_cc == DdsFourCc('D', 'X', 'T', '4')) {
      *alpha_mode = 2;
    }
  }
  return r;
}

int32_t LoadDdsImage(gpu::Device* device, const void* data, uint64_t size, gpu::Resource** texture,
                     gpu::ShaderResourceView** view, uint64_t max_size, uint32_t* alpha_mode) {
  DdsLoadOptions options;
  options.max_size = max_size;
  return LoadDdsImageEx(device, data, size, options, texture, view, alpha_mode);
}

}  // namespace qor::gfx
