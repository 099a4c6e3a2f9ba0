#include "host/gpu/swap_chain.h"

#include <atomic>
#include <cstring>

#include "host/gpu/diagnostics.h"
#include "host/gpu/draw_log.h"
#include "host/gpu/screenshot.h"

namespace host::gpu {
namespace {

std::atomic<PresentSink*> g_sink{nullptr};

bool IsDisplayFormat(Format f) {
  switch (f) {
    case Format::kR8G8B8A8Unorm:
    case Format::kR8G8B8A8UnormSrgb:
    case Format::kB8G8R8A8Unorm:
    case Format::kB8G8R8A8UnormSrgb:
    case Format::kR10G10B10A2Unorm:
    case Format::kR16G16B16A16Float:
      return true;
    default:
      return false;
  }
}

}  // namespace

void SetPresentSink(PresentSink* sink) { g_sink.store(sink, std::memory_order_release); }

Result Factory::CreateSwapChain(Device* device, const SwapChainDesc& in, SwapChain** out) {
  if (out) *out = nullptr;
  if (!device || !out) return kInvalidArg;
  if (Result r = device->GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kCreateSwapChain); r != kOk) return r;
  SwapChainDesc d = in;
  if (!d.window || d.buffer_count == 0 || d.buffer_count > 16 || !(d.buffer_usage & kUsageRenderTargetOutput) ||
      !IsDisplayFormat(d.buffer.format) || d.swap_effect != kSwapEffectDiscard) {
    Diagnose(Rule::kBindFlags, "unsupported swap-chain description");
    return kInvalidArg;
  }
  if (d.buffer.width == 0 || d.buffer.height == 0) {
    PresentSink* sink = g_sink.load(std::memory_order_acquire);
    uint32_t w = 0, h = 0;
    if (!sink || !sink->WindowSize(d.window, &w, &h) || !w || !h) return kInvalidArg;
    if (!d.buffer.width) d.buffer.width = w;
    if (!d.buffer.height) d.buffer.height = h;
  }
  // The output that contains the window: the device's adapter's first, else the first adapter's.
  Output* output = nullptr;
  if (Adapter* a = device->adapter()) {
    a->EnumOutputs(0, &output);
  } else {
    Adapter* first = nullptr;
    if (EnumAdapters(0, &first) == kOk) {
      first->EnumOutputs(0, &output);
      first->Release();
    }
  }
  auto* chain = new SwapChain(device, d, output);
  if (output) output->Release();
  if (Result r = chain->MakeBuffer(); r != kOk) {
    chain->Release();
    return r;
  }
  *out = chain;
  return kOk;
}

SwapChain::SwapChain(Device* device, const SwapChainDesc& desc, Output* output)
    : Object(ObjectKind::kSwapChain), device_(device), desc_(desc), output_(output), fullscreen_(!desc.windowed) {}

SwapChain::~SwapChain() = default;

Result SwapChain::MakeBuffer() {
  TextureDesc t;
  t.width = desc_.buffer.width;
  t.height = desc_.buffer.height;
  t.format = desc_.buffer.format;
  t.sample = desc_.sample;
  t.bind_flags = kBindRenderTarget | ((desc_.buffer_usage & kUsageShaderInput) ? kBindShaderResource : 0);
  Texture* tex = nullptr;
  Result r = device_->CreateTexture2D(t, nullptr, 0, &tex);
  if (r != kOk) return r;
  buffer_ = Ref<Texture>(tex, false);
  return kOk;
}

Result SwapChain::GetBuffer(uint32_t index, Texture** out) {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (index != 0) return kInvalidArg;
  buffer_->AddRef();
  *out = buffer_.get();
  return kOk;
}

