#include "graphics_device/window_mode.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/resolution.h"
#include "runtime/memory/allocator.h"

namespace qor::gfx {

PixelSize ScaledRenderSize(PixelSize size, float scale) {
  const auto side = [scale](uint32_t v) {
    const double scaled = std::floor(double(v) * double(scale));
    return scaled < 1.0 ? 1u : (scaled > 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled));
  };
  return {side(size.width), side(size.height)};
}

PresentRect FitPresentRectangle(PixelSize back, PixelSize render) {
  const uint32_t bw = std::max(back.width, 1u), bh = std::max(back.height, 1u);
  const uint32_t rw = std::max(render.width, 1u), rh = std::max(render.height, 1u);
  const double a = double(bw) / bh, r = double(rw) / rh;
  if (std::fabs(a - r) <= 0.001) return {0, 0, int32_t(bw), int32_t(bh)};
  // The sizes come from exact integer products, so truncation does not lose a pixel to
  // rounding (1080 x 4/3 is 1440, not 1439).
  uint64_t w = bw, h = bh;
  if (a > r) {
    w = uint64_t(bh) * rw / rh;
  } else {
    h = uint64_t(bw) * rh / rw;
  }
  return {int32_t((bw - w) / 2), int32_t((bh - h) / 2), int32_t(w), int32_t(h)};
}

WindowModes::~WindowModes() {
  if (callbacks_) qor::memory::Free(callbacks_);
}

void WindowModes::RequestBackBufferResize(uint32_t width, uint32_t height, float scale) {
  pending.fetch_or(kPendingBackBufferSize, std::memory_order_acq_rel);
  requested = {width, height};
  requested_scale = std::max(scale, kMinimumRenderScale);
}

void WindowModes::RequestDisplayMode(uint32_t mode) {
  pending.fetch_or(kPendingDisplayMode, std::memory_order_acq_rel);
  requested_mode = mode;
}

bool WindowModes::AddResizeCallback(ResizeCallback callback) {
  if (callback_count_ == callback_capacity_) {
    const uint32_t capacity = GrownCapacity(callback_capacity_, callback_count_ + 1);
    void* grown = qor::memory::GlobalAllocator()->Reallocate(callbacks_, uint64_t(capacity) * sizeof(ResizeCallback), 0);
    if (!grown) return false;
    callbacks_ = static_cast<ResizeCallback*>(grown);
    callback_capacity_ = capacity;
  }
  callbacks_[callback_count_++] = callback;
  return true;
}

SwapChainResize WindowModes::ResizeSwapChain(WindowModeHost& host, PixelSize back, PixelSize render_size,
                                             bool full) {
  SwapChainResize r;
  r.back_buffer = {std::max(back.width, 1u), std::max(back.height, 1u)};
  r.render = {std::max(render_size.width, 1u), std::max(render_size.height, 1u)};
  r.full_screen = full;
  r.change_full_screen = full != full_screen;
  full_screen = full;
  r.off_screen = !(r.render == r.back_buffer);
  r.present = r.off_screen ? FitPresentRectangle(r.back_buffer, r.render)
                           : PresentRect{0, 0, int32_t(r.render.width), int32_t(r.render.height)};
  host.ApplySwapChainResize(r);
  render = r.render;
  back_buffer = r.back_buffer;
  present = r.present;
  return r;
}

void WindowModes::HandleWindowResize(WindowModeHost& host) {
  if (!host.IsWindowActive()) return;
  if (host.TakeDisplayChanged()) {
    // A display change caused by our own switch to exclusive full screen is not an
    // outside change.
    if (full_screen && !own_mode_change) {
      pending.fetch_or(kPendingBackBufferSize, std::memory_order_acq_rel);
      requested = current;
      requested_scale = std::max(current_scale, kMinimumRenderScale);
    }
    own_mode_change = false;
  }
  const uint32_t bits = pending.load(std::memory_order_acquire);
  if (bits == 0) return;
  if (!(bits & kPendingBackBufferSize)) {
    requested = current;
    requested_scale = current_scale;
  }
  if (requested_mode < kWindowModeNone &&
      ((bits & kPendingFullscreenLost) || requested_mode != host.WindowMode())) {
    host.SetWindowMode(requested_mode);
  }
  const PixelSize scaled = ScaledRenderSize(requested, requested_scale);
  PixelSize back{0, 0};
  switch (host.WindowMode()) {
    case 1:
      back = host.FindClosestMode(requested);
      ResizeSwapChain(host, back, scaled, true);
      own_mode_change = true;
      break;
    case 2:
      if (full_screen) {
        host.LeaveFullScreen();
        full_screen = false;
      }
      back = host.MonitorSize();
      ResizeSwapChain(host, back, scaled, false);
      break;
    default:
      host.SetClientSize(requested);
      back = host.ClientSize();
      ResizeSwapChain(host, back, ScaledRenderSize(back, requested_scale), false);
      break;
  }
  current = requested;
  current_scale = requested_scale;
  host.SetClientSize(back_buffer);
  host.SetCursorMapping(present, float(render.width) / float(std::max(present.width, 1)),
                        float(render.height) / float(std::max(present.height, 1)));
  for (uint32_t i = 0; i < callback_count_; ++i) callbacks_[i](render.width, render.height);
  pending.store(0, std::memory_order_release);
}

WindowModes& GlobalWindowModes() {
  static WindowModes modes;
  return modes;
}

void RequestBackBufferResize(uint32_t width, uint32_t height, float scale) {
  GlobalWindowModes().RequestBackBufferResize(width, height, scale);
}
void RequestDisplayMode(uint32_t mode) { GlobalWindowModes().RequestDisplayMode(mode); }
bool AddResizeCallback(ResizeCallback callback) { return GlobalWindowModes().AddResizeCallback(callback); }

}  // namespace qor::gfx
