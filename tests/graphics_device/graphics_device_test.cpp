#include "graphics_device/graphics_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graphics_device/device_binding.h"
#include "formats/shader_container_writer.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/shader.h"
#include "graphics_device/window_mode.h"
#include "host/gpu/swap_chain.h"
#include "host/gpu/testing.h"
#include "host/os/testing.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

std::atomic<int> g_minimized{0};
void CountMinimize() { g_minimized.fetch_add(1); }

DeviceWindow HeadlessWindow(uint32_t w = 64, uint32_t h = 32) {
  DeviceWindow window;
  window.handle = gpu::kHeadlessWindow;
  window.client_width = w;
  window.client_height = h;
  window.minimize = &CountMinimize;
  return window;
}

std::vector<uint8_t> BackBufferBytes() {
  return gpu::testing::ReadSubresource(Gfx().back_buffer.resource, 0);
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::Reset();
    g_minimized = 0;
  }
  void TearDown() override {
    if (Gfx().created) ShutdownGraphicsDevice();
    EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty())
        << gpu::DescribeLiveObjects(gpu::testing::LiveDeviceObjects());
    gpu::testing::Reset();
  }
  void Create() { CreateGraphicsDevice(HeadlessWindow(), 2); }
};

struct AdapterCase {
  std::vector<uint32_t> vendors;
  bool prefer;
  int32_t chosen;
};

TEST_F(DeviceTest, AdapterChoicePrefersTheFirstNonIntelWhenADiscreteVendorIsPresent) {
  const AdapterCase cases[] = {
      {{kVendorIntel, kVendorNvidia}, true, 1},
      {{kVendorIntel, kVendorIntel}, true, 0},
      {{kVendorNvidia, kVendorIntel}, true, 0},
      {{kVendorIntel, 0x1234, kVendorAmd}, true, 1},  // first non-Intel, not the AMD one
      {{kVendorIntel, 0x1234}, true, 0},              // no discrete vendor: the first
      {{kVendorIntel, kVendorNvidia}, false, 0},
  };
  for (const AdapterCase& c : cases) {
    std::vector<gpu::AdapterConfig> adapters;
    for (uint32_t v : c.vendors) adapters.push_back({.vendor_id = v});
    gpu::testing::SetAdapters(adapters);
    gpu::Factory* factory = nullptr;
    ASSERT_EQ(gpu::CreateFactory(&factory), gpu::kOk);
    EXPECT_EQ(SelectAdapterIndex(factory, c.prefer), c.chosen) << c.vendors.size() << " adapters";
    factory->Release();
  }
}

TEST_F(DeviceTest, CreationUsesTheChosenAdapterAndKnowsItsVendor) {
  gpu::testing::SetAdapters({{.vendor_id = kVendorIntel}, {.vendor_id = kVendorAmd}});
  Create();
  EXPECT_EQ(Gfx().adapter_index, 1);
  EXPECT_TRUE(IsAmdAdapter());
  EXPECT_EQ(Gfx().back_buffer.width, 64u);
  EXPECT_EQ(Gfx().back_buffer.height, 32u);
  EXPECT_EQ(Gfx().output_target, &Gfx().back_buffer);
  EXPECT_EQ(Gfx().factory->window_association_flags(), 1u);
  EXPECT_NE(GetCommandContext(1), nullptr);
  EXPECT_EQ(GetCommandContext(2), nullptr);  // past the pool
}

TEST_F(DeviceTest, FailedCreationThrowsTheCodeAndLeavesNothingBehind) {
  gpu::testing::FailNext(gpu::Call::kCreateDevice, gpu::kUnsupported);
  try {
    Create();
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, gpu::kUnsupported);
  }
  EXPECT_FALSE(Gfx().created);
  EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty());
  Create();  // and the next attempt works
  EXPECT_TRUE(Gfx().created);
}

TEST_F(DeviceTest, ClearedBackBufferIsPresentedWithoutACopy) {
  Create();
  gpu::testing::SetCapture(true);
  const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  Gfx().main_context.ClearRenderTarget(Gfx().back_buffer, colour);
  SubmitFrame(0, 0);  // submits the clear
  SubmitFrame(0, 0);  // presents it
  FlushAndWait();     // the last batch is performed before the capture is read
  std::vector<gpu::CapturedCall> calls = Gfx().immediate->TakeCapture();
  bool cleared = false;
  for (const gpu::CapturedCall& c : calls) {
    EXPECT_NE(c.kind, gpu::CallKind::kDrawIndexed) << "equal sizes need no present copy";
    cleared |= c.kind == gpu::CallKind::kClearRenderTarget;
  }
  EXPECT_TRUE(cleared);
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> image = Gfx().swap_chain->presented_image(&w, &h);
  ASSERT_EQ(image.size(), 64u * 32u * 4u);
  EXPECT_EQ(image[0], 255);
  EXPECT_EQ(image[1], 0);
  EXPECT_EQ(GetFrameStatistics().present_count, 2u);
}

