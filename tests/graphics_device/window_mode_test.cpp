#include "graphics_device/window_mode.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_device/resolution.h"
#include "host/gpu/testing.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

TEST(WindowModeMath, Letterbox) {
  const struct {
    PixelSize back, render;
    PresentRect want;
  } cases[] = {
      {{1920, 1080}, {1600, 1200}, {240, 0, 1440, 1080}},
      {{1920, 1200}, {1920, 1080}, {0, 60, 1920, 1080}},
      {{1280, 720}, {640, 360}, {0, 0, 1280, 720}},      // same aspect: the whole back buffer
      {{1920, 1080}, {1919, 1080}, {0, 0, 1920, 1080}},  // within 0.001
      {{1000, 1000}, {3, 1}, {0, 333, 1000, 333}},
      {{1, 1}, {0, 0}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPresentRectangle(c.back, c.render), c.want)
        << c.back.width << "x" << c.back.height << " " << c.render.width << "x" << c.render.height;
  }
  EXPECT_EQ(ScaledRenderSize({1280, 720}, 0.5f), (PixelSize{640, 360}));
  EXPECT_EQ(ScaledRenderSize({3, 1}, 0.25f), (PixelSize{1, 1}));  // never 0
  EXPECT_EQ(ScaledRenderSize({0, 0}, 1.0f), (PixelSize{1, 1}));
  EXPECT_EQ(RefreshRateHz(60000, 1001), 59u);
  EXPECT_EQ(RefreshRateHz(60, 0), 0u);
}

class FakeHost : public WindowModeHost {
 public:
  bool IsWindowActive() override { return active; }
  bool TakeDisplayChanged() override { return std::exchange(display_changed, false); }
  uint32_t WindowMode() override { return mode; }
  void SetWindowMode(uint32_t m) override {
    mode = m;
    ++mode_sets;
  }
  void SetClientSize(PixelSize size) override { client = size; }
  PixelSize ClientSize() override { return client; }
  PixelSize MonitorSize() override { return monitor; }
  void SetCursorMapping(const PresentRect& rect, float sx, float sy) override {
    cursor_rect = rect;
    cursor_scale_x = sx;
    cursor_scale_y = sy;
  }
  PixelSize FindClosestMode(PixelSize requested) override { return requested.width > 1920 ? monitor : requested; }
  void LeaveFullScreen() override { ++left_full_screen; }
  void ApplySwapChainResize(const SwapChainResize& r) override { resizes.push_back(r); }

  bool active = true;
  bool display_changed = false;
  uint32_t mode = 0;
  uint32_t mode_sets = 0;
  uint32_t left_full_screen = 0;
  PixelSize client{800, 600};
  PixelSize monitor{1920, 1080};
  PresentRect cursor_rect{};
  float cursor_scale_x = 0, cursor_scale_y = 0;
  std::vector<SwapChainResize> resizes;
};

std::vector<PixelSize> g_callbacks;
void RecordResize(uint32_t w, uint32_t h) { g_callbacks.push_back({w, h}); }

TEST(WindowModes, WindowedScaleMakesAnOffScreenBuffer) {
  FakeHost host;
  WindowModes modes;
  g_callbacks.clear();
  ASSERT_TRUE(modes.AddResizeCallback(&RecordResize));
  modes.RequestDisplayMode(0);
  modes.RequestBackBufferResize(1280, 720, 0.5f);
  modes.HandleWindowResize(host);
  ASSERT_EQ(host.resizes.size(), 1u);
  const SwapChainResize& r = host.resizes[0];
  EXPECT_EQ(r.back_buffer, (PixelSize{1280, 720}));
  EXPECT_EQ(r.render, (PixelSize{640, 360}));
  EXPECT_TRUE(r.off_screen);
  EXPECT_FALSE(r.full_screen);
  EXPECT_EQ(r.present, (PresentRect{0, 0, 1280, 720}));
  EXPECT_EQ(host.cursor_rect, (PresentRect{0, 0, 1280, 720}));
  EXPECT_FLOAT_EQ(host.cursor_scale_x, 0.5f);
  EXPECT_EQ(g_callbacks, (std::vector<PixelSize>{{640, 360}}));
  EXPECT_EQ(modes.pending.load(), 0u);
  EXPECT_EQ(modes.current, (PixelSize{1280, 720}));
  EXPECT_EQ(host.mode_sets, 0u);  // already windowed

  // Nothing pending: nothing happens.
  modes.HandleWindowResize(host);
  EXPECT_EQ(host.resizes.size(), 1u);
}

TEST(WindowModes, RequestsWaitForAnActiveWindowAndClampTheScale) {
  FakeHost host;
  host.active = false;
  WindowModes modes;
  modes.RequestBackBufferResize(1280, 720, 0.1f);
  EXPECT_FLOAT_EQ(modes.requested_scale, 0.25f);
  EXPECT_EQ(modes.pending.load(), kPendingBackBufferSize);
  modes.HandleWindowResize(host);
  EXPECT_TRUE(host.resizes.empty());
  host.active = true;
  modes.HandleWindowResize(host);
  ASSERT_EQ(host.resizes.size(), 1u);
  EXPECT_EQ(host.resizes[0].render, (PixelSize{320, 180}));
}

