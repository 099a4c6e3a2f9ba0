#include "engine/engine_proxy.h"

#include <algorithm>

#include "engine/engine_heaps.h"
#include "engine/engine_layer.h"
#include "engine/tick_manager.h"
#include "runtime/async/task.h"
#include "runtime/async/thread.h"
#include "runtime/message/language.h"
#include "runtime/time/date_time.h"
#include "runtime/time/time_stamp.h"
#include "runtime/util/thread_random.h"
#include "host/os/clock.h"

namespace zk {

const TypeTag EngineProxy::kTypeTag{"EngineProxy"};
const TypeTag EngineScheme::kTypeTag{"EngineScheme"};

namespace {
std::atomic<EngineProxy*> g_engine{nullptr};
RendererHooks g_default_renderer;
std::atomic<RendererHooks*> g_renderer{&g_default_renderer};
std::atomic<RenderingThreadHooks*> g_rendering_thread{nullptr};
// The frame's two tasks on the rendering thread.
struct MainRenderingTask {
  static constexpr const char* kName = "Rendering";
  explicit MainRenderingTask(EngineProxy* e) : engine(e) {}
  void Run() { engine->Render(); }
  EngineProxy* engine;
};
struct PresentTask {
  static constexpr const char* kName = "Rendering (Present)";
  explicit PresentTask(EngineProxy* e) : engine(e) {}
  void Run() { engine->Present(); }
  EngineProxy* engine;
};
constexpr uint32_t kRenderingSlot = 1;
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

EngineProxy::EngineProxy(EngineScheme* scheme)
    : scheme_(scheme),
      movie_slot_count_(scheme->GetMovieSlotCount()),
      post_process_slot_count_(scheme->GetPostProcessMotionCount()) {
  g_engine.store(this, std::memory_order_release);
}

EngineProxy::~EngineProxy() {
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

void EngineProxy::SelectLanguage() {
  language_ = 0;
  second_language_ = 0;
  qor::util::SetUiVariant(0);
  qor::util::SetLanguage(0);
}

// ---- Start-up and tear-down steps --------------------------------------------

void EngineProxy::InitMemory() {
  qor::memory::Initialize();
  engine_heap_ = CreateEngineHeaps();
  if (scheme_->GetHeapCount() != 0) CreateNumberedHeaps(scheme_->GetHeapCount(), scheme_->GetHeapTable());
}

void EngineProxy::ShutdownMemory() {
  DestroyEngineHeaps();
  engine_heap_ = nullptr;
  qor::memory::ResetDefaultAllocator();
}

void EngineProxy::InitPlatform() {
  platform_->CreatePlatformClient();
  SelectLanguage();
}
void EngineProxy::ShutdownPlatform() { platform_->ShutdownPlatformClient(); }

void EngineProxy::InitTasks() {
  frame_rate_cap_ = scheme_->GetFrameRateCap();
  base_frame_rate_ = scheme_->GetBaseFrameRate();
  if (frame_rate_cap_ > base_frame_rate_) frame_rate_cap_ = base_frame_rate_;
  time_step_ = 1.0f / base_frame_rate_;
  qor::async::InitializeTaskSystem();
  if (qor::async::TaskScheduler::Get() == nullptr)
    scheduler_ = new qor::async::TaskScheduler(qor::async::GetProcessorCount());
  CreateTickManager();
}

void EngineProxy::ShutdownTasks() {
  DeleteTickManager();
  delete scheduler_;
  scheduler_ = nullptr;
}

void EngineProxy::StopRenderingThread() {
  if (started_rendering_thread_ != nullptr) started_rendering_thread_->Stop();
  started_rendering_thread_ = nullptr;
}

void EngineProxy::PumpThunk(void* engine) { static_cast<EngineProxy*>(engine)->platform_->PumpMessages(); }

void EngineProxy::InitAssets() {
  uint32_t asset_loaders = 0, fs_loaders = 0, extra_binds = 0;
  scheme_->GetLoaderCounts(&asset_loaders, &fs_loaders, &extra_binds);
  asset_loaders = std::max<uint32_t>(asset_loaders, 2) + 1;
  services_->InitAssets(asset_loaders, fs_loaders + 4, movie_slot_count_ + extra_binds + asset_loaders,
                        scheme_->GetDataRoot());
  RegisterAssetKinds();
  auto pump = [this] {
    platform_->UpdatePlatformServices();
    services_->UpdateAssets();
    host::os::Sleep(1);
  };
  while (!services_->IsStartupArchiveReady()) pump();
  while (PollStartupAssets()) pump();
}

void EngineProxy::ShutdownAssets() {
  ReleaseStartupAssets();
  UnregisterAssetKinds();
  services_->ShutdownAssets();
}

void EngineProxy::InitDisplay() { display_services_->InitDisplay(); }
void EngineProxy::ShutdownDisplay() {
  display_services_->ShutdownDisplay();
  platform_->ShutdownGraphicsDevice();
}

void EngineProxy::InitInput() {
  // Repeat timings are defined for 60 frames per second.
  const float scale = 60.0f / base_frame_rate_;
  pad_repeat_[0] = static_cast<uint32_t>(16.0f / scale);
  pad_repeat_[1] = static_cast<uint32_t>(4.0f / scale);
  platform_->CreateInputDevices(pad_repeat_[0], pad_repeat_[1]);
}
void EngineProxy::ShutdownInput() { platform_->DestroyInputDevices(); }

void EngineProxy::InitViews() {
  uint32_t screen_w = 0, screen_h = 0;
  scheme_->GetClientSize(&screen_w, &screen_h);
  views_.clear();
  const uint32_t count = scheme_->GetViewCount();
  const ViewDescriptor* table = scheme_->GetViewTable();
  static constexpr ViewDescriptor kDefaultPair[2] = {{0, 1.0f, 1.0f}, {2, 1.0f, 1.0f}};
  const ViewDescriptor* descriptors = (count != 0 && table != nullptr) ? table : kDefaultPair;
  const uint32_t n = (count != 0 && table != nullptr) ? count : 2;
  for (uint32_t i = 0; i < n; ++i) {
    EngineView v;
    v.mode = descriptors[i].flags & 0xF;
    v.in_default_masks = (descriptors[i].flags & 0x10) == 0;
    const bool full = descriptors[i].height_fraction <= 0.0f;
    v.width = full ? static_cast<float>(screen_w) : descriptors[i].width_fraction * static_cast<float>(screen_w);
    v.height = full ? static_cast<float>(screen_h) : descriptors[i].height_fraction * static_cast<float>(screen_h);
    views_.push_back(v);
  }
  uint32_t w = 0, h = 0;
  scheme_->GetRenderSize(&w, &h);
  const EngineView* last_3d = nullptr;
  for (const EngineView& v : views_)
    if (v.mode == 0) last_3d = &v;
  if (last_3d != nullptr) {
    if (w == 0) w = static_cast<uint32_t>(last_3d->width);
    if (h == 0) h = static_cast<uint32_t>(last_3d->height);
  }
  render_size_[0] = w;
  render_size_[1] = h;
  RendererHooks& r = renderer();
  r.InitPostProcessVolumes();
  r.CreateRenderer(w, h);
  r.SetDrawHook(&EngineProxy::DrawHook, &EngineProxy::InvokeDrawHook);
}

void EngineProxy::ShutdownViews() {
  RendererHooks& r = renderer();
  r.ReleaseRenderer();
  r.ShutdownPostProcessVolumes();
  views_.clear();
}

void EngineProxy::StartRuntime() {
  while (PollMoreStartupAssets()) {
    platform_->UpdatePlatformServices();
    services_->UpdateAssets();
    host::os::Sleep(1);
  }
  CreateEngineLayer();
  const int64_t seconds = qor::util::DateTime(true).ToTime();
  qor::util::ThreadRandom::Get().Seed(static_cast<uint32_t>(seconds));
  StartSystems(static_cast<uint32_t>(seconds));
  if (RenderingThreadHooks* rt = g_rendering_thread.load(std::memory_order_acquire)) {
    rt->Start();
    started_rendering_thread_ = rt;
  }
}

void EngineProxy::StopRuntime() {
  StopRenderingThread();
  StopSystems();
  if (TickManager* ticks = TickManager::Get()) ticks->DetachAll();
  DestroyEngineLayer();
  ReleaseMoreStartupAssets();
  services_->UpdateAssets();
}

void EngineProxy::Shutdown() {
  ShutdownViews();
  ShutdownCustom();
  ShutdownInput();
  ShutdownDisplay();
  ShutdownAssets();
  ShutdownTasks();
  ShutdownPlatform();
  ShutdownMemory();
}

void EngineProxy::ResizeViews(float width, float height) {
  for (EngineView& v : views_) {
    v.width = width;
    v.height = height;
  }
  OnViewsResized(width, height);
}

// ---- Run function ------------------------------------------------------------

void EngineProxy::RunStartup() {
  InitMemory();
  completed_[kStepMemory] = true;
  InitPlatform();
  completed_[kStepPlatform] = true;
  platform_->SetExecutionState(kExecutionStateFlags);
  uint32_t w = 0, h = 0;
  scheme_->GetClientSize(&w, &h);
  EngineScheme::ExtensionForPlatform* ext = scheme_->extension();
  static const std::u16string kNoTitle;
  platform_->CreateGameWindow(ext ? ext->instance : nullptr, w, h, ext ? ext->window_title : kNoTitle,
                              ext ? ext->GetIcon() : nullptr);
  window_created_ = true;
  InitTasks();
  completed_[kStepTasks] = true;
  InitAssets();
  completed_[kStepAssets] = true;
  platform_->CreateGraphicsDevice(8);
  completed_[kStepDevice] = true;
  InitDisplay();
  completed_[kStepDisplay] = true;
  InitInput();
  completed_[kStepInput] = true;
  InitCustom();
  completed_[kStepCustom] = true;
  InitViews();
  completed_[kStepViews] = true;
  StartRuntime();
  completed_[kStepRuntime] = true;
  platform_->RestoreWindow();
  if (ext != nullptr) {
    const uint32_t mode = ext->GetDisplayMode();
    if (mode != EngineScheme::ExtensionForPlatform::kNoDisplayMode) platform_->RequestWindowMode(mode);
  }
}

void EngineProxy::MainLoop() {
  bool suspended_for_focus = false;
  bool suspended_for_minimise = false;
  if (!platform_->IsWindowAlive()) return;
  while (!quit_requested()) {
    if (platform_->IsWindowActive()) {
      if (suspended_for_focus) {
        Resume(1);
        suspended_for_focus = false;
      }
    } else if (!suspended_for_focus) {
      suspended_for_focus = true;
      Suspend(1);
    }
    if (platform_->IsWindowMinimized()) {
      if (!suspended_for_minimise) {
        suspended_for_minimise = true;
        Suspend(0);
      }
      host::os::Sleep(1);
    } else {
      if (suspended_for_minimise) {
        Resume(0);
        suspended_for_minimise = false;
      }
      ExecuteFrame();
      platform_->HandleWindowResize();
    }
    platform_->PumpMessages();
    if (!platform_->IsWindowAlive()) break;
  }
}

void EngineProxy::TearDownAfterError() {
  // Nothing may draw while the steps below take engine state apart.
  StopRenderingThread();
  // The tear-down of every completed step, newest first. The device has no twin of
  // its own: the display tear-down shuts it down, so it is shut down here when the
  // display step never completed.
  auto guarded = [](auto&& step) {
    try {
      step();
    } catch (int32_t) {
      // A tear-down that fails leaves the remaining ones to run.
    }
  };
  if (completed_[kStepRuntime]) {
    guarded([this] { StopRuntime(); });
  } else if (EngineLayer::Get() != nullptr) {
    // The runtime step failed after it made the engine layer: take the layers and
    // tickers down without the systems' shut-down, whose start did not complete.
    guarded([] {
      if (TickManager* ticks = TickManager::Get()) ticks->DetachAll();
      DestroyEngineLayer();
    });
  }
  if (completed_[kStepViews]) guarded([this] { ShutdownViews(); });
  if (completed_[kStepCustom]) guarded([this] { ShutdownCustom(); });
  if (completed_[kStepInput]) guarded([this] { ShutdownInput(); });
  if (completed_[kStepDisplay]) guarded([this] { ShutdownDisplay(); });
  else if (completed_[kStepDevice]) guarded([this] { platform_->ShutdownGraphicsDevice(); });
  if (completed_[kStepAssets]) guarded([this] { ShutdownAssets(); });
  if (completed_[kStepTasks]) guarded([this] { ShutdownTasks(); });
  if (completed_[kStepPlatform]) guarded([this] { ShutdownPlatform(); });
  if (completed_[kStepMemory]) guarded([this] { ShutdownMemory(); });
  std::fill(std::begin(completed_), std::end(completed_), false);
}

int EngineProxy::RunEngine() {
  try {
    RunStartup();
    MainLoop();
    StopRuntime();
    completed_[kStepRuntime] = false;
    Shutdown();
    std::fill(std::begin(completed_), std::end(completed_), false);
  } catch (int32_t code) {
    const int32_t kind = StartupErrorKind(code);
    if (kind >= 0 && scheme_->extension() != nullptr) scheme_->extension()->ShowStartupError(static_cast<uint32_t>(kind));
    TearDownAfterError();
  }
  return 0;
}

// ---- Frame -------------------------------------------------------------------

void EngineProxy::ExecuteFrame() {
  frame_start_ = NowMicroseconds();
  services_->UpdateMovies(time_step_);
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
  services_->PrepareGraphicsItems();
  for (uint32_t i = 0; i < views_.size(); ++i) {
    PrepareView(nullptr, i);
    services_->UpdateViewFades(i, time_step_);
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
      platform_->PlaceCursor(cursor_lock_point_[0], cursor_lock_point_[1]);
      last_mouse_[0] = cursor_lock_point_[0];
      last_mouse_[1] = cursor_lock_point_[1];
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
    if (phase == 0) services_->ReleaseTransientGraphicsItems();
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

void EngineProxy::DrawHook(void* context) {
  EngineProxy* engine = Get();
  if (engine == nullptr) return;
  const uint32_t v = engine->current_view_;
  engine->OnDrawOverlay(context, v);
  engine->services_->DrawGraphicsItems(0, 1u << v, context);
  engine->OnDrawOverlayLate(context, v);
  engine->services_->DrawGraphicsItems(1, 1u << v, context);
}

void EngineProxy::InvokeDrawHook(RendererHooks::DrawHook hook, void* context) { hook(context); }

void EngineProxy::Render() {
  RendererHooks& r = renderer();
  void* context = nullptr;  // the main command context belongs to the graphics device
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 0) continue;
    current_view_ = i;
    r.RenderFrame();
    r.ComposeFinal();
  }
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 1) continue;
    current_view_ = i;
    OnDrawOverlay(context, i);
    services_->DrawGraphicsItems(0, 1u << i, context);
    OnDrawOverlayLate(context, i);
    services_->DrawGraphicsItems(1, 1u << i, context);
  }
  services_->FlushGlyphUploads(context);
  bool first_2d = true;
  for (uint32_t i = 0; i < views_.size(); ++i) {
    if (views_[i].mode != 2) continue;
    if (first_2d) {
      for (uint32_t j = 0; j < views_.size(); ++j)
        if (views_[j].mode != 2) services_->DrawMovies(j, context);
      first_2d = false;
    }
    services_->DrawFade(i, 0, context);
    services_->DrawMovies(i, context);
    OnDraw2D(context, i);
    services_->DrawGraphicsItems(2, 1u << i, context);
    services_->DrawViewEffects(i, context);
    services_->DrawFade(i, 1, context);
    services_->DrawGraphicsItems(3, 1u << i, context);
  }
}

void EngineProxy::Present() {
  platform_->PresentPlatformSteps();
  platform_->SubmitFrame(vsync_off_ ? 0 : 1);
  platform_->EndFrame();
}

void EngineProxy::WaitForNextFrame() {
  if (frame_pacing_off_ != 0 || !(frame_rate_cap_ > 0.0f)) return;
  const auto period = static_cast<uint64_t>(1000000.0 / static_cast<double>(frame_rate_cap_));
  uint64_t now = NowMicroseconds();
  if (pacing_reference_ == 0) {
    // No frame before this one to pace against.
    pacing_reference_ = now;
    return;
  }
  host::os::BeginTimerPeriod(1);
  uint64_t elapsed = now - pacing_reference_;
  // Sleep in 1 ms steps for the bulk of the wait, then yield through the last stretch
  // so the frame ends close to its deadline. When the counter did not move at all
  // over a yield (a manual clock), sleep instead so the wait still advances.
  constexpr uint64_t kSpinStretchUs = 1500;
  while (elapsed < period) {
    if (period - elapsed > kSpinStretchUs) {
      host::os::Sleep(1);
    } else {
      const int64_t ticks = host::os::PerfCounter();
      host::os::Yield();
      if (host::os::PerfCounter() == ticks) host::os::Sleep(1);
    }
    now = NowMicroseconds();
    elapsed = now - pacing_reference_;
  }
  const auto overshoot = static_cast<int64_t>(elapsed - period);
  host::os::EndTimerPeriod(1);
  pacing_reference_ = now - static_cast<uint64_t>(std::min<int64_t>(overshoot, static_cast<int64_t>(kMaxCarriedLatenessUs)));
}

}  // namespace zk
