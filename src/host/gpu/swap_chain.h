#pragma once
// The swap chain of the reference device: two R8G8B8A8_UNORM buffers of which buffer 0
// is the one the engine draws into; Present copies it into the presented image and
// hands that image to the installed PresentTarget (the window layer's mailbox), so
// this library never calls the window system itself.
//
// Operations the window-mode code relies on:
// - ResizeBuffers(count, width, height, format, flags): new buffers of the given size
//   (0 keeps the current width or height, count 0 keeps 2, format kUnknown keeps
//   R8G8B8A8_UNORM). Answers kInvalidCall while anything other than the chain holds a
//   reference to buffer 0 (views, the engine's back buffer): release them first.
// - ResizeTarget(mode): records the wanted window size and answers kOk; the target's
//   ResizeWindow hook does the resize.
// - SetFullscreenState(on, output) / GetFullscreenState(&on, &output): the chain's
//   full-screen flag. Entering full screen with a null output uses the containing
//   output. Each change is reported to the target's FullscreenChanged hook (the window
//   layer posts its display-change message from there).
// - SimulateFullscreenLost(): tests and the window layer mark the chain as pushed out
//   of exclusive full screen (as when the user switches away); GetFullscreenState then
//   answers false.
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

// A window handle for programs and tests without a window: the chain presents to the
// target (and the screenshot) only.
inline void* const kHeadlessWindow = reinterpret_cast<void*>(uintptr_t{1});

inline constexpr uint32_t kSwapEffectDiscard = 0;
inline constexpr uint32_t kSwapChainAllowModeSwitch = 2;
inline constexpr uint32_t kUsageShaderInput = 0x10;
inline constexpr uint32_t kUsageRenderTargetOutput = 0x20;

struct SwapChainDesc {
  ModeDesc buffer;  // width, height, refresh rate and format of the buffers
  SampleDesc sample;
  uint32_t buffer_usage = kUsageShaderInput | kUsageRenderTargetOutput;
  uint32_t buffer_count = 2;
  void* window = nullptr;  // the output window, or kHeadlessWindow
  bool windowed = true;
  uint32_t swap_effect = kSwapEffectDiscard;
  uint32_t flags = kSwapChainAllowModeSwitch;
};

// Receives presented images and window requests; installed by the program (the window
// layer's mailbox adapter). Called on the presenting thread.
class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // An RGBA8 image whose rows are row_pitch bytes apart; the data lives only during the call.
  virtual void Post(void* window, uint32_t width, uint32_t height, const void* rgba, uint32_t row_pitch) = 0;
  virtual void FullscreenChanged(void* /*window*/, bool /*fullscreen*/) {}
  virtual void ResizeWindow(void* /*window*/, uint32_t /*width*/, uint32_t /*height*/) {}
};
// Installs the target of every swap chain (null: presented images go nowhere but the
// screenshot). The target must outlive the presents that use it.
void SetPresentTarget(PresentTarget* target);

class SwapChain final : public Object {
 public:
  ~SwapChain() override;

  // Buffer 0 only (the same texture every call, one reference more); kInvalidArg otherwise.
  Result GetBuffer(uint32_t index, Texture** out);
  // Copies buffer 0 into the presented image and posts it. With sync interval 1-4 and the
  // wait enabled, returns at the next multiple of interval/refresh on the real clock.
  // Answers kOk, or the removal code once the device was removed.
  Result Present(uint32_t sync_interval, uint32_t flags);
  Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags);
  Result ResizeTarget(const ModeDesc& mode);
  Result SetFullscreenState(bool fullscreen, Output* output);
  // Either pointer may be null; *output gets a reference (null while windowed).
  Result GetFullscreenState(bool* fullscreen, Output** output);
  // The first output of the device's adapter; kNotFound when it has none.
  Result GetContainingOutput(Output** out);
  void GetDesc(SwapChainDesc* out) const;

  void SimulateFullscreenLost();
  uint64_t present_count() const { return presents_.load(std::memory_order_acquire); }
  // A copy of the last presented image (RGBA8, tight rows); false before the first present.
  bool PresentedImage(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) const;

 private:
  friend Result CreateSwapChain(Factory*, Device*, const SwapChainDesc&, SwapChain**);
  SwapChain(Device* device, const SwapChainDesc& desc);
  Result CreateBuffers(uint32_t width, uint32_t height);

  Ref<Device> device_;
  Ref<Adapter> adapter_;  // the device's adapter, for the containing output
  SwapChainDesc desc_;
  Ref<Texture> buffers_[2];
  mutable std::mutex mutex_;  // guards the presented image and the full-screen state
  std::vector<uint8_t> presented_;
  uint32_t presented_width_ = 0, presented_height_ = 0;
  bool fullscreen_ = false;
  Ref<Output> fullscreen_output_;
  std::atomic<uint64_t> presents_{0};
};

// Creates a swap chain for `device`. The description must ask for R8G8B8A8_UNORM, one
// sample, usage 0x30, 2 buffers, discard, flag 2, a non-zero size and a window; else
// kInvalidArg. Answers kDeviceRemoved (or the removal code) for a removed device.
Result CreateSwapChain(Factory* factory, Device* device, const SwapChainDesc& desc, SwapChain** out);

// Turns the vertical-sync wait of Present on or off for the process (on by default;
// tests turn it off).
void SetPresentWait(bool on);

}  // namespace host::gpu
