// Opens a window (headless under SDL_VIDEODRIVER=offscreen), creates the graphics
// device on it, clears the back buffer through the main context, presents a few frames,
// checks the presented image and shuts everything down again. Exit code 0 when the
// image shows the clear colour and no device object outlived the device; 1 otherwise.
// With HOST_SCREENSHOT=file.png the last presented image is written there at exit.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/object.h"
#include "host/gpu/swap_chain.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/window.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;
constexpr int kFrames = 4;
constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

int64_t SmokeWindowProc(host::ui::WindowHandle window, const host::ui::Message& message) {
  return host::ui::DefaultHandling(window, message);
}

void Pump() {
  host::ui::Message m;
  while (host::ui::PeekAndRemove(&m)) {
    host::ui::Translate(m);
    host::ui::Dispatch(m);
  }
}

uint8_t Unorm8(float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); }

// True when every pixel of the image is the clear colour.
bool ShowsClearColour(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  if (width != kWidth || height != kHeight || rgba.size() != size_t{width} * height * 4) return false;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      int diff = static_cast<int>(rgba[i + c]) - Unorm8(kClear[c]);
      if (diff < -1 || diff > 1) return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  using namespace qor::gfx;
  if (!host::ui::RegisterWindowClass({u"DeviceSmoke", &SmokeWindowProc, nullptr, nullptr, true})) {
    std::fprintf(stderr, "device_smoke: no video (set SDL_VIDEODRIVER=offscreen on a machine without display)\n");
    return 1;
  }
  host::ui::WindowHandle window = host::ui::CreateWindow(u"DeviceSmoke", u"device_smoke", host::ui::kStylePopup,
                                                         host::ui::kDefaultPosition, host::ui::kDefaultPosition,
                                                         kWidth, kHeight);
  if (window == nullptr) {
    std::fprintf(stderr, "device_smoke: cannot create the window\n");
    return 1;
  }
  host::ui::Show(window, host::ui::ShowCmd::kDefault);
  const host::ui::Size client = host::ui::ClientSize(window);

  UseWindowMailbox();
  int status = 0;
  try {
    DeviceWindow device_window;
    device_window.handle = window;
    device_window.client_width = client.width ? client.width : kWidth;
    device_window.client_height = client.height ? client.height : kHeight;
    CreateGraphicsDevice(device_window, 8);
    for (int frame = 0; frame < kFrames; ++frame) {
      Gfx().main_context.ClearRenderTarget(Gfx().back_buffer, kClear);
      SubmitFrame(1, 0);
      EndFrame();
      Pump();
    }
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> image = Gfx().swap_chain->presented_image(&w, &h);
    if (!ShowsClearColour(w, h, image)) {
      std::fprintf(stderr, "device_smoke: the presented image does not show the clear colour\n");
      status = 1;
    }
    host::ui::PresentedImage posted;
    if (!host::ui::PresentMailbox::Instance().Last(&posted) ||
        !ShowsClearColour(posted.width, posted.height, posted.rgba)) {
      std::fprintf(stderr, "device_smoke: the window did not receive the presented image\n");
      status = 1;
    }
    ShutdownGraphicsDevice();
  } catch (int32_t code) {
    std::fprintf(stderr, "device_smoke: graphics device failure 0x%08X\n", static_cast<uint32_t>(code));
    ShutdownGraphicsDevice();
    status = 1;
  }
  host::gpu::SetPresentSink(nullptr);
  if (size_t live = host::gpu::LiveDeviceObjects().size(); live != 0) {
    std::fprintf(stderr, "device_smoke: %zu device objects outlived the device:\n%s", live,
                 host::gpu::DescribeLiveObjects(host::gpu::LiveDeviceObjects()).c_str());
    status = 1;
  }
  host::ui::DestroyWindow(window);
  host::ui::UnregisterWindowClass(u"DeviceSmoke");
  if (status == 0) std::printf("device_smoke: %d frames presented, clear colour shown\n", kFrames);
  return status;
}
