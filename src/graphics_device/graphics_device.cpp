#include "graphics_device/graphics_device.h"

#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/release_ring.h"
#include "graphics_device/render_state.h"
#include "graphics_device/resolution.h"
#include "host/os/clock.h"
#include "host/ui/present_mailbox.h"
#include "platform/game_window.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

template <class T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Hands presented images to the window's pump on the main thread.
class MailboxSink final : public gpu::PresentSink {
 public:
  void Post(void*, const uint8_t* rgba, uint32_t width, uint32_t height) override {
    host::ui::PresentMailbox::Instance().Post(width, height, rgba, width * 4);
  }
};

void MinimizeGameWindow() { qor::system::MinimizeWindow(); }
void MapGameCursor(const RectU32& r, float sx, float sy) {
  qor::system::SetCursorMapping({static_cast<int32_t>(r.x), static_cast<int32_t>(r.y),
                                 static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)},
                                {sx, sy});
}

void MakeBackBuffer(GraphicsDevice& g);

// Releases whatever creation made so far; also the normal shut-down's last steps.
void ReleaseDeviceObjects(GraphicsDevice& g) {
  g.timing.Destroy();
  g.copy_vertices.Release();
  g.copy_indices.Release();
  g.copy_ready = false;
  g.copy_layout = nullptr;
  if (g.created) {
    ReleaseInputLayouts();
    ReleaseRenderStates();
  }
  g.pool_slots.reset();
  g.pool.reset();
  g.pool_count = 0;
  g.back_buffer.Release();
  g.offscreen.Release();
  g.output_target = nullptr;
  if (CurrentDevice() != nullptr) ShutdownReleaseRing(GlobalReleaseRing());
  DisplayModes().Clear();
  if (g.swap_chain) g.swap_chain->SetFullscreenState(false, nullptr);
  ReleaseInto(g.swap_chain);
  UnbindDevice();
  if (g.immediate) g.immediate->ClearState();
  ReleaseInto(g.immediate);
  ReleaseInto(g.device);
  ReleaseInto(g.factory);
  g.main_slot = nullptr;
  g.created = false;
}

void CreateDeviceObjects(GraphicsDevice& g, const DeviceWindow& window, uint32_t count) {
  g.window = window;
  g.render_width = window.client_width;
  g.render_height = window.client_height;

  ThrowIfFailed(gpu::CreateFactory(&g.factory));
  g.adapter_index = SelectAdapterIndex(g.factory, true);
  gpu::Adapter* adapter = nullptr;
  ThrowIfFailed(g.factory->EnumAdapters(static_cast<uint32_t>(g.adapter_index), &adapter));
  gpu::Ref<gpu::Adapter> adapter_ref(adapter, false);
  gpu::AdapterDesc desc;
  adapter->GetDesc(&desc);
  g.adapter_vendor = desc.vendor_id;
  const uint32_t level = gpu::kFeatureLevel11_0;
  ThrowIfFailed(gpu::CreateDevice(adapter, gpu::kDriverUnknown, 0, &level, 1, &g.device, nullptr, &g.immediate));

  gpu::SwapChainDesc sd;
  sd.buffer = {g.render_width, g.render_height, 60, 1, gpu::Format::kR8G8B8A8Unorm};
  sd.buffer_usage = gpu::kUsageShaderInput | gpu::kUsageRenderTargetOutput;
  sd.buffer_count = 2;
  sd.window = window.handle;
  sd.windowed = 1;
  sd.swap_effect = gpu::kSwapEffectDiscard;
  sd.flags = gpu::kSwapChainAllowModeSwitch;
  ThrowIfFailed(g.factory->CreateSwapChain(g.device, sd, &g.swap_chain));
  // The window layer owns Alt+Enter and every other window change.
  g.factory->MakeWindowAssociation(window.handle, 1);

  BindDevice({g.device, g.immediate, &FlushAndWaitForDevice});
  EnumerateDisplayModes(adapter, DisplayModes());

  g.main_context.Init(0);
  g.main_slot = &g.main_context;
  g.pool_count = count;
  g.pool = std::make_unique<CommandContext[]>(count);
  g.pool_slots = std::make_unique<CommandContext*[]>(count);
  for (uint32_t i = 0; i < count; ++i) {
    g.pool[i].Init(1);
    g.pool_slots[i] = &g.pool[i];
  }
  g.created = true;  // from here on shut-down releases the state tables and layouts
  CreatePredefinedRenderStates();
  g.main_context.SetDepthStencilState(DepthState(0), 0);
  g.main_context.SetRasterizerState(RasterCullBack());
  g.main_context.SetPrimitiveTopology(0);
  InitializeInputLayoutCache();
  g.timing.Create();
  g.skip_timing = 1;  // the first submission has no closed slot to read
  g.present_count.store(0, std::memory_order_release);
  g.timing.OpenSlot(g.main_context, static_cast<uint64_t>(host::os::PerfCounter()));

  MakeBackBuffer(g);
  g.output_target = &g.back_buffer;

  // The window-change state starts from what was just made, so a request right after
  // creation scales from the window's size rather than from nothing.
  const PixelSize size{g.render_width, g.render_height};
  WindowModes& modes = GlobalWindowModes();
  modes.current = size;
  modes.current_scale = 1.0f;
  modes.requested_mode = window.mode;
  modes.requested = size;
  modes.requested_scale = 1.0f;
  modes.render = size;
  modes.back_buffer = size;
  modes.present = {0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
  g.present_rect = {0, 0, g.render_width, g.render_height};
  if (window.set_cursor_mapping) window.set_cursor_mapping(g.present_rect, 1.0f, 1.0f);
  bool fullscreen = false;
  g.swap_chain->GetFullscreenState(&fullscreen, nullptr);
  modes.full_screen = fullscreen;
  g.submit_early.store(0, std::memory_order_release);

  g.batch_event = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kManualReset);
  g.batch_event->event.Set();
  g.rhi = std::make_unique<RHIThread>();
  if (!g.rhi_thread.StartRunnable(g.rhi.get(), 65536, -1, qor::async::kAllProcessors, "RHI Thread")) {
    throw static_cast<int32_t>(gpu::kFail);
  }
}

