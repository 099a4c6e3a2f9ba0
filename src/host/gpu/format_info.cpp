#include "host/gpu/format_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace host::gpu {
namespace {

using K = ChannelKind;
using F = Format;

struct Table {
  FormatInfo info[kFormatCount];

  FormatInfo& Add(F f, uint32_t bits, F family) {
    FormatInfo& i = info[static_cast<uint32_t>(f)];
    i.bits = bits;
    i.family = family;
    i.known = true;
    i.typeless = (f == family) && family != F::kUnknown && IsTypelessNumber(f);
    return i;
  }
  static bool IsTypelessNumber(F f) {
    switch (f) {
      case F::kR32G32B32A32Typeless: case F::kR32G32B32Typeless: case F::kR16G16B16A16Typeless:
      case F::kR32G32Typeless: case F::kR32G8X24Typeless: case F::kR10G10B10A2Typeless:
      case F::kR8G8B8A8Typeless: case F::kR16G16Typeless: case F::kR32Typeless:
      case F::kR24G8Typeless: case F::kR8G8Typeless: case F::kR16Typeless: case F::kR8Typeless:
      case F::kBC1Typeless: case F::kBC2Typeless: case F::kBC3Typeless: case F::kBC4Typeless:
      case F::kBC5Typeless: case F::kB8G8R8A8Typeless: case F::kB8G8R8X8Typeless:
      case F::kBC6HTypeless: case F::kBC7Typeless:
        return true;
      default:
        return false;
    }
  }
  static void Channels(FormatInfo& i, std::initializer_list<Channel> list) {
    i.channel_count = 0;
    for (const Channel& c : list) i.channels[i.channel_count++] = c;
  }
  // n channels of `bits` each, red first.
  void Uniform(F f, F family, uint32_t n, uint8_t bits, K kind) {
    FormatInfo& i = Add(f, n * bits, family);
    for (uint32_t c = 0; c < n; ++c) {
      i.channels[c] = Channel{static_cast<uint8_t>(c), bits, static_cast<uint8_t>(c * bits), kind};
    }
    i.channel_count = static_cast<uint8_t>(n);
    if (kind == K::kSrgb) {
      i.srgb = true;
      if (n == 4) i.channels[3].kind = K::kUnorm;
    }
  }
  // A group: typeless, then the listed kinds in numbering order.
  void Group(F typeless, uint32_t n, uint8_t bits, std::initializer_list<K> kinds) {
    Uniform(typeless, typeless, n, bits, K::kTypeless);
    uint32_t v = static_cast<uint32_t>(typeless);
    for (K k : kinds) Uniform(static_cast<F>(++v), typeless, n, bits, k);
  }
  void Blocks(F typeless, uint32_t bits, uint32_t members, bool srgb_last) {
    uint32_t v = static_cast<uint32_t>(typeless);
    for (uint32_t m = 0; m <= members; ++m) {
      FormatInfo& i = Add(static_cast<F>(v + m), bits, typeless);
      i.block = true;
      i.srgb = srgb_last && m == members;
    }
  }

