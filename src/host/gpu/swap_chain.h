#pragma once
// The swap chain of a window: one back buffer (the discard model exposes buffer 0 only)
// that Present copies into the presented image and hands to the installed present sink
// (the window layer, which shows it on its own thread).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/gpu/device.h"
#include "host/gpu/factory.h"
#include "host/gpu/object.h"
#include "host/gpu/resource.h"
#include "host/gpu/types.h"

namespace host::gpu {

inline constexpr uint32_t kUsageShaderInput = 0x10;
inline constexpr uint32_t kUsageRenderTargetOutput = 0x20;
inline constexpr uint32_t kSwapEffectDiscard = 0;
inline constexpr uint32_t kSwapChainAllowModeSwitch = 2;
inline constexpr uint32_t kPresentTest = 1;
// A window handle for programs and tests without a window: no sink knows it, so the
// chain presents to its own image (and the HOST_SCREENSHOT file) only.
inline void* const kHeadlessWindow = reinterpret_cast<void*>(uintptr_t{1});

struct SwapChainDesc {
  ModeDesc buffer;  // width and height 0 take the window's size from the sink
  SampleDesc sample;
  uint32_t buffer_usage = kUsageRenderTargetOutput;
  uint32_t buffer_count = 2;
  void* window = nullptr;
  uint32_t windowed = 1;
  uint32_t swap_effect = kSwapEffectDiscard;
  uint32_t flags = 0;
};

// Implemented by the window layer.
class PresentSink {
 public:
  virtual ~PresentSink() = default;
  // The newest presented image: RGBA8, rows of width x 4 bytes. Called on the presenting thread.
  virtual void Post(void* window, const uint8_t* rgba, uint32_t width, uint32_t height) = 0;
  // The window's client size; false when unknown. Asked only for a chain or a resize
  // without a size.
  // only tests override: the graphics device always gives the chain its size.
  virtual bool WindowSize(void* window, uint32_t* width, uint32_t* height) {
    (void)window, (void)width, (void)height;
    return false;
  }
  virtual void ResizeWindow(void* window, uint32_t width, uint32_t height) { (void)window, (void)width, (void)height; }
};
// Installs the sink swap chains present to (null: none).
void SetPresentSink(PresentSink* sink);

class SwapChain final : public Object {
 public:
  ~SwapChain() override;
  // Buffer 0 (the same object each call, one more reference); other indices kInvalidArg.
  Result GetBuffer(uint32_t index, Texture** out);
  // Copies buffer 0 into the presented image and posts it; kPresentTest only checks.
  // Answers the device-removed reason once the device is removed.
  Result Present(uint32_t sync_interval, uint32_t flags);
  // kInvalidCall while anyone but the chain holds buffer 0 (release its views first).
  // Zero count, sizes or format keep the current ones.
  Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags);
  Result ResizeTarget(const ModeDesc& mode);
  Result SetFullscreenState(bool fullscreen, Output* target);
  Result GetFullscreenState(bool* fullscreen, Output** target);
  Result GetContainingOutput(Output** out);
  void GetDesc(SwapChainDesc* out) const { *out = desc_; }

  uint64_t present_count() const;
  // The last presented image (RGBA8) and its size.
  std::vector<uint8_t> presented_image(uint32_t* width, uint32_t* height) const;
  // Makes the chain report windowed mode from now on, as when another program takes the display.
  void LoseFullscreen() { fullscreen_.store(false, std::memory_order_release); }

 private:
  friend class Factory;
  SwapChain(Device* device, const SwapChainDesc& desc, Output* output);
  Result MakeBuffer();

  Ref<Device> device_;
  SwapChainDesc desc_;
  Ref<Texture> buffer_;
  Ref<Output> output_;
  std::atomic<bool> fullscreen_{false};  // set by the window's thread, read by the presenting one
  mutable std::mutex image_mutex_;  // the presented image is read from other threads
  std::vector<uint8_t> image_;
  uint32_t image_width_ = 0, image_height_ = 0;
  uint64_t presents_ = 0;
};

}  // namespace host::gpu
