#pragma once
// Window mode, back-buffer resolution and render scale: requests set pending bits at any
// time and HandleWindowResize applies them between frames on the main thread. When the
// render size (requested size x scale) differs from the back buffer, the renderer draws
// into an off-screen buffer that present copies into a letterboxed rectangle.
//
// The window and the swap chain are reached through WindowModeHost, which device
// creation binds to the game window and the device's swap chain.
#include <atomic>
#include <cstdint>

namespace qor::gfx {

inline constexpr uint32_t kPendingDisplayMode = 2;
inline constexpr uint32_t kPendingBackBufferSize = 4;
inline constexpr uint32_t kPendingFullscreenLost = 16;  // changed outside the engine
inline constexpr uint32_t kWindowModeNone = 3;
inline constexpr float kMinimumRenderScale = 0.25f;

struct PixelSize {
  uint32_t width;
  uint32_t height;
  bool operator==(const PixelSize&) const = default;
};

struct PresentRect {
  int32_t x, y, width, height;
  bool operator==(const PresentRect&) const = default;
};

// Size times scale, each side truncated and at least 1.
PixelSize ScaledRenderSize(PixelSize size, float scale);
// The rectangle of the back buffer that shows a render target of the given size: the
// whole back buffer when the aspects differ by at most 0.001, else the largest centred
// rectangle of the render aspect.
PresentRect FitPresentRectangle(PixelSize back_buffer, PixelSize render);

// What ResizeSwapChain decided; the host performs it on the swap chain.
struct SwapChainResize {
  PixelSize back_buffer;
  PixelSize render;
  PresentRect present;
  bool full_screen;
  bool change_full_screen;  // the swap chain's full-screen state is to be set to full_screen
  bool off_screen;          // an off-screen colour buffer of the render size is needed
};

class WindowModeHost {
 public:
  virtual ~WindowModeHost() = default;
  virtual bool IsWindowActive() = 0;
  // Reads and clears the window's display-changed flag.
  virtual bool TakeDisplayChanged() = 0;
  virtual uint32_t WindowMode() = 0;
  virtual void SetWindowMode(uint32_t mode) = 0;
  virtual void SetClientSize(PixelSize size) = 0;
  virtual PixelSize ClientSize() = 0;
  virtual PixelSize MonitorSize() = 0;
  virtual void SetCursorMapping(const PresentRect& rect, float scale_x, float scale_y) = 0;
  // The containing output's closest mode to the size; failures are thrown.
  virtual PixelSize FindClosestMode(PixelSize requested) = 0;
  virtual void LeaveFullScreen() = 0;
  // Waits for the RHI thread, re-makes the back buffer and the off-screen buffer and
  // records the back buffer's clear; failures are thrown.
  virtual void ApplySwapChainResize(const SwapChainResize& resize) = 0;
};

using ResizeCallback = void (*)(uint32_t width, uint32_t height);

class WindowModes {
 public:
  WindowModes() = default;
  ~WindowModes();
  WindowModes(const WindowModes&) = delete;
  WindowModes& operator=(const WindowModes&) = delete;

  void RequestBackBufferResize(uint32_t width, uint32_t height, float scale);
  void RequestDisplayMode(uint32_t mode);
  // False when out of memory.
  bool AddResizeCallback(ResizeCallback callback);
  // Set by frame submission when the swap chain left full screen on its own.
  void NoteFullscreenLost() { pending.fetch_or(kPendingFullscreenLost, std::memory_order_acq_rel); }
  // Applies the pending changes while the window is active.
  void HandleWindowResize(WindowModeHost& host);
  SwapChainResize ResizeSwapChain(WindowModeHost& host, PixelSize back_buffer, PixelSize render, bool full_screen);

  // kPending* bits; set from the rendering thread as well as the main thread.
  std::atomic<uint32_t> pending{0};
  PixelSize requested{0, 0};
  float requested_scale = 1.0f;
  PixelSize current{0, 0};
  float current_scale = 1.0f;
  uint32_t requested_mode = kWindowModeNone;
  bool full_screen = false;
  bool own_mode_change = false;
  // Frame state the resize writes.
  PixelSize render{0, 0};
  PixelSize back_buffer{0, 0};
  PresentRect present{0, 0, 0, 0};

 private:
  ResizeCallback* callbacks_ = nullptr;
  uint32_t callback_count_ = 0;
  uint32_t callback_capacity_ = 0;
};

// The engine's window-mode state and its operations.
WindowModes& GlobalWindowModes();
void RequestBackBufferResize(uint32_t width, uint32_t height, float scale);
void RequestDisplayMode(uint32_t mode);
bool AddResizeCallback(ResizeCallback callback);

}  // namespace qor::gfx