TEST(WindowModes, ExclusiveFullScreenIgnoresItsOwnDisplayChange) {
  FakeHost host;
  WindowModes modes;
  modes.RequestDisplayMode(1);
  modes.RequestBackBufferResize(1600, 1200, 1.0f);
  modes.HandleWindowResize(host);
  EXPECT_EQ(host.mode, 1u);
  ASSERT_EQ(host.resizes.size(), 1u);
  EXPECT_TRUE(host.resizes[0].full_screen);
  EXPECT_TRUE(host.resizes[0].change_full_screen);
  EXPECT_TRUE(modes.full_screen);
  EXPECT_TRUE(modes.own_mode_change);

  host.display_changed = true;  // caused by entering full screen
  modes.HandleWindowResize(host);
  EXPECT_EQ(host.resizes.size(), 1u);
  EXPECT_FALSE(modes.own_mode_change);

  host.display_changed = true;  // a real change from outside
  modes.HandleWindowResize(host);
  ASSERT_EQ(host.resizes.size(), 2u);
  EXPECT_EQ(host.resizes[1].render, (PixelSize{1600, 1200}));
  EXPECT_FALSE(host.resizes[1].change_full_screen);
}

TEST(WindowModes, BorderlessLeavesFullScreenAndLetterboxes) {
  FakeHost host;
  WindowModes modes;
  modes.RequestDisplayMode(1);
  modes.RequestBackBufferResize(1920, 1080, 1.0f);
  modes.HandleWindowResize(host);
  EXPECT_FALSE(host.resizes.back().off_screen);

  modes.RequestDisplayMode(2);
  modes.RequestBackBufferResize(1600, 1200, 1.0f);
  modes.HandleWindowResize(host);
  EXPECT_EQ(host.left_full_screen, 1u);
  EXPECT_FALSE(modes.full_screen);
  const SwapChainResize& r = host.resizes.back();
  EXPECT_EQ(r.back_buffer, (PixelSize{1920, 1080}));
  EXPECT_EQ(r.present, (PresentRect{240, 0, 1440, 1080}));
  EXPECT_TRUE(r.off_screen);
  EXPECT_EQ(host.client, (PixelSize{1920, 1080}));

  // Full screen lost outside the engine: the mode is applied again even though the
  // window reports it already.
  const uint32_t sets = host.mode_sets;
  modes.NoteFullscreenLost();
  modes.HandleWindowResize(host);
  EXPECT_EQ(host.mode_sets, sets + 1);
  EXPECT_EQ(modes.current, (PixelSize{1600, 1200}));  // kept without a size request
}

// The rendering thread notes a lost full screen while the main thread requests changes:
// no bit is lost.
TEST(WindowModes, BitsSetFromTwoThreadsAreAllKept) {
  WindowModes modes;
  std::thread rendering([&modes] {
    for (int i = 0; i < 1000; ++i) modes.NoteFullscreenLost();
  });
  for (int i = 0; i < 1000; ++i) modes.RequestDisplayMode(2);
  rendering.join();
  EXPECT_EQ(modes.pending.load(), kPendingDisplayMode | kPendingFullscreenLost);
  FakeHost host;
  modes.HandleWindowResize(host);
  EXPECT_EQ(modes.pending.load(), 0u);
}

TEST(DisplayModeLists, GrowthRule) {
  EXPECT_EQ(GrownCapacity(0, 1), 8u);
  EXPECT_EQ(GrownCapacity(8, 9), 12u);
  EXPECT_EQ(GrownCapacity(2, 40), 40u);
  DisplayModeList list;
  for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(list.Append({i, i, 60}));
  EXPECT_EQ(list.count(), 20u);
  EXPECT_EQ(list.capacity(), 27u);  // 8, 12, 18, 27
  EXPECT_EQ(list[19].width, 19u);
}

TEST(DisplayModeLists, EnumerationDedupesAcrossOutputs) {
  gpu::testing::Reset();
  gpu::AdapterConfig adapter;
  gpu::OutputConfig first, second;
  const gpu::Format f = gpu::Format::kR8G8B8A8Unorm;
  first.modes = {{1280, 720, 60, 1, f}, {1920, 1080, 60000, 1001, f}, {1280, 720, 144, 1, f}, {800, 600, 75, 0, f}};
  second.modes = {{1920, 1080, 120, 1, f}, {2560, 1440, 165, 1, f}};
  adapter.outputs = {first, second};
  gpu::testing::SetAdapters({adapter});
  gpu::Factory* factory = nullptr;
  ASSERT_EQ(gpu::CreateFactory(&factory), gpu::kOk);
  gpu::Adapter* chosen = nullptr;
  ASSERT_EQ(factory->EnumAdapters(0, &chosen), gpu::kOk);

  DisplayModeList list;
  ASSERT_TRUE(list.Append({1, 1, 1}));  // emptied first
  ASSERT_TRUE(EnumerateDisplayModes(chosen, list));
  const std::vector<std::array<uint32_t, 3>> want = {
      {1280, 720, 60}, {1920, 1080, 59}, {800, 600, 0}, {2560, 1440, 165}};
  ASSERT_EQ(list.count(), want.size());
  for (uint32_t i = 0; i < list.count(); ++i) {
    EXPECT_EQ(list[i].width, want[i][0]) << i;
    EXPECT_EQ(list[i].height, want[i][1]) << i;
    EXPECT_EQ(list[i].refresh_hz, want[i][2]) << i;
  }
  EXPECT_FALSE(EnumerateDisplayModes(nullptr, list));
  EXPECT_EQ(list.count(), 0u);
  chosen->Release();
  factory->Release();
  gpu::testing::Reset();
}

}  // namespace
}  // namespace qor::gfx
