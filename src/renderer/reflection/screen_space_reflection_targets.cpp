#include <algorithm>

#include "renderer/frame/full_screen_pass.h"
#include "renderer/reflection/screen_space_reflection.h"

namespace mirra {
namespace {

constexpr uint32_t kResolveFormat = 6;  // R16G16B16A16 float
constexpr uint32_t kTraceFormat = 40;   // R16 float
constexpr uint32_t kBlurFormat = 22;    // R11G11B10 float

}  // namespace

ScreenSpaceReflection& GetScreenSpaceReflection() {
  static ScreenSpaceReflection state;
  return state;
}

void InitSSR(int32_t quality, qor::memory::AllocatorBase* allocator, uint32_t width, uint32_t height) {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  s.quality = quality;
  s.allocator = allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
  s.enabled = 1;
  CreateSSRTargets(width, height);
  for (uint32_t q = 0; q < 5; ++q)
    s.resolve_programs[q] = kSSRResolvePrograms[q] != 0 ? FindGraphicsProgram(kSSRResolvePrograms[q]) : nullptr;
  s.temporal = FindGraphicsProgram(kSSRTemporalProgram);
  s.composite = FindGraphicsProgram(kSSRCompositeProgram);
  s.blur_first = FindGraphicsProgram(kSSRBlurFirstProgram);
  s.blur_second = FindGraphicsProgram(kSSRBlurSecondProgram);
  s.downsample = FindGraphicsProgram(kSSRDownsampleProgram);
  s.ray_trace = FindGraphicsProgram(kSSRRayTraceProgram);
}

void CreateSSRTargets(uint32_t width, uint32_t height) {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  if (s.quality == 0) return;
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  s.history_index = 0;
  const uint32_t a = s.quality < 4 ? 2 : 1;
  const uint32_t b = s.quality == 1 ? 2 : 1;
  // No target is smaller than 1 x 1, however small the screen.
  const auto side = [](uint32_t v) { return std::max(v, 1u); };
  s.resolve.Create(kResolveFormat, side(w / a), side(h / a), 0, 1, 1, 1);
  s.trace.Create(kTraceFormat, side(w >> 2), side(h >> 2), 0, 1, 1, 1);
  for (qor::gfx::ColorBuffer& t : s.history) t.Create(kResolveFormat, side(w / b), side(h / b), 0, 1, 1, 1);
  if (s.quality > 1) {
    const float scale = std::max({1.0f, static_cast<float>(w) / 1920.0f, static_cast<float>(h) / 1080.0f});
    const float s2 = 2.0f * scale;
    const uint32_t bw = side(static_cast<uint32_t>(static_cast<float>(w) / s2));
    const uint32_t bh = side(static_cast<uint32_t>(static_cast<float>(h) / s2));
    uint32_t mips = 1;
    for (uint32_t m = std::max(bw, bh); m > 32; m /= 2) ++mips;
    s.blur_temporaries.Reset(mips, s.allocator);
    for (uint32_t i = 0; i < mips; ++i)
      s.blur_temporaries[i].Create(kBlurFormat, side(bw >> i), side(bh >> i), 0, 1, 1, 1);
    s.blur.Create(kBlurFormat, bw, bh, 0, 1, mips, 1);
    s.blur_views.Reset(mips, s.allocator);
    for (uint32_t i = 0; i < mips; ++i) qor::gfx::PixelBuffer::CreateMipLevelViews(s.blur_views[i], s.blur, i);
  }
  s.clear_history = 1;
}

void ReleaseSSRTargets() {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  s.resolve.Release();
  for (qor::gfx::ColorBuffer& t : s.history) t.Release();
  s.trace.Release();
  s.blur.Release();
  for (qor::gfx::ColorBuffer& v : s.blur_views) v.Release();
  for (qor::gfx::ColorBuffer& t : s.blur_temporaries) t.Release();
  s.blur_views.Release();
  s.blur_temporaries.Release();
}

void SetSSRQuality(int32_t quality, uint32_t width, uint32_t height) {
  ScreenSpaceReflection& s = GetScreenSpaceReflection();
  if (quality == s.quality) return;
  s.quality = quality;
  ReleaseSSRTargets();
  CreateSSRTargets(width, height);
}

}  // namespace mirra
