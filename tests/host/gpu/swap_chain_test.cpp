#include "host/gpu/swap_chain.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "device_fixture.h"

namespace host::gpu {
namespace {

struct FakeSink : PresentSink {
  void Post(void* window, const uint8_t* rgba, uint32_t w, uint32_t h) override {
    last_window = window;
    image.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
    ++posts;
  }
  bool WindowSize(void*, uint32_t* w, uint32_t* h) override {
    *w = 640;
    *h = 360;
    return true;
  }
  void* last_window = nullptr;
  std::vector<uint8_t> image;
  int posts = 0;
};

class SwapChainTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    SetPresentSink(&sink_);
    ASSERT_EQ(CreateFactory(&factory_), kOk);
  }
  void TearDown() override {
    SetPresentSink(nullptr);
    factory_->Release();
    DeviceTest::TearDown();
  }
  SwapChainDesc Desc(uint32_t w, uint32_t h) {
    SwapChainDesc d;
    d.buffer = {w, h, 60, 1, Format::kR8G8B8A8Unorm};
    d.buffer_usage = kUsageRenderTargetOutput | kUsageShaderInput;
    d.window = window_;
    d.flags = kSwapChainAllowModeSwitch;
    return d;
  }
  FakeSink sink_;
  Factory* factory_ = nullptr;
  void* window_ = &sink_;
};

TEST_F(SwapChainTest, PresentShowsTheClearedBackBuffer) {
  SwapChain* chain = nullptr;
  ASSERT_EQ(factory_->CreateSwapChain(device_, Desc(4, 2), &chain), kOk);
  Texture* a = nullptr;
  Texture* b = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, &a), kOk);
  ASSERT_EQ(chain->GetBuffer(0, &b), kOk);
  EXPECT_EQ(a, b);
  Texture* none = nullptr;
  EXPECT_EQ(chain->GetBuffer(1, &none), kInvalidArg);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(a, nullptr, &rtv), kOk);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  context_->ClearRenderTargetView(rtv, colour);
  ASSERT_EQ(chain->Present(1, 0), kOk);
  std::vector<uint8_t> want;
  for (int i = 0; i < 8; ++i) want.insert(want.end(), {0x40, 0x80, 0xBF, 0xFF});
  uint32_t w = 0, h = 0;
  EXPECT_EQ(chain->presented_image(&w, &h), want);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(sink_.image, want);
  EXPECT_EQ(sink_.last_window, window_);
  EXPECT_EQ(chain->Present(0, kPresentTest), kOk);
  EXPECT_EQ(chain->present_count(), 1u);

  // Resizing while the buffer or its views are held is the caller's error.
  EXPECT_EQ(chain->ResizeBuffers(2, 8, 8, Format::kR8G8B8A8Unorm, 0), kInvalidCall);
  rtv->Release();
  a->Release();
  b->Release();
  ASSERT_EQ(chain->ResizeBuffers(2, 0, 0, Format::kUnknown, 0), kOk);  // zero sizes: the window's
  ASSERT_EQ(chain->GetBuffer(0, &a), kOk);
  EXPECT_EQ(a->desc().width, 640u);
  EXPECT_EQ(a->desc().height, 360u);
  a->Release();

  testing::SimulateDeviceRemoved(device_, kDeviceHung);
  EXPECT_EQ(chain->Present(1, 0), kDeviceHung);
  chain->Release();
}

TEST_F(SwapChainTest, DescriptionsAndStates) {
  struct Case {
    const char* name;
    SwapChainDesc desc;
  };
  SwapChainDesc no_window = Desc(4, 4);
  no_window.window = nullptr;
  SwapChainDesc no_buffers = Desc(4, 4);
  no_buffers.buffer_count = 0;
  SwapChainDesc compressed = Desc(4, 4);
  compressed.buffer.format = Format::kBC1Unorm;
  SwapChainDesc no_target = Desc(4, 4);
  no_target.buffer_usage = kUsageShaderInput;
  for (const Case& c : {Case{"no window", no_window}, Case{"no buffers", no_buffers},
                        Case{"no display format", compressed}, Case{"no render-target usage", no_target}}) {
    SwapChain* chain = nullptr;
    EXPECT_EQ(factory_->CreateSwapChain(device_, c.desc, &chain), kInvalidArg) << c.name;
    EXPECT_EQ(chain, nullptr);
  }
  SwapChain* chain = nullptr;
  ASSERT_EQ(factory_->CreateSwapChain(device_, Desc(0, 0), &chain), kOk);
  SwapChainDesc d;
  chain->GetDesc(&d);
  EXPECT_EQ(d.buffer.width, 640u);
  Output* output = nullptr;
  ASSERT_EQ(chain->GetContainingOutput(&output), kOk);
  bool full = true;
  Output* target = nullptr;
  chain->GetFullscreenState(&full, &target);
  EXPECT_FALSE(full);
  EXPECT_EQ(target, nullptr);
  chain->SetFullscreenState(true, output);
  chain->GetFullscreenState(&full, &target);
  EXPECT_TRUE(full);
  EXPECT_EQ(target, output);
  target->Release();
  chain->LoseFullscreen();
  chain->GetFullscreenState(&full, nullptr);
  EXPECT_FALSE(full);
  output->Release();
  chain->Release();
}

// The window's thread takes full screen away while the presenting thread polls it.
TEST_F(SwapChainTest, FullScreenLossIsSeenFromAnotherThread) {
  SwapChain* chain = nullptr;
  ASSERT_EQ(factory_->CreateSwapChain(device_, Desc(4, 4), &chain), kOk);
  ASSERT_EQ(chain->SetFullscreenState(true, nullptr), kOk);
  std::thread window([chain] { chain->LoseFullscreen(); });
  bool full = true;
  while (full) chain->GetFullscreenState(&full, nullptr);
  window.join();
  EXPECT_FALSE(full);
  chain->Release();
}

}  // namespace
}  // namespace host::gpu