  Table() {
    Group(F::kR32G32B32A32Typeless, 4, 32, {K::kFloat, K::kUint, K::kSint});
    Group(F::kR32G32B32Typeless, 3, 32, {K::kFloat, K::kUint, K::kSint});
    Group(F::kR16G16B16A16Typeless, 4, 16, {K::kFloat, K::kUnorm, K::kUint, K::kSnorm, K::kSint});
    Group(F::kR32G32Typeless, 2, 32, {K::kFloat, K::kUint, K::kSint});

    const F d32s8 = F::kR32G8X24Typeless;
    Channels(Add(d32s8, 64, d32s8), {{0, 32, 0, K::kTypeless}, {1, 8, 32, K::kTypeless}});
    FormatInfo& ds64 = Add(F::kD32FloatS8X24Uint, 64, d32s8);
    Channels(ds64, {{0, 32, 0, K::kFloat}, {1, 8, 32, K::kUint}});
    ds64.depth = ds64.stencil = true;
    Channels(Add(F::kR32FloatX8X24Typeless, 64, d32s8), {{0, 32, 0, K::kFloat}});
    Channels(Add(F::kX32TypelessG8X24Uint, 64, d32s8), {{1, 8, 32, K::kUint}});

    const F rgb10 = F::kR10G10B10A2Typeless;
    for (auto [f, k] : {std::pair{rgb10, K::kTypeless}, {F::kR10G10B10A2Unorm, K::kUnorm},
                        {F::kR10G10B10A2Uint, K::kUint}}) {
      Channels(Add(f, 32, rgb10), {{0, 10, 0, k}, {1, 10, 10, k}, {2, 10, 20, k}, {3, 2, 30, k}});
    }
    Channels(Add(F::kR11G11B10Float, 32, F::kR11G11B10Float),
             {{0, 11, 0, K::kFloat}, {1, 11, 11, K::kFloat}, {2, 10, 22, K::kFloat}});

    Group(F::kR8G8B8A8Typeless, 4, 8, {K::kUnorm, K::kSrgb, K::kUint, K::kSnorm, K::kSint});
    Group(F::kR16G16Typeless, 2, 16, {K::kFloat, K::kUnorm, K::kUint, K::kSnorm, K::kSint});
    Group(F::kR32Typeless, 1, 32, {K::kFloat, K::kFloat, K::kUint, K::kSint});
    info[static_cast<uint32_t>(F::kD32Float)].depth = true;

    const F d24 = F::kR24G8Typeless;
    Channels(Add(d24, 32, d24), {{0, 24, 0, K::kTypeless}, {1, 8, 24, K::kTypeless}});
    FormatInfo& ds32 = Add(F::kD24UnormS8Uint, 32, d24);
    Channels(ds32, {{0, 24, 0, K::kUnorm}, {1, 8, 24, K::kUint}});
    ds32.depth = ds32.stencil = true;
    Channels(Add(F::kR24UnormX8Typeless, 32, d24), {{0, 24, 0, K::kUnorm}});
    Channels(Add(F::kX24TypelessG8Uint, 32, d24), {{1, 8, 24, K::kUint}});

    Group(F::kR8G8Typeless, 2, 8, {K::kUnorm, K::kUint, K::kSnorm, K::kSint});
    Group(F::kR16Typeless, 1, 16,
          {K::kFloat, K::kUnorm, K::kUnorm, K::kUint, K::kSnorm, K::kSint});
    info[static_cast<uint32_t>(F::kD16Unorm)].depth = true;
    Group(F::kR8Typeless, 1, 8, {K::kUnorm, K::kUint, K::kSnorm, K::kSint});
    Channels(Add(F::kA8Unorm, 8, F::kA8Unorm), {{3, 8, 0, K::kUnorm}});

    Add(F::kR9G9B9E5SharedExp, 32, F::kR9G9B9E5SharedExp);
    Add(F::kR8G8B8G8Unorm, 32, F::kR8G8B8G8Unorm).pair = true;
    Add(F::kG8R8G8B8Unorm, 32, F::kG8R8G8B8Unorm).pair = true;

    Blocks(F::kBC1Typeless, 64, 2, true);
    Blocks(F::kBC2Typeless, 128, 2, true);
    Blocks(F::kBC3Typeless, 128, 2, true);
    Blocks(F::kBC4Typeless, 64, 2, false);
    Blocks(F::kBC5Typeless, 128, 2, false);

    Channels(Add(F::kB5G6R5Unorm, 16, F::kB5G6R5Unorm),
             {{2, 5, 0, K::kUnorm}, {1, 6, 5, K::kUnorm}, {0, 5, 11, K::kUnorm}});
    Channels(Add(F::kB5G5R5A1Unorm, 16, F::kB5G5R5A1Unorm),
             {{2, 5, 0, K::kUnorm}, {1, 5, 5, K::kUnorm}, {0, 5, 10, K::kUnorm},
              {3, 1, 15, K::kUnorm}});
    const F bgra = F::kB8G8R8A8Typeless;
    const F bgrx = F::kB8G8R8X8Typeless;
    for (auto [f, fam, k, a] :
         {std::tuple<F, F, K, bool>{bgra, bgra, K::kTypeless, true}, {F::kB8G8R8A8Unorm, bgra, K::kUnorm, true},
          {F::kB8G8R8A8UnormSrgb, bgra, K::kSrgb, true}, {bgrx, bgrx, K::kTypeless, false},
          {F::kB8G8R8X8Unorm, bgrx, K::kUnorm, false},
          {F::kB8G8R8X8UnormSrgb, bgrx, K::kSrgb, false}}) {
      FormatInfo& i = Add(f, 32, fam);
      K alpha = k == K::kSrgb ? K::kUnorm : k;
      if (a) {
        Channels(i, {{2, 8, 0, k}, {1, 8, 8, k}, {0, 8, 16, k}, {3, 8, 24, alpha}});
      } else {
        Channels(i, {{2, 8, 0, k}, {1, 8, 8, k}, {0, 8, 16, k}});
      }
      i.srgb = k == K::kSrgb;
    }
    Add(F::kR10G10B10XrBiasA2Unorm, 32, F::kR10G10B10XrBiasA2Unorm);
    Blocks(F::kBC6HTypeless, 128, 2, false);
    Blocks(F::kBC7Typeless, 128, 2, true);
    Channels(Add(F::kAyuv, 32, F::kAyuv), {{2, 8, 0, K::kUnorm}, {1, 8, 8, K::kUnorm},
                                           {0, 8, 16, K::kUnorm}, {3, 8, 24, K::kUnorm}});
    Add(F::kYuy2, 32, F::kYuy2).pair = true;
    Channels(Add(F::kB4G4R4A4Unorm, 16, F::kB4G4R4A4Unorm),
             {{2, 4, 0, K::kUnorm}, {1, 4, 4, K::kUnorm}, {0, 4, 8, K::kUnorm},
              {3, 4, 12, K::kUnorm}});
  }
};

const Table& TheTable() {
  static const Table table;
  return table;
}

void PutBits(uint8_t* element, uint32_t shift, uint32_t bits, uint64_t value) {
  for (uint32_t b = 0; b < bits; ++b) {
    uint32_t pos = shift + b;
    uint8_t mask = static_cast<uint8_t>(1u << (pos & 7));
    if ((value >> b) & 1) {
      element[pos >> 3] |= mask;
    } else {
      element[pos >> 3] &= static_cast<uint8_t>(~mask);
    }
  }
}

uint64_t EncodeChannel(const Channel& c, float v) {
  const uint64_t max = (c.bits >= 64) ? ~0ull : ((1ull << c.bits) - 1);
  switch (c.kind) {
    case K::kSrgb:
      v = LinearToSrgb(v);
      [[fallthrough]];
    case K::kUnorm: {
      double x = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0);
      return std::min(max, static_cast<uint64_t>(std::floor(x * static_cast<double>(max) + 0.5)));
    }
    case K::kSnorm: {
      double x = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), -1.0, 1.0);
      const double scale = static_cast<double>((1ull << (c.bits - 1)) - 1);
      auto s = static_cast<int64_t>(std::nearbyint(x * scale));
      return static_cast<uint64_t>(s) & max;
    }
    case K::kFloat: {
      if (c.bits == 32) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
      }
      if (c.bits == 16) return FloatToHalf(v);
      return FloatToSmallFloat(v, c.bits - 5);
    }
    case K::kUint: {
      double x = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0,
                                                   static_cast<double>(max));
      return static_cast<uint64_t>(x);
    }
    case K::kSint: {
      const double hi = static_cast<double>((1ll << (c.bits - 1)) - 1);
      double x = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), -hi - 1.0, hi);
      return static_cast<uint64_t>(static_cast<int64_t>(x)) & max;
    }
    default:
      return 0;
  }
}

}  // namespace