// Back buffer 0 of the swap chain as the engine's colour buffer.
void MakeBackBuffer(GraphicsDevice& g) {
  gpu::Texture* buffer = nullptr;
  ThrowIfFailed(g.swap_chain->GetBuffer(0, &buffer));
  gpu::Ref<gpu::Texture> buffer_ref(buffer, false);
  gpu::RenderTargetView* view = nullptr;
  ThrowIfFailed(g.device->CreateRenderTargetView(buffer, nullptr, &view));
  g.back_buffer.CreateFromView(view);
}

class SwapChainWindowHost final : public WindowModeHost {
 public:
  bool IsWindowActive() override { return qor::system::IsWindowActive(); }
  bool TakeDisplayChanged() override { return qor::system::TakeDisplayChanged(); }
  uint32_t WindowMode() override { return qor::system::GetWindowState().mode; }
  void SetWindowMode(uint32_t mode) override { qor::system::SetWindowMode(mode); }
  void SetClientSize(PixelSize size) override { qor::system::SetClientSize(0, 0, size.width, size.height, false); }
  PixelSize ClientSize() override {
    const qor::system::WindowState& w = qor::system::GetWindowState();
    return {w.client_width, w.client_height};
  }
  PixelSize MonitorSize() override {
    PixelSize size{0, 0};
    qor::system::GetMonitorSize(&size.width, &size.height);
    return size;
  }
  void SetCursorMapping(const PresentRect& r, float sx, float sy) override {
    qor::system::SetCursorMapping({r.x, r.y, r.width, r.height}, {sx, sy});
  }
  PixelSize FindClosestMode(PixelSize requested) override {
    GraphicsDevice& g = Gfx();
    gpu::Output* output = nullptr;
    ThrowIfFailed(g.swap_chain->GetContainingOutput(&output));
    gpu::Ref<gpu::Output> output_ref(output, false);
    gpu::ModeDesc wanted{requested.width, requested.height, 0, 0, gpu::Format::kR8G8B8A8Unorm};
    gpu::ModeDesc closest;
    ThrowIfFailed(output->FindClosestMatchingMode(wanted, &closest));
    return {closest.width, closest.height};
  }
  void LeaveFullScreen() override {
    GraphicsDevice& g = Gfx();
    if (g.swap_chain) g.swap_chain->SetFullscreenState(false, nullptr);
  }
  void ApplySwapChainResize(const SwapChainResize& r) override {
    GraphicsDevice& g = Gfx();
    g.batch_event->event.Wait();  // the RHI thread no longer uses the back buffer
    // The present copy left the back buffer bound as the render target.
    g.immediate->OMSetRenderTargets(0, nullptr, nullptr);
    ReleaseViewsNow(g.back_buffer, &g.back_buffer.render_target_view);
    g.offscreen.Release();
    ThrowIfFailed(g.swap_chain->ResizeBuffers(2, r.back_buffer.width, r.back_buffer.height,
                                              gpu::Format::kR8G8B8A8Unorm, gpu::kSwapChainAllowModeSwitch));
    // Neither result is examined: a swap chain that did not follow shows up in frame
    // submission's full-screen probe.
    if (r.full_screen) {
      (void)g.swap_chain->ResizeTarget({r.back_buffer.width, r.back_buffer.height, 0, 0, gpu::Format::kR8G8B8A8Unorm});
    }
    if (r.change_full_screen) (void)g.swap_chain->SetFullscreenState(r.full_screen, nullptr);
    MakeBackBuffer(g);
    g.render_width = r.render.width;
    g.render_height = r.render.height;
    if (r.off_screen) {
      g.offscreen.Create(15, r.render.width, r.render.height, 0, 1, 1, 1);
      g.output_target = &g.offscreen;
    } else {
      g.output_target = &g.back_buffer;
    }
    g.present_rect = {static_cast<uint32_t>(r.present.x), static_cast<uint32_t>(r.present.y),
                      static_cast<uint32_t>(r.present.width), static_cast<uint32_t>(r.present.height)};
    // The letterbox bars stay black: the clear goes out before the frame's own work.
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    g.main_context.ClearRenderTarget(g.back_buffer, kBlack);
    g.submit_early.store(1, std::memory_order_release);
  }
};

