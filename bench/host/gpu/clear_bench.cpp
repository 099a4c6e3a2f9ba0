// The reference device's clears against plain fills of the same bytes: a depth-stencil
// clear of a 2048x2048 target against memset, a colour clear of a 1920x1080 half-float
// target against a loop storing the encoded 8-byte pattern.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/gpu/context.h"
#include "host/gpu/device.h"

namespace {

using namespace host::gpu;

struct Target {
  Device* device = nullptr;
  Context* context = nullptr;
  Texture* texture = nullptr;
  View* view = nullptr;

  Target(Format format, uint32_t width, uint32_t height, bool depth) {
    CreateDevice(nullptr, kDriverHardware, 0, nullptr, 0, &device, nullptr, &context);
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = format;
    d.bind_flags = depth ? kBindDepthStencil : kBindRenderTarget;
    device->CreateTexture2D(d, nullptr, 0, &texture);
    if (depth) {
      DepthStencilView* v = nullptr;
      device->CreateDepthStencilView(texture, nullptr, &v);
      view = v;
    } else {
      RenderTargetView* v = nullptr;
      device->CreateRenderTargetView(texture, nullptr, &v);
      view = v;
    }
  }
  ~Target() {
    view->Release();
    texture->Release();
    context->Release();
    device->Release();
  }
  uint8_t* bytes() { return texture->subresource(0).bytes.data(); }
};

constexpr uint32_t kDepthSide = 2048;
constexpr uint32_t kColourWidth = 1920, kColourHeight = 1080;

void ClearDepthStencil(benchmark::State& state, Format format, uint32_t flags) {
  Target t(format, kDepthSide, kDepthSide, true);
  auto* dsv = static_cast<DepthStencilView*>(t.view);
  for (auto _ : state) {
    t.context->ClearDepthStencilView(dsv, flags, 1.0f, 0);
    benchmark::DoNotOptimize(t.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.texture->subresource(0).bytes.size()));
}

void MemsetDepth(benchmark::State& state, uint32_t element_bytes) {
  std::vector<uint8_t> bytes(size_t{kDepthSide} * kDepthSide * element_bytes);
  for (auto _ : state) {
    std::memset(bytes.data(), 0x3F, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void ClearRenderTarget(benchmark::State& state) {
  Target t(Format::kR16G16B16A16Float, kColourWidth, kColourHeight, false);
  auto* rtv = static_cast<RenderTargetView*>(t.view);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (auto _ : state) {
    t.context->ClearRenderTargetView(rtv, colour);
    benchmark::DoNotOptimize(t.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.texture->subresource(0).bytes.size()));
}

void PatternFill(benchmark::State& state) {
  std::vector<uint64_t> texels(size_t{kColourWidth} * kColourHeight);
  const uint64_t pattern = 0x3C003A0038003400ull;  // the half-float colour above
  for (auto _ : state) {
    std::fill(texels.begin(), texels.end(), pattern);
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(texels.size() * 8));
}

[[maybe_unused]] benchmark::internal::Benchmark* const kRegistered[] = {
    benchmark::RegisterBenchmark("BM_ClearDepthStencil/2048x2048/D32", ClearDepthStencil, Format::kD32Float,
                                 kClearDepth | kClearStencil),
    benchmark::RegisterBenchmark("BM_ClearDepthStencil/2048x2048/D24S8", ClearDepthStencil, Format::kD24UnormS8Uint,
                                 kClearDepth | kClearStencil),
    benchmark::RegisterBenchmark("BM_ClearDepthStencil/2048x2048/D24S8_depth_only", ClearDepthStencil,
                                 Format::kD24UnormS8Uint, kClearDepth),
    benchmark::RegisterBenchmark("BM_Memset/2048x2048/4_bytes", MemsetDepth, 4u),
    benchmark::RegisterBenchmark("BM_ClearRenderTarget/1920x1080/RGBA16F", ClearRenderTarget),
    benchmark::RegisterBenchmark("BM_PatternFill/1920x1080/8_bytes", PatternFill),
};

}  // namespace
