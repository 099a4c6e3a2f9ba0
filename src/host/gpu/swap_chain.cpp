#include "host/gpu/swap_chain.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "host/gpu/device_state.h"
#include "host/gpu/screenshot.h"

namespace host::gpu {
namespace {

std::atomic<PresentTarget*> g_target{nullptr};
std::atomic<bool> g_present_wait{true};

Result Removed(Device* device) { return device ? device->GetDeviceRemovedReason() : kOk; }

// Sleeps until the next multiple of interval / refresh on the steady clock, the way a
// display's vertical blank paces a synchronised present.
void WaitForVerticalBlank(uint32_t interval, const ModeDesc& mode) {
  double hz = 60.0;
  if (mode.refresh_numerator != 0 && mode.refresh_denominator != 0) {
    hz = static_cast<double>(mode.refresh_numerator) / mode.refresh_denominator;
  }
  if (hz < 1.0) hz = 1.0;
  const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * interval / hz));
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto next = (now / period + 1) * period;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(next));
}

}  // namespace

void SetPresentTarget(PresentTarget* target) { g_target.store(target, std::memory_order_release); }
void SetPresentWait(bool on) { g_present_wait.store(on, std::memory_order_relaxed); }

SwapChain::SwapChain(Device* device, const SwapChainDesc& desc)
    : Object(ObjectKind::kSwapChain), device_(device), adapter_(device->adapter()), desc_(desc) {}

SwapChain::~SwapChain() = default;

Result SwapChain::CreateBuffers(uint32_t width, uint32_t height) {
  TextureDesc td;
  td.width = width;
  td.height = height;
  td.format = Format::kR8G8B8A8Unorm;
  td.bind_flags = kBindRenderTarget | kBindShaderResource;
  Ref<Texture> made[2];
  for (Ref<Texture>& t : made) {
    Texture* raw = nullptr;
    if (Result r = device_->CreateTexture2D(td, nullptr, 0, &raw); r < 0) return r;
    t = Ref<Texture>(raw, false);
  }
  buffers_[0] = std::move(made[0]);
  buffers_[1] = std::move(made[1]);
  desc_.buffer.width = width;
  desc_.buffer.height = height;
  return kOk;
}

Result SwapChain::GetBuffer(uint32_t index, Texture** out) {
  if (out == nullptr || index != 0) return kInvalidArg;
  buffers_[0]->AddRef();
  *out = buffers_[0].get();
  return kOk;
}

Result SwapChain::Present(uint32_t sync_interval, uint32_t flags) {
  (void)flags;
  if (Result r = Removed(device_.get()); r != kOk) return r;
  if (sync_interval > 4) return kInvalidCall;
  const Texture& source = *buffers_[0].get();
  const Subresource& sub = source.subresource(0);
  const uint32_t width = sub.width, height = sub.height;
  const uint32_t pitch = sub.footprint.row_pitch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    presented_.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(presented_.data() + static_cast<size_t>(y) * width * 4,
                  sub.bytes.data() + static_cast<size_t>(y) * pitch, static_cast<size_t>(width) * 4);
    }
    presented_width_ = width;
    presented_height_ = height;
  }
  if (sync_interval != 0 && g_present_wait.load(std::memory_order_relaxed)) {
    WaitForVerticalBlank(sync_interval, desc_.buffer);
  }
  if (PresentTarget* target = g_target.load(std::memory_order_acquire)) {
    target->Post(desc_.window, width, height, sub.bytes.data(), pitch);
  }
  RecordScreenshotImage(width, height, sub.bytes.data(), pitch);
  presents_.fetch_add(1, std::memory_order_acq_rel);
  return kOk;
}

Result SwapChain::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags) {
  (void)flags;
  if (Result r = Removed(device_.get()); r != kOk) return r;
  if (count != 0 && count != 2) return kInvalidArg;
  if (format != Format::kUnknown && format != Format::kR8G8B8A8Unorm) return kInvalidArg;
  // Views and engine objects that still hold buffer 0 would keep drawing into the old
  // buffer: the resize is refused until they are released.
  if (buffers_[0]->RefCount() > 1 || buffers_[1]->RefCount() > 1) return kInvalidCall;
  if (width == 0) width = desc_.buffer.width;
  if (height == 0) height = desc_.buffer.height;
  return CreateBuffers(width, height);
}

Result SwapChain::ResizeTarget(const ModeDesc& mode) {
  if (mode.width == 0 || mode.height == 0) return kInvalidArg;
  if (PresentTarget* target = g_target.load(std::memory_order_acquire)) {
    target->ResizeWindow(desc_.window, mode.width, mode.height);
  }
  return kOk;
}

Result SwapChain::SetFullscreenState(bool fullscreen, Output* output) {
  if (Result r = Removed(device_.get()); r != kOk) return r;
  Ref<Output> chosen;
  if (fullscreen) {
    if (output != nullptr) {
      chosen.Reset(output);
    } else {
      Output* containing = nullptr;
      if (Result r = GetContainingOutput(&containing); r < 0) return r;
      chosen = Ref<Output>(containing, false);
    }
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = fullscreen_ != fullscreen;
    fullscreen_ = fullscreen;
    fullscreen_output_ = std::move(chosen);
    desc_.windowed = !fullscreen;
  }
  if (changed) {
    if (PresentTarget* target = g_target.load(std::memory_order_acquire)) {
      target->FullscreenChanged(desc_.window, fullscreen);
    }
  }
  return kOk;
}

Result SwapChain::GetFullscreenState(bool* fullscreen, Output** output) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fullscreen) *fullscreen = fullscreen_;
  if (output) {
    *output = fullscreen_output_.get();
    if (*output) (*output)->AddRef();
  }
  return kOk;
}

Result SwapChain::GetContainingOutput(Output** out) {
  if (out == nullptr) return kInvalidArg;
  *out = nullptr;
  if (!adapter_) return kNotFound;
  return adapter_->EnumOutputs(0, out);
}

void SwapChain::GetDesc(SwapChainDesc* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  *out = desc_;
}

void SwapChain::SimulateFullscreenLost() {
  std::lock_guard<std::mutex> lock(mutex_);
  fullscreen_ = false;
  fullscreen_output_.Reset();
  desc_.windowed = true;
}

bool SwapChain::PresentedImage(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (presented_.empty()) return false;
  *width = presented_width_;
  *height = presented_height_;
  *rgba = presented_;
  return true;
}

Result CreateSwapChain(Factory* factory, Device* device, const SwapChainDesc& desc, SwapChain** out) {
  if (factory == nullptr || device == nullptr || out == nullptr) return kInvalidArg;
  *out = nullptr;
  if (Result r = Removed(device); r != kOk) return r;
  const bool valid = desc.window != nullptr && desc.buffer.width != 0 && desc.buffer.height != 0 &&
                     desc.buffer.format == Format::kR8G8B8A8Unorm && desc.sample.count == 1 &&
                     desc.sample.quality == 0 &&
                     desc.buffer_usage == (kUsageShaderInput | kUsageRenderTargetOutput) &&
                     desc.buffer_count == 2 && desc.swap_effect == kSwapEffectDiscard &&
                     desc.flags == kSwapChainAllowModeSwitch;
  if (!valid) return kInvalidArg;
  Ref<SwapChain> chain(new SwapChain(device, desc), false);
  if (Result r = chain->CreateBuffers(desc.buffer.width, desc.buffer.height); r < 0) return r;
  chain->fullscreen_ = !desc.windowed;
  *out = chain.Detach();
  return kOk;
}

}  // namespace host::gpu
