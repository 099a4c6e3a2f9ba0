#pragma once
// The device of the process: the reference device, its immediate context, the factory
// and the swap chain of the game window, the main command context and the pooled ones,
// the "RHI Thread" and the frame-timing ring. One set per process, created on the main
// thread by CreateGraphicsDevice and destroyed by ShutdownGraphicsDevice.
//
// Failing creations of the device, the swap chain, buffer 0 and its view throw their
// 32-bit result code (int32_t); whatever was made before is released first.
#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/gpu_timing.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/rhi_thread.h"
#include "graphics_device/shader_stages.h"
#include "graphics_device/window_mode.h"
#include "host/gpu/context.h"
#include "host/gpu/device.h"
#include "host/gpu/factory.h"
#include "host/gpu/swap_chain.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/thread.h"

namespace qor::gfx {

// The window the swap chain presents to, with the two window calls the device makes.
struct DeviceWindow {
  void* handle = nullptr;  // a window of host::ui, or host::gpu::kHeadlessWindow
  uint32_t client_width = 0;
  uint32_t client_height = 0;
  uint32_t mode = 0;  // the window's current mode (0 windowed, 1 full screen, 2 borderless)
  void (*minimize)() = nullptr;  // when the swap chain lost full screen
  void (*set_cursor_mapping)(const RectU32& rect, float scale_x, float scale_y) = nullptr;
};

struct GraphicsDevice {
  host::gpu::Factory* factory = nullptr;
  host::gpu::Device* device = nullptr;
  host::gpu::Context* immediate = nullptr;
  host::gpu::SwapChain* swap_chain = nullptr;
  int32_t adapter_index = -1;
  uint32_t adapter_vendor = 0;
  DeviceWindow window;

  CommandContext main_context;
  CommandContext* main_slot = nullptr;  // the address engine code passes for the main context
  std::unique_ptr<CommandContext[]> pool;
  std::unique_ptr<CommandContext*[]> pool_slots;
  uint32_t pool_count = 0;

  std::unique_ptr<RHIThread> rhi;
  qor::async::Thread rhi_thread;
  qor::async::EventRecord* batch_event = nullptr;  // set while no frame batch is in flight
  std::atomic<uint8_t> submit_early{0};

  GpuTiming timing;
  uint8_t skip_timing = 1;
  std::atomic<uint32_t> present_count{0};

  uint32_t render_width = 0, render_height = 0;
  ColorBuffer back_buffer;
  ColorBuffer offscreen;
  ColorBuffer* output_target = nullptr;
  RectU32 present_rect{0, 0, 0, 0};

  VertexBuffer copy_vertices;
  IndexBuffer copy_indices;
  GraphicsShader copy_shaders[2];
  const InputLayoutRecord* copy_layout = nullptr;
  bool copy_ready = false;

  bool created = false;
};

GraphicsDevice& Gfx();

// Hands presented images to the window layer's mailbox, which the main thread's pump
// shows (CreateGraphicsDeviceForWindow does this itself).
void UseWindowMailbox();
// CreateGraphicsDevice on the game window of the platform layer.
void CreateGraphicsDeviceForWindow(uint32_t context_count);
void CreateGraphicsDevice(const DeviceWindow& window, uint32_t context_count);
void ShutdownGraphicsDevice();

// Resets pooled context i and answers the address of its slot (null past the pool).
CommandContext** GetCommandContext(uint32_t index);
CommandContext** MainContextSlot();
bool IsAmdAdapter();
// The first non-Intel adapter when the preference is on and a discrete-vendor adapter
// is present, else the first adapter; -1 without adapters.
int32_t SelectAdapterIndex(host::gpu::Factory* factory, bool prefer_discrete);
// Builds the full-screen quad the present copy draws with the second shader, and the
// quad's input layout for the first.
void InitializePresentCopy(const GraphicsShader& first, const GraphicsShader& second);

// The window-mode changes' view of the game window and the device's swap chain.
// ApplySwapChainResize waits until no batch is in flight, releases the back buffer's
// views at once (the swap chain refuses to resize while they live), sets the full-screen
// state when asked, resizes the buffers, makes the back buffer and, for a render size
// other than the back buffer's, the off-screen buffer the renderer then draws into, and
// records the back buffer's clear for the next submission. Failures are thrown.
WindowModeHost& DeviceWindowModeHost();

inline constexpr uint32_t kVendorIntel = 0x8086;
inline constexpr uint32_t kVendorNvidia = 0x10DE;
inline constexpr uint32_t kVendorAmd = 0x1002;

}  // namespace qor::gfx
