#include "graphics_device/frame_submission.h"

#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/release_ring.h"
#include "graphics_device/render_state.h"
#include "graphics_device/window_mode.h"
#include "host/os/clock.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

uint64_t Now() { return static_cast<uint64_t>(host::os::PerfCounter()); }

// Hands the main context's list to the RHI thread with `event` and gives the context a
// fresh list.
void SubmitMain(GraphicsDevice& g, qor::async::EventRecord* event) {
  ContextPool::PoolItem* list = g.main_context.DetachList();
  if (list != nullptr) {
    SubmitCommandBatch(g.rhi.get(), list, event);
  } else if (event != nullptr) {
    event->event.Set();
  }
}

// Draws the off-screen image into the present rectangle of the back buffer.
void RecordPresentCopy(GraphicsDevice& g) {
  CommandContext& c = g.main_context;
  ColorBuffer* target = &g.back_buffer;
  c.SetRenderTargets(&target, 1, nullptr);
  c.SetViewport(g.present_rect, 0.0f, 1.0f);
  c.SetScissorRect(g.present_rect);
  if (!g.copy_ready) return;  // no copy shader yet: the back buffer keeps its clear
  c.SetGraphicsShader(g.copy_shaders[1]);
  c.SetPrimitiveTopology(0);
  c.SetInputLayout(g.copy_layout);
  if (g.copy_layout != nullptr) BindInputLayoutStreams(c, *g.copy_layout, &g.copy_vertices);
  c.SetIndexBuffer(g.copy_indices);
  c.SetBlendState(BlendOpaque());
  c.SetDepthStencilState(DepthOff(), 0);
  c.SetRasterizerState(RasterCullBack());
  c.SetPSShaderResources(0, g.offscreen);
  c.SetPSSamplers(0, SamplerBilinearClamp());
  c.DrawIndexed(0, 6);
  c.UnbindPSResources(0, 1);
}

bool IsRemoval(gpu::Result r) { return r == gpu::kDeviceRemoved || r == gpu::kDeviceHung || r == gpu::kDeviceReset; }

}  // namespace

void SubmitFrame(uint32_t sync_interval, uint32_t present_flags) {
  GraphicsDevice& g = Gfx();
  if (g.output_target == &g.offscreen) RecordPresentCopy(g);

  if (g.submit_early.load(std::memory_order_acquire) != 0) {
    g.batch_event->event.Reset();
    SubmitMain(g, g.batch_event);
    g.main_context.Reset();
    g.submit_early.store(0, std::memory_order_release);
  }
  // The previous frame's batch (or the early one) is performed; the RHI thread is idle
  // and the immediate context is ours until the next submission.
  g.batch_event->event.Wait();

  g.timing.CloseSlot(g.main_context, Now());

  const gpu::Result presented = g.swap_chain->Present(sync_interval, present_flags);
  if (IsRemoval(presented)) throw static_cast<int32_t>(presented);

  if (!g.skip_timing) g.timing.ReadBack();

  g.batch_event->event.Reset();
  SubmitMain(g, g.batch_event);
  FlipCommandLists();
  g.main_context.Reset();

  g.timing.OpenSlot(g.main_context, Now());

  WindowModes& modes = GlobalWindowModes();
  if ((modes.pending.load(std::memory_order_acquire) & kPendingFullscreenLost) == 0) {
    bool fullscreen = false;
    g.swap_chain->GetFullscreenState(&fullscreen, nullptr);
    if (fullscreen != modes.full_screen) {
      // Pushed out of exclusive full screen (the user switched away): get out of the way.
      // The flag follows the swap chain, so restoring the window enters full screen again.
      if (g.window.minimize) g.window.minimize();
      modes.NoteFullscreenLost();
      modes.full_screen = fullscreen;
    }
  }
  g.skip_timing = 0;
  g.present_count.fetch_add(1, std::memory_order_acq_rel);
}

void EndFrame() { AdvanceReleaseRing(GlobalReleaseRing()); }

void FlushAndWaitForDevice() {
  GraphicsDevice& g = Gfx();
  qor::async::EventRecord* event = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kAutoReset);
  SubmitMain(g, event);
  event->event.Wait();
  qor::async::EventPool::Instance().Return(event);
  g.main_context.Reset();
}

FrameStatistics GetFrameStatistics() {
  const GraphicsDevice& g = Gfx();
  return {g.timing.gpu_frame_ms(), g.timing.frame_ms(), g.present_count.load(std::memory_order_acquire)};
}

}  // namespace qor::gfx