TEST_F(DeviceTest, FirstSubmissionReadsNoTimingAndTheSecondReadsTheFirstFrame) {
  Create();
  SubmitFrame(0, 0);
  EXPECT_EQ(Gfx().timing.samples_read(), 0u);
  EXPECT_EQ(Gfx().timing.read_index(), 0u);
  EXPECT_EQ(Gfx().timing.write_index(), 1u);
  SubmitFrame(0, 0);
  EXPECT_EQ(Gfx().timing.samples_read(), 1u);
  EXPECT_EQ(Gfx().timing.read_index(), 1u);
  EXPECT_EQ(Gfx().timing.wait_polls(), 0u);
}

TEST_F(DeviceTest, FrameTimeIsTheCpuSpanOfTheReadSlot) {
  host::os::testing::ScopedManualClock clock(1000);
  Create();
  host::os::testing::AdvanceClockMs(7);  // slot 0 spans creation to the first submission
  SubmitFrame(0, 0);
  host::os::testing::AdvanceClockMs(3);
  SubmitFrame(0, 0);  // reads slot 0
  FrameStatistics stats = GetFrameStatistics();
  EXPECT_FLOAT_EQ(stats.frame_ms, 7.0f);
  EXPECT_FLOAT_EQ(stats.gpu_frame_ms, 0.0f);  // no modelled GPU work between the timestamps
  SubmitFrame(0, 0);  // reads slot 1
  EXPECT_FLOAT_EQ(GetFrameStatistics().frame_ms, 3.0f);
  EXPECT_EQ(Gfx().timing.samples_read(), 2u);
}

TEST_F(DeviceTest, GpuLagOfSixteenFramesWaitsForTheOldestSlot) {
  host::os::testing::ScopedManualClock clock(1000);
  gpu::testing::SetQueryLatencyUs(1000000);
  Create();
  for (int i = 0; i < 15; ++i) SubmitFrame(0, 0);
  EXPECT_EQ(Gfx().timing.samples_read(), 0u);
  EXPECT_EQ(Gfx().timing.wait_polls(), 0u);
  // The 16th submission finds every slot pending and polls until the clock moves on.
  std::thread gpu_catches_up([] {
    while (Gfx().timing.wait_polls() == 0) std::this_thread::yield();
    host::os::testing::AdvanceClockMs(2000);
  });
  SubmitFrame(0, 0);
  gpu_catches_up.join();
  EXPECT_GT(Gfx().timing.wait_polls(), 0u);
  EXPECT_EQ(Gfx().timing.samples_read(), 1u);
  EXPECT_EQ(Gfx().timing.read_index(), 1u);
}

TEST_F(DeviceTest, FlushAndWaitPerformsTheMainListBeforeReturning) {
  Create();
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  for (int round = 0; round < 3; ++round) {
    Gfx().main_context.ClearRenderTarget(Gfx().back_buffer, colour);
    FlushAndWait();  // the engine-facing form, bound at creation
    std::vector<uint8_t> bytes = BackBufferBytes();
    ASSERT_EQ(bytes[1], 255) << "round " << round;
    const float black[4] = {0, 0, 0, 1};
    Gfx().main_context.ClearRenderTarget(Gfx().back_buffer, black);
    FlushAndWaitForDevice();
    EXPECT_EQ(BackBufferBytes()[1], 0);
  }
}

TEST_F(DeviceTest, DeviceRemovalIsThrownFromSubmissionAndShutDownStillWorks) {
  const gpu::Result codes[] = {gpu::kDeviceRemoved, gpu::kDeviceReset};
  for (gpu::Result code : codes) {
    Create();
    SubmitFrame(0, 0);
    gpu::testing::SimulateDeviceRemoved(Gfx().device, code);
    try {
      SubmitFrame(0, 0);
      ADD_FAILURE() << "removal not reported";
    } catch (int32_t thrown) {
      EXPECT_EQ(thrown, code);
    }
    ShutdownGraphicsDevice();
    EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty());
  }
}