const FormatInfo& GetFormatInfo(Format format) {
  static const FormatInfo none{};
  uint32_t v = static_cast<uint32_t>(format);
  return v < kFormatCount ? TheTable().info[v] : none;
}

bool ViewFormatCompatible(Format resource, Format view) {
  if (resource == view) return true;
  const FormatInfo& r = GetFormatInfo(resource);
  return r.typeless && GetFormatInfo(view).known && GetFormatInfo(view).family == resource;
}

bool CopyCompatible(Format a, Format b) {
  if (a == b) return true;
  const FormatInfo& ia = GetFormatInfo(a);
  const FormatInfo& ib = GetFormatInfo(b);
  return ia.known && ib.known && ia.family == ib.family;
}

Footprint ComputeFootprint(Format format, uint32_t width, uint32_t height, uint32_t depth) {
  const FormatInfo& i = GetFormatInfo(format);
  Footprint f;
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  depth = std::max(depth, 1u);
  if (i.block) {
    f.row_pitch = ((width + 3) / 4) * (i.bits / 8);
    f.rows = (height + 3) / 4;
  } else if (i.pair) {
    f.row_pitch = ((width + 1) / 2) * 4;
    f.rows = height;
  } else {
    f.row_pitch = static_cast<uint32_t>((static_cast<uint64_t>(width) * i.bits + 7) / 8);
    f.rows = height;
  }
  f.depth_pitch = f.row_pitch * f.rows;
  f.bytes = static_cast<uint64_t>(f.depth_pitch) * depth;
  return f;
}

