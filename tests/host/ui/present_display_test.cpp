#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/ui/display.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/testing.h"
#include "host/ui/window.h"

namespace host::ui {
namespace {

int64_t Default(WindowHandle window, const Message& m) { return DefaultHandling(window, m); }

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    WindowClassDesc desc;
    desc.name = u"pump";
    desc.proc = &Default;
    ASSERT_TRUE(RegisterWindowClass(desc));
    window_ = CreateWindow(u"pump", u"Pump", kStyleWindowed, 0, 0, 64, 32);
    ASSERT_NE(window_, nullptr);
    Show(window_, ShowCmd::kDefault);
  }
  void TearDown() override { testing::Reset(); }
  static void PumpOnce() {
    Message m;
    while (PeekAndRemove(&m)) Dispatch(m);
  }
  WindowHandle window_ = nullptr;
};

TEST_F(PumpTest, FrameLimitAsksTheWindowToClose) {
  testing::SetFrameLimit(3);
  PumpOnce();
  PumpOnce();
  EXPECT_TRUE(IsAlive(window_));
  PumpOnce();
  EXPECT_FALSE(IsAlive(window_));
}

TEST_F(PumpTest, ThePumpShowsTheNewestPresentedImage) {
  std::vector<uint8_t> image(16 * 8 * 4 + 8 * 4, 0x40);  // 4 bytes of padding per row
  PresentMailbox::Instance().Post(16, 8, image.data(), 16 * 4 + 4);
  PresentMailbox::Instance().Post(16, 8, image.data(), 16 * 4 + 4);
  PumpOnce();
  EXPECT_EQ(testing::State().shown_images, 1u) << "the older image was replaced, not queued";
  PumpOnce();
  EXPECT_EQ(testing::State().shown_images, 1u);
  PresentedImage last;
  ASSERT_TRUE(PresentMailbox::Instance().Last(&last));
  EXPECT_EQ(last.serial, 2u);
  EXPECT_EQ(last.rgba.size(), 16u * 8u * 4u) << "rows repacked without their padding";
}

TEST(PresentMailbox, ManyPostersOneTakerSeeRisingSerials) {
  PresentMailbox& box = PresentMailbox::Instance();
  box.Clear();
  constexpr int kThreads = 4, kPosts = 200;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> pixels(2 * 2 * 4, static_cast<uint8_t>(t));
      for (int i = 0; i < kPosts; ++i) box.Post(2, 2, pixels.data(), 8);
      running.fetch_sub(1);
    });
  }
  uint64_t last_serial = 0;
  PresentedImage image;
  for (;;) {
    const bool finished = running.load() == 0;
    while (box.Take(&image)) {
      EXPECT_GT(image.serial, last_serial);
      last_serial = image.serial;
      // Every byte of an image comes from one poster.
      for (uint8_t byte : image.rgba) EXPECT_EQ(byte, image.rgba[0]);
    }
    if (finished) break;
  }
  EXPECT_EQ(last_serial, static_cast<uint64_t>(kThreads * kPosts)) << "the newest image is the last taken";
  for (auto& t : threads) t.join();
  EXPECT_EQ(box.posted(), static_cast<uint64_t>(kThreads * kPosts));
  box.Clear();
}

TEST_F(PumpTest, DisplayModesComeFromSdlOrAFakeList) {
  EXPECT_GE(DisplayCount(), 1);
  EXPECT_GT(DesktopMode(0).width, 0u);
  EXPECT_FALSE(DisplayModes(0).empty());
  testing::SetDisplayModes({{1280, 720, 60, 1}, {1920, 1080, 60, 1}, {1280, 720, 60, 1}, {1920, 1080, 144, 1}});
  EXPECT_EQ(DisplayModes(0),
            (std::vector<DisplayMode>{{1920, 1080, 144, 1}, {1920, 1080, 60, 1}, {1280, 720, 60, 1}}));
  EXPECT_TRUE(DisplayModes(1).empty());
  EXPECT_EQ(CaptionHeight(window_), 0) << "no window manager draws a caption here";
}

}  // namespace
}  // namespace host::ui