void StopRhiThread(GraphicsDevice& g) {
  if (g.rhi_thread.IsStarted()) g.rhi_thread.Join();
  g.rhi.reset();
  if (g.batch_event) qor::async::EventPool::Instance().Return(g.batch_event);
  g.batch_event = nullptr;
}

}  // namespace

GraphicsDevice& Gfx() {
  static GraphicsDevice* g = new GraphicsDevice;  // outlives every thread that may still ask
  return *g;
}

int32_t SelectAdapterIndex(gpu::Factory* factory, bool prefer_discrete) {
  bool discrete = false;
  int32_t first_other = -1, first = -1;
  for (uint32_t i = 0;; ++i) {
    gpu::Adapter* adapter = nullptr;
    if (factory->EnumAdapters(i, &adapter) == gpu::kNotFound) break;
    if (adapter == nullptr) continue;
    gpu::AdapterDesc desc;
    adapter->GetDesc(&desc);
    adapter->Release();
    if (desc.vendor_id == kVendorNvidia || desc.vendor_id == kVendorAmd) discrete = true;
    if (first_other < 0 && desc.vendor_id != kVendorIntel) first_other = static_cast<int32_t>(i);
    if (first < 0) first = static_cast<int32_t>(i);
  }
  return prefer_discrete && discrete ? first_other : first;
}

void UseWindowMailbox() {
  static MailboxSink mailbox;
  gpu::SetPresentSink(&mailbox);
}

void CreateGraphicsDeviceForWindow(uint32_t context_count) {
  UseWindowMailbox();
  const qor::system::WindowState& w = qor::system::GetWindowState();
  DeviceWindow window;
  window.handle = w.window;
  window.client_width = w.client_width;
  window.client_height = w.client_height;
  window.minimize = &MinimizeGameWindow;
  window.set_cursor_mapping = &MapGameCursor;
  window.mode = w.mode;
  CreateGraphicsDevice(window, context_count);
}

void CreateGraphicsDevice(const DeviceWindow& window, uint32_t context_count) {
  GraphicsDevice& g = Gfx();
  try {
    CreateDeviceObjects(g, window, context_count);
  } catch (...) {
    StopRhiThread(g);
    ReleaseDeviceObjects(g);
    throw;
  }
}

void ShutdownGraphicsDevice() {
  GraphicsDevice& g = Gfx();
  StopRhiThread(g);
  ReleaseDeviceObjects(g);
}

CommandContext** GetCommandContext(uint32_t index) {
  GraphicsDevice& g = Gfx();
  if (index >= g.pool_count) return nullptr;
  g.pool[index].Reset();
  return &g.pool_slots[index];
}

WindowModeHost& DeviceWindowModeHost() {
  static SwapChainWindowHost host;
  return host;
}

CommandContext** MainContextSlot() { return &Gfx().main_slot; }

bool IsAmdAdapter() { return Gfx().adapter_vendor == kVendorAmd; }

void InitializePresentCopy(const GraphicsShader& first, const GraphicsShader& second) {
  struct QuadVertex {
    float x, y, z, u, v;
  };
  static_assert(sizeof(QuadVertex) == 20);
  static const QuadVertex kQuad[4] = {
      {-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
  static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
  GraphicsDevice& g = Gfx();
  g.copy_vertices.Release();
  g.copy_indices.Release();
  g.copy_vertices.Create(kQuad, sizeof kQuad, 9, kBufferImmutable, 0);
  g.copy_indices.Create(kIndices, sizeof kIndices, 0, kBufferImmutable, 0);
  g.copy_shaders[0] = first;
  g.copy_shaders[1] = second;
  g.copy_layout = GetInputLayout(first, &g.copy_vertices, 1);
  g.copy_ready = true;
}

}  // namespace qor::gfx
