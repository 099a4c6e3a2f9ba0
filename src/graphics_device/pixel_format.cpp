#include "graphics_device/pixel_format.h"

namespace qor::gfx {
namespace {

using host::gpu::Format;

struct Entry {
  uint8_t dxgi;
  uint8_t bits;
};

constexpr Entry kTable[kEngineFormatCount] = {
    {2, 128}, {3, 128}, {4, 128}, {6, 96}, {7, 96}, {8, 96},
    {10, 64}, {11, 64}, {12, 64}, {13, 64}, {14, 64},
    {16, 64}, {17, 64}, {18, 64}, {20, 64},
    {28, 32}, {29, 32}, {30, 32}, {31, 32}, {32, 32},
    {24, 32}, {25, 32}, {26, 32},
    {34, 32}, {35, 32}, {36, 32}, {37, 32}, {38, 32},
    {40, 32}, {41, 32}, {42, 32}, {43, 32}, {44, 32}, {45, 32},
    {48, 16}, {49, 16}, {50, 16}, {51, 16}, {52, 16},
    {53, 16}, {54, 16}, {55, 16}, {56, 16}, {57, 16}, {58, 16}, {59, 16},
    {85, 16}, {86, 16},
    {61, 8}, {62, 8}, {63, 8}, {64, 8},
    {71, 4}, {72, 4}, {74, 8}, {75, 8}, {77, 8}, {78, 8},
    {80, 4}, {81, 4}, {83, 8}, {84, 8}, {95, 8}, {96, 8}, {98, 8}, {99, 8},
    {0, 32}, {0, 0},
};

struct Inverse {
  uint8_t engine[100];
  constexpr Inverse() : engine() {
    for (auto& e : engine) e = kFormatNone;
    for (uint32_t i = 0; i < kFormatNoDevice; ++i) engine[kTable[i].dxgi] = static_cast<uint8_t>(i);
  }
};
constexpr Inverse kInverse;

}  // namespace

Format EngineToDxgiFormat(uint32_t f) {
  return f < kEngineFormatCount ? static_cast<Format>(kTable[f].dxgi) : Format::kUnknown;
}

uint32_t EngineFormatBits(uint32_t f) { return f < kEngineFormatCount ? kTable[f].bits : 0; }

uint32_t DxgiToEngineFormat(Format format) {
  auto v = static_cast<uint32_t>(format);
  return v >= 2 && v <= 99 ? kInverse.engine[v] : kFormatNone;
}

Format DepthTextureFormat(Format d) {
  switch (d) {
    case Format::kD32FloatS8X24Uint: return Format::kR32G8X24Typeless;
    case Format::kD32Float: return Format::kR32Typeless;
    case Format::kD24UnormS8Uint: return Format::kR24G8Typeless;
    case Format::kD16Unorm: return Format::kR16Typeless;
    default: return Format::kUnknown;
  }
}

Format DepthReadableFormat(Format d) {
  switch (d) {
    case Format::kD32FloatS8X24Uint: return Format::kR32FloatX8X24Typeless;
    case Format::kD32Float: return Format::kR32Float;
    case Format::kD24UnormS8Uint: return Format::kR24UnormX8Typeless;
    case Format::kD16Unorm: return Format::kR16Unorm;
    default: return Format::kUnknown;
  }
}

Format StencilReadableFormat(Format d) {
  switch (d) {
    case Format::kD32FloatS8X24Uint: return Format::kX32TypelessG8X24Uint;
    case Format::kD24UnormS8Uint: return Format::kX24TypelessG8Uint;
    default: return Format::kUnknown;
  }
}

bool DepthHasStencil(Format d) { return d == Format::kD32FloatS8X24Uint || d == Format::kD24UnormS8Uint; }

}  // namespace qor::gfx