TEST_F(DeviceTest, TimingStopsWaitingWhenTheDeviceAnswersAnError) {
  host::os::testing::ScopedManualClock clock(1000);
  gpu::testing::SetQueryLatencyUs(1000000);
  Create();
  for (int i = 0; i < 15; ++i) SubmitFrame(0, 0);
  FlushAndWait();  // the immediate context is the test's from here
  Gfx().timing.CloseSlot(Gfx().main_context, 0);  // every slot pending now
  ASSERT_EQ(Gfx().timing.write_index(), Gfx().timing.read_index());
  gpu::testing::SimulateDeviceRemoved(Gfx().device);
  Gfx().timing.ReadBack();  // must return instead of polling for ever
  EXPECT_EQ(Gfx().timing.samples_dropped(), 1u);
  EXPECT_EQ(Gfx().timing.samples_read(), 0u);
  EXPECT_EQ(Gfx().timing.read_index(), 1u);
}

TEST_F(DeviceTest, SwapChainResizeMakesNewBuffersAndAnOffScreenTargetForOtherRenderSizes) {
  Create();
  SubmitFrame(0, 0);  // a batch in flight: the resize must wait for it
  WindowModes& modes = GlobalWindowModes();
  // Throws when the back buffer's views were still alive (the swap chain refuses then).
  SwapChainResize r = modes.ResizeSwapChain(DeviceWindowModeHost(), {160, 120}, {192, 108}, false);
  EXPECT_TRUE(r.off_screen);
  EXPECT_EQ(Gfx().back_buffer.width, 160u);
  EXPECT_EQ(Gfx().back_buffer.height, 120u);
  ASSERT_EQ(Gfx().output_target, &Gfx().offscreen);
  EXPECT_EQ(Gfx().offscreen.width, 192u);
  EXPECT_EQ(Gfx().offscreen.height, 108u);
  EXPECT_EQ(Gfx().present_rect.y, static_cast<uint32_t>(r.present.y));
  EXPECT_EQ(Gfx().present_rect.height, static_cast<uint32_t>(r.present.height));
  SubmitFrame(0, 0);
  SubmitFrame(0, 0);
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> image = Gfx().swap_chain->presented_image(&w, &h);
  EXPECT_EQ(w, 160u);
  EXPECT_EQ(h, 120u);
  ASSERT_EQ(image.size(), 160u * 120u * 4u);
  EXPECT_EQ(image[3], 255);  // the cleared letterbox: opaque black
  EXPECT_EQ(image[0], 0);

  modes.ResizeSwapChain(DeviceWindowModeHost(), {96, 48}, {96, 48}, false);
  EXPECT_EQ(Gfx().output_target, &Gfx().back_buffer);
  EXPECT_EQ(Gfx().offscreen.resource, nullptr);
  EXPECT_EQ(Gfx().back_buffer.width, 96u);
}

// A game window of fixed client size in front of the device's own swap-chain host.
class DeviceWindowHost final : public WindowModeHost {
 public:
  bool IsWindowActive() override { return true; }
  bool TakeDisplayChanged() override { return false; }
  uint32_t WindowMode() override { return mode; }
  void SetWindowMode(uint32_t m) override { mode = m; }
  void SetClientSize(PixelSize size) override { client = size; }
  PixelSize ClientSize() override { return client; }
  PixelSize MonitorSize() override { return client; }
  void SetCursorMapping(const PresentRect&, float, float) override {}
  PixelSize FindClosestMode(PixelSize requested) override { return DeviceWindowModeHost().FindClosestMode(requested); }
  void LeaveFullScreen() override { DeviceWindowModeHost().LeaveFullScreen(); }
  void ApplySwapChainResize(const SwapChainResize& r) override { DeviceWindowModeHost().ApplySwapChainResize(r); }

  uint32_t mode = 0;
  PixelSize client{64, 32};
};

bool SwapChainFullScreen() {
  bool full = false;
  Gfx().swap_chain->GetFullscreenState(&full, nullptr);
  return full;
}

TEST_F(DeviceTest, LostFullScreenMinimisesOnceAndIsReenteredWhenTheWindowComesBack) {
  Create();
  DeviceWindowHost window;
  WindowModes& modes = GlobalWindowModes();
  modes.RequestDisplayMode(1);
  modes.HandleWindowResize(window);
  ASSERT_TRUE(SwapChainFullScreen());
  SubmitFrame(0, 0);
  EXPECT_EQ(g_minimized.load(), 0);

  Gfx().swap_chain->LoseFullscreen();
  SubmitFrame(0, 0);
  SubmitFrame(0, 0);
  EXPECT_EQ(g_minimized.load(), 1);
  EXPECT_NE(modes.pending.load() & kPendingFullscreenLost, 0u);
  EXPECT_FALSE(modes.full_screen);

  // The window is restored: the next pass of the loop re-applies the requested mode.
  modes.HandleWindowResize(window);
  EXPECT_TRUE(SwapChainFullScreen());
  EXPECT_TRUE(modes.full_screen);
  EXPECT_EQ(modes.pending.load(), 0u);
  for (int i = 0; i < 3; ++i) SubmitFrame(0, 0);
  EXPECT_EQ(g_minimized.load(), 1);
}

