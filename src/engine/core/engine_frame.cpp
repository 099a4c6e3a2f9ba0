// One frame on the main thread: view preparation, the hand-over, the rendering and
// present tasks on the rendering thread and the update that runs beside them.
#include <algorithm>

#include "engine/objects/engine_layer.h"
#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item_list.h"
#include "engine/tick/tick_manager.h"
#include "runtime/async/task.h"

namespace zk {
namespace {
// The frame's two tasks on the rendering thread. A device error thrown there cannot
// unwind through the task system; it is handed to the main thread instead.
struct MainRenderingTask {
  static constexpr const char* kName = "Rendering";
  explicit MainRenderingTask(EngineProxy* e) : engine(e) {}
  void Run() {
    try {
      engine->Render();
    } catch (int32_t code) {
      engine->NoteRenderingError(code);
    }
  }
  EngineProxy* engine;
};
struct PresentTask {
  static constexpr const char* kName = "Rendering (Present)";
  explicit PresentTask(EngineProxy* e) : engine(e) {}
  void Run() {
    try {
      engine->Present();
    } catch (int32_t code) {
      engine->NoteRenderingError(code);
    }
  }
  EngineProxy* engine;
};
constexpr uint32_t kRenderingSlot = 1;
}  // namespace

void EngineProxy::ExecuteFrame() {
  frame_start_ = NowMicroseconds();
  if (movie_slots_ != nullptr) {
    movie_slots_->UpdateMovies(time_step_);
  } else {
    services_->UpdateMovies(time_step_);
  }
  RendererHooks& r = renderer();
  for (uint32_t i = 0; i < views_.size(); ++i) {
    void* camera = GetViewCamera(i);
    views_[i].current_camera = camera ? camera : views_[i].own_camera;
    if (views_[i].mode == 0) r.SetMainCamera(views_[i].current_camera);
  }
  if (requested_render_scale_ != 0.0f) {
    float scale = std::min(requested_render_scale_, 2.0f);
    if (scale < 0.1f) scale = 0.1f;
    r.SetRenderScale(scale);
    requested_render_scale_ = 0.0f;
    for (uint32_t i = 0; i < views_.size(); ++i) {
      if (views_[i].has_constant_buffer) r.SetupViewParameters(i, views_[i].own_camera, views_[i].width, views_[i].height);
    }
  }
  void* context = platform_->MainCommandContext();
  BeginGraphicsItemFrame();
  PrepareGraphicsItems(graphics_items_, static_cast<qor::gfx::CommandContext**>(context));
  for (uint32_t i = 0; i < views_.size(); ++i) {
    PrepareView(context, i);
    UpdateViewFades(i, time_step_);
  }
  r.SyncFrame();
  for (uint32_t i = 0; i < views_.size(); ++i)
    if (views_[i].mode == 2) services_->UpdateViewEffectScene(i);

  RenderingThreadHooks* rt = started_rendering_thread_;
  if (rt != nullptr && rt->running() && qor::async::TaskScheduler::Get() != nullptr) {
    // Rendering draws the state just handed over while this thread runs the update.
    qor::async::TaskHandle rendering;
    qor::async::Launch<MainRenderingTask>(&rendering, kRenderingSlot, qor::async::TaskList{}, this);
    UpdateFrame(time_step_);
    qor::async::TaskHandle present;
    qor::async::Launch<PresentTask>(&present, kRenderingSlot, qor::async::TaskList{&rendering, 1}, this);
    rt->PostTaskAndWait(&present, kPresentWaitStepMs, &EngineProxy::PumpThunk, this);
    RethrowRenderingError();
  } else {
    // No rendering thread: draw the handed-over state on this thread, then update.
    Render();
    UpdateFrame(time_step_);
    Present();
  }
  WaitForNextFrame();
}

void EngineProxy::UpdateFrame(float time_step) {
  platform_->UpdatePlatformServices();
  if (cursor_visible_request_ != cursor_shown_) {
    cursor_shown_ = cursor_visible_request_;
    platform_->ShowCursor(cursor_shown_ != 0);
  }
  const bool active = platform_->IsWindowActive() && suspend_bits_ == 0;
  bool tracking = false;
  if (input_disabled_ == 0 && active) {
    platform_->UpdateInputDevices();
    tracking = true;
    cursor_lock_[0] = cursor_lock_[1];
    cursor_lock_[1] = cursor_lock_[2];
    if (cursor_lock_[1] != 0) {
      platform_->PlaceCursor(cursor_lock_point_[0], cursor_lock_point_[1], &last_mouse_[0], &last_mouse_[1]);
      // The first locked frame reports no movement.
      if (cursor_lock_[0] == 0) tracking = false;
    }
  } else {
    services_->ClearInputDeviceStates(*this);
  }
  OnInputPolled();
  platform_->LatchInputDevices();
  float mx = 0.0f, my = 0.0f;
  if (tracking && platform_->GetMousePosition(&mx, &my)) {
    const int32_t x = static_cast<int32_t>(mx + 0.5f);
    const int32_t y = static_cast<int32_t>(my + 0.5f);
    mouse_delta_[0] = x - last_mouse_[0];
    mouse_delta_[1] = y - last_mouse_[1];
    last_mouse_[0] = x;
    last_mouse_[1] = y;
  } else {
    mouse_delta_[0] = mouse_delta_[1] = 0;
  }
  if (EngineLayer* layers = EngineLayer::Get()) layers->Update();
  services_->UpdateAssets();
  TickManager* ticks = TickManager::Get();
  for (uint32_t phase = 0; phase < 7; ++phase) {
    if (ticks != nullptr) ticks->Tick(TickArgument{ticks->run_mask(), time_step, phase});
    OnAfterTickPhase(phase);
    if (phase == 0) ReleaseTransientGraphicsItems();
  }
  frame_counter_.fetch_add(1, std::memory_order_acq_rel);
  elapsed_time_ += time_step;
}

void EngineProxy::CenterCursor() {
  const float w = views_.empty() ? 0.0f : views_[0].width;
  const float h = views_.empty() ? 0.0f : views_[0].height;
  cursor_lock_point_[0] = static_cast<int32_t>(w * 0.5f + 0.5f);
  cursor_lock_point_[1] = static_cast<int32_t>(h * 0.5f + 0.5f);
  cursor_lock_[2] = 1;
}

}  // namespace zk