Result SwapChain::Present(uint32_t, uint32_t flags) {
  if (Result r = device_->GetDeviceRemovedReason(); r != kOk) return r;
  if (Result r = TakeInjectedFault(Call::kPresent); r != kOk) return r;
  if (flags & kPresentTest) return kOk;
  const Subresource& s = buffer_->subresource(0);
  const bool bgra = desc_.buffer.format == Format::kB8G8R8A8Unorm || desc_.buffer.format == Format::kB8G8R8A8UnormSrgb;
  const bool rgba8 =
      bgra || desc_.buffer.format == Format::kR8G8B8A8Unorm || desc_.buffer.format == Format::kR8G8B8A8UnormSrgb;
  std::vector<uint8_t> image(static_cast<size_t>(s.width) * s.height * 4, 0);
  if (rgba8) {  // first sample of each pixel, red first
    for (uint32_t y = 0; y < s.height; ++y) {
      const uint8_t* row = s.bytes.data() + static_cast<size_t>(y) * s.footprint.row_pitch;
      uint8_t* to = image.data() + static_cast<size_t>(y) * s.width * 4;
      std::memcpy(to, row, static_cast<size_t>(s.width) * 4);
      if (bgra) {
        for (uint32_t x = 0; x < s.width; ++x) std::swap(to[4 * x], to[4 * x + 2]);
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(image_mutex_);
    image_ = image;
    image_width_ = s.width;
    image_height_ = s.height;
    ++presents_;
  }
  if (PresentSink* sink = g_sink.load(std::memory_order_acquire))
    sink->Post(desc_.window, image.data(), s.width, s.height);
  RecordScreenshotImage(s.width, s.height, image.data(), s.width * 4);
  NoteLoggedPresent();
  return kOk;
}

Result SwapChain::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags) {
  if (Result r = TakeInjectedFault(Call::kResizeBuffers); r != kOk) return r;
  if (buffer_->RefCount() > 1) {
    Diagnose(Rule::kBindFlags, "buffers resized while references to them are alive");
    return kInvalidCall;
  }
  if (format != Format::kUnknown && !IsDisplayFormat(format)) return kInvalidArg;
  if (count > 16) return kInvalidArg;
  SwapChainDesc before = desc_;
  if (count) desc_.buffer_count = count;
  if (width == 0 || height == 0) {
    PresentSink* sink = g_sink.load(std::memory_order_acquire);
    uint32_t w = 0, h = 0;
    if (sink && sink->WindowSize(desc_.window, &w, &h) && w && h) {
      width = width ? width : w;
      height = height ? height : h;
    }
  }
  if (width) desc_.buffer.width = width;
  if (height) desc_.buffer.height = height;
  if (format != Format::kUnknown) desc_.buffer.format = format;
  desc_.flags = flags;
  Ref<Texture> old = buffer_;
  buffer_.Reset();
  if (Result r = MakeBuffer(); r != kOk) {
    desc_ = before;
    buffer_ = old;
    return r;
  }
  return kOk;
}

Result SwapChain::ResizeTarget(const ModeDesc& mode) {
  if (PresentSink* sink = g_sink.load(std::memory_order_acquire))
    sink->ResizeWindow(desc_.window, mode.width, mode.height);
  return kOk;
}

Result SwapChain::SetFullscreenState(bool fullscreen, Output* target) {
  fullscreen_.store(fullscreen, std::memory_order_release);
  if (target) output_.Reset(target);
  return kOk;
}

Result SwapChain::GetFullscreenState(bool* fullscreen, Output** target) {
  const bool full = fullscreen_.load(std::memory_order_acquire);
  if (fullscreen) *fullscreen = full;
  if (target) {
    *target = full ? output_.get() : nullptr;
    if (*target) (*target)->AddRef();
  }
  return kOk;
}

Result SwapChain::GetContainingOutput(Output** out) {
  if (!out) return kInvalidArg;
  *out = output_.get();
  if (!*out) return kNotFound;
  (*out)->AddRef();
  return kOk;
}

uint64_t SwapChain::present_count() const {
  std::lock_guard<std::mutex> lock(image_mutex_);
  return presents_;
}

std::vector<uint8_t> SwapChain::presented_image(uint32_t* width, uint32_t* height) const {
  std::lock_guard<std::mutex> lock(image_mutex_);
  if (width) *width = image_width_;
  if (height) *height = image_height_;
  return image_;
}

}  // namespace host::gpu