uint32_t ElementBytes(Format format) {
  const FormatInfo& i = GetFormatInfo(format);
  if (!i.known || i.block || i.pair) return i.block || i.pair ? i.bits / 8 : 0;
  return i.bits / 8;
}

bool EncodeColor(Format format, const float rgba[4], uint8_t* element) {
  const FormatInfo& i = GetFormatInfo(format);
  if (!i.known || i.typeless || i.depth || i.block || i.pair || i.channel_count == 0) return false;
  for (uint8_t c = 0; c < i.channel_count; ++c) {
    if (i.channels[c].kind == K::kTypeless) return false;
  }
  std::memset(element, 0, i.bits / 8);
  for (uint8_t c = 0; c < i.channel_count; ++c) {
    const Channel& ch = i.channels[c];
    PutBits(element, ch.shift, ch.bits, EncodeChannel(ch, rgba[ch.component]));
  }
  return true;
}

bool EncodeDepthStencil(Format format, uint32_t flags, float depth, uint8_t stencil,
                        uint8_t* element) {
  const FormatInfo& i = GetFormatInfo(format);
  if (!i.depth) return false;
  for (uint8_t c = 0; c < i.channel_count; ++c) {
    const Channel& ch = i.channels[c];
    if (ch.component == 0 && (flags & kClearDepth)) {
      PutBits(element, ch.shift, ch.bits, EncodeChannel(ch, depth));
    } else if (ch.component == 1 && (flags & kClearStencil)) {
      PutBits(element, ch.shift, ch.bits, stencil);
    }
  }
  return true;
}

bool DepthStencilClearMask(Format format, uint32_t flags, uint8_t* mask) {
  const FormatInfo& i = GetFormatInfo(format);
  if (!i.depth) return false;
  std::memset(mask, 0, i.bits / 8);
  for (uint8_t c = 0; c < i.channel_count; ++c) {
    const Channel& ch = i.channels[c];
    if ((ch.component == 0 && (flags & kClearDepth)) || (ch.component == 1 && (flags & kClearStencil))) {
      PutBits(mask, ch.shift, ch.bits, ~0ull);
    }
  }
  return true;
}

uint16_t FloatToHalf(float value) {
  uint32_t u;
  std::memcpy(&u, &value, 4);
  const uint32_t sign = (u >> 16) & 0x8000u;
  const uint32_t mag = u & 0x7FFFFFFFu;
  if (mag > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u);  // NaN
  // The magnitude in the 5-bit-exponent, 10-bit-mantissa encoding, overflow gives infinity.
  uint32_t h = FloatToSmallFloat(std::fabs(value), 10);
  return static_cast<uint16_t>(sign | h);
}

uint32_t FloatToSmallFloat(float value, int mantissa_bits) {
  const uint32_t inf = 31u << mantissa_bits;
  if (std::isnan(value)) return inf | (1u << (mantissa_bits - 1));
  if (!(value > 0.0f)) return 0;  // unsigned: negatives and zero store 0
  uint32_t u;
  std::memcpy(&u, &value, 4);
  if (u >= 0x7F800000u) return inf;
  if (u < 0x38800000u) {  // below 2^-14: a denormal of the small format
    float scaled = std::ldexp(value, 14 + mantissa_bits);
    return static_cast<uint32_t>(std::nearbyint(scaled));
  }
  const uint32_t exponent = (u >> 23) - 127 + 15;
  const uint32_t shift = 23 - mantissa_bits;
  const uint32_t mantissa = u & 0x7FFFFFu;
  uint32_t m = mantissa >> shift;
  const uint32_t rest = mantissa & ((1u << shift) - 1);
  const uint32_t half = 1u << (shift - 1);
  uint32_t out = (exponent << mantissa_bits) + m;
  if (rest > half || (rest == half && (m & 1))) ++out;  // round to nearest even
  if (out >= inf) {
    // Half floats overflow to infinity; the 11- and 10-bit floats clamp to their largest value.
    return mantissa_bits == 10 ? inf : inf - 1;
  }
  return out;
}

float LinearToSrgb(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0.0f;
  if (value >= 1.0f) return 1.0f;
  if (value <= 0.0031308f) return value * 12.92f;
  return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

}  // namespace host::gpu