TEST_F(DeviceTest, ModeRequestRightAfterCreationKeepsTheWindowsRenderSize) {
  Create();
  DeviceWindowHost window;
  GlobalWindowModes().RequestDisplayMode(0);
  GlobalWindowModes().HandleWindowResize(window);
  EXPECT_EQ(Gfx().render_width, 64u);
  EXPECT_EQ(Gfx().render_height, 32u);
  EXPECT_EQ(Gfx().output_target, &Gfx().back_buffer);
  EXPECT_EQ(Gfx().back_buffer.width, 64u);
}

std::vector<uint8_t> ShaderFromManifest(const std::string& text) {
  formats::ShaderContainerDesc desc;
  std::string error;
  EXPECT_TRUE(formats::ParseShaderManifest(text, &desc, &error)) << error;
  return formats::BuildShaderContainer(desc);
}

TEST_F(DeviceTest, PresentCopyDrawsTheOffScreenImageThroughTheQuadsLayout) {
  Create();
  const std::vector<uint8_t> vs_blob = ShaderFromManifest("stage vs\ninput POSITION 0\ninput TEXCOORD 0");
  const std::vector<uint8_t> ps_blob = ShaderFromManifest("stage ps\nbinding Source texture 0");
  VertexShaderStage vs;
  PixelShaderStage ps;
  CreateVertexStage(vs, vs_blob.data(), vs_blob.size());
  CreatePixelStage(ps, ps_blob.data(), ps_blob.size());
  GraphicsShader copy;
  SetGraphicsShader(copy, &vs, &ps);
  InitializePresentCopy(copy, copy);
  GlobalWindowModes().ResizeSwapChain(DeviceWindowModeHost(), {64, 32}, {32, 32}, false);
  ASSERT_EQ(Gfx().output_target, &Gfx().offscreen);

  gpu::testing::SetCapture(true);
  SubmitFrame(0, 0);
  SubmitFrame(0, 0);
  FlushAndWait();
  gpu::testing::SetCapture(false);
  const std::vector<gpu::CapturedCall> calls = Gfx().immediate->TakeCapture();
  const auto draw = std::find_if(calls.begin(), calls.end(),
                                 [](const gpu::CapturedCall& c) { return c.kind == gpu::CallKind::kDrawIndexed; });
  ASSERT_NE(draw, calls.end());
  EXPECT_FALSE(draw->dropped);
  EXPECT_EQ(draw->args[0], 6u);
  ASSERT_NE(draw->state, nullptr);
  EXPECT_NE(draw->state->vertex_buffers[0].buffer, 0u);
  EXPECT_EQ(draw->state->vertex_buffers[0].stride, 20u);
  EXPECT_NE(draw->state->input_layout, 0u);
  EXPECT_NE(draw->state->shader_resources[static_cast<uint32_t>(gpu::Stage::kPixel)][0], 0u);

  ShutdownGraphicsDevice();
  ReleaseVertexStage(vs);
  ReleasePixelStage(ps);
}

TEST_F(DeviceTest, ScriptedBatchCostsAreTheGpuTimesOfTheirFrames) {
  host::os::testing::ScopedManualClock clock(1000);
  Create();
  // Falling costs, so the minimum over the recent frames is always the newest one. Each
  // frame's time is read back one submission later.
  const float costs_ms[4] = {36.0f, 33.0f, 20.0f, 0.0f};
  std::vector<float> seen;
  for (int i = 0; i < 4; ++i) {
    gpu::testing::SetGpuCost(0, 0, static_cast<int64_t>(costs_ms[i] * 1e6f));
    SubmitFrame(0, 0);
    FlushAndWait();  // the batch is performed before the next cost is chosen
    if (i > 0) seen.push_back(GetFrameStatistics().gpu_frame_ms);
  }
  EXPECT_EQ(seen, std::vector<float>({36.0f, 33.0f, 20.0f}));
}

}  // namespace
}  // namespace qor::gfx
