#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "device_fixture.h"
#include "host/gpu/screenshot.h"
#include "host/gpu/swap_chain.h"
#include "support/scratch_folder.h"

namespace host::gpu {
namespace {

using test_support::ScratchFolder;

class ScreenshotTest : public DeviceTest {
 protected:
  void TearDown() override {
    ::unsetenv("HOST_SCREENSHOT");  // nothing is written at the test program's exit
    DeviceTest::TearDown();
  }
  // A chain on the headless window whose buffer 0 is cleared to `rgba`, presented once.
  void PresentCleared(uint32_t w, uint32_t h, const float rgba[4]) {
    Factory* factory = nullptr;
    ASSERT_EQ(CreateFactory(&factory), kOk);
    SwapChainDesc d;
    d.buffer = {w, h, 60, 1, Format::kR8G8B8A8Unorm};
    d.buffer_usage = kUsageRenderTargetOutput | kUsageShaderInput;
    d.window = kHeadlessWindow;
    d.flags = kSwapChainAllowModeSwitch;
    SwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device_, d, &chain), kOk);
    Texture* buffer = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, &buffer), kOk);
    RenderTargetView* view = nullptr;
    ASSERT_EQ(device_->CreateRenderTargetView(buffer, nullptr, &view), kOk);
    context_->ClearRenderTargetView(view, rgba);
    EXPECT_EQ(chain->Present(0, 0), kOk);
    view->Release();
    buffer->Release();
    chain->Release();
    factory->Release();
  }
  ScratchFolder scratch_;
};

TEST_F(ScreenshotTest, LastPresentedImageIsWrittenAsPng) {
  const std::string file = scratch_ / "shot.png";
  ::setenv("HOST_SCREENSHOT", file.c_str(), 1);
  const float first[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float second[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  PresentCleared(8, 4, first);
  PresentCleared(6, 3, second);  // the last present wins, with its own size
  ASSERT_TRUE(WriteScreenshotNow());
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPng(file, &w, &h, &rgba));
  EXPECT_EQ(w, 6u);
  EXPECT_EQ(h, 3u);
  ASSERT_EQ(rgba.size(), 6u * 3u * 4u);
  EXPECT_EQ(rgba[0], 64);
  EXPECT_EQ(rgba[1], 128);
  EXPECT_EQ(rgba[2], 191);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[rgba.size() - 2], 191);
}

TEST_F(ScreenshotTest, NothingIsWrittenWithoutTheSwitchOrIntoAMissingFolder) {
  ::unsetenv("HOST_SCREENSHOT");
  EXPECT_FALSE(WriteScreenshotNow());
  ::setenv("HOST_SCREENSHOT", (scratch_ / "missing-folder/shot.png").c_str(), 1);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  PresentCleared(2, 2, grey);
  EXPECT_FALSE(WriteScreenshotNow());  // the folder does not exist: reported, not crashed
}

TEST_F(ScreenshotTest, PngRoundTripAndMalformedFiles) {
  std::vector<uint8_t> rgba(5 * 7 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  const std::string file = scratch_ / "round.png";
  ASSERT_TRUE(WritePng(file, 5, 7, rgba));
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadPng(file, &w, &h, &back));
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 7u);
  EXPECT_EQ(back, rgba);

  EXPECT_FALSE(WritePng(scratch_ / "short.png", 5, 7, std::vector<uint8_t>(10)));  // size mismatch
  EXPECT_FALSE(WritePng(scratch_ / "empty.png", 0, 7, {}));
  std::vector<uint8_t> bytes = ScratchFolder::Read(file);
  ASSERT_GT(bytes.size(), 40u);
  const std::vector<std::vector<uint8_t>> broken = {
      {},
      {bytes.begin(), bytes.begin() + 8},                  // signature only
      {bytes.begin(), bytes.begin() + bytes.size() / 2},   // cut in the image data
      std::vector<uint8_t>(64, 0x55),                      // no PNG at all
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    const std::string name = scratch_ / ("broken" + std::to_string(i) + ".png");
    ASSERT_TRUE(ScratchFolder::Write(name, broken[i]));
    EXPECT_FALSE(ReadPng(name, &w, &h, &back)) << "case " << i;
  }
  EXPECT_FALSE(ReadPng(scratch_ / "absent.png", &w, &h, &back));
}

}  // namespace
}  // namespace host::gpu
