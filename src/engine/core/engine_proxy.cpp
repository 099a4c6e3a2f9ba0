#include "engine/core/engine_proxy.h"
#include "runtime/memory/allocator.h"

#include "engine/items/graphics_item_list.h"

#include "runtime/time/time_stamp.h"

namespace zk {

const TypeTag EngineProxy::kTypeTag{"EngineProxy"};
const TypeTag EngineScheme::kTypeTag{"EngineScheme"};

namespace {
std::atomic<EngineProxy*> g_engine{nullptr};
RendererHooks g_default_renderer;
std::atomic<RendererHooks*> g_renderer{&g_default_renderer};
std::atomic<RenderingThreadHooks*> g_rendering_thread{nullptr};
}  // namespace

uint64_t CurrentFrameCounter() {
  EngineProxy* engine = g_engine.load(std::memory_order_acquire);
  return engine ? engine->frame_counter() : 0;
}

EngineProxy* EngineProxy::Get() { return g_engine.load(std::memory_order_acquire); }

void EngineProxy::RegisterRendererHooks(RendererHooks* hooks) {
  g_renderer.store(hooks ? hooks : &g_default_renderer, std::memory_order_release);
}

void EngineProxy::RegisterRenderingThread(RenderingThreadHooks* hooks) {
  g_rendering_thread.store(hooks, std::memory_order_release);
}

RendererHooks& EngineProxy::renderer() { return *g_renderer.load(std::memory_order_acquire); }

RenderingThreadHooks* EngineProxy::RegisteredRenderingThread() {
  return g_rendering_thread.load(std::memory_order_acquire);
}

EngineProxy::EngineProxy(EngineScheme* scheme)
    : scheme_(scheme),
      movie_slot_count_(scheme->GetMovieSlotCount()),
      post_process_slot_count_(scheme->GetPostProcessMotionCount()) {
  g_engine.store(this, std::memory_order_release);
}

EngineProxy::~EngineProxy() {
  if (graphics_items_ != nullptr) qor::memory::Delete(views_heap_, graphics_items_);
  EngineProxy* self = this;
  g_engine.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

uint64_t EngineProxy::NowMicroseconds() {
  return static_cast<uint64_t>(qor::util::TimeStamp::ToMicroseconds(qor::util::TimeStamp::Now()));
}

int32_t EngineProxy::StartupErrorKind(int32_t code) {
  const auto u = static_cast<uint32_t>(code);
  if (code == 0) return -1;
  if (u == 0x80004001u || u == 0x887A0004u) return 1;
  if (u == 0x887A0001u || u == 0x887A000Au || (u >= 0x887C0001u && u <= 0x887C0004u)) return 2;
  // Removed, hung or reset: thrown by present on the rendering thread.
  if (u >= 0x887A0005u && u <= 0x887A0007u) return 2;
  return 0;
}

// ---- Suspend and resume ------------------------------------------------------

void EngineProxy::Suspend(uint32_t reason) {
  suspend_bits_ |= reason == 0 ? 2 : 1;
  OnSuspend(reason);
}

void EngineProxy::Resume(uint32_t reason) {
  suspend_bits_ &= static_cast<uint8_t>(reason == 0 ? ~2u : ~1u);
  services_->AllowAddonScan();
  OnResume(reason);
}

void EngineProxy::NoteRenderingError(int32_t code) {
  // The first error of the frame is the one reported.
  bool expected = false;
  if (rendering_error_.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
    rendering_error_code_.store(code, std::memory_order_release);
}

void EngineProxy::RethrowRenderingError() {
  if (!rendering_error_.load(std::memory_order_acquire)) return;
  const int32_t code = rendering_error_code_.load(std::memory_order_acquire);
  rendering_error_.store(false, std::memory_order_release);
  throw code;
}

}  // namespace zk
