// The run function: start-up in order, the main loop with suspend and resume, and the
// tear-down, with the error path that reports a thrown result code.
#include <algorithm>
#include <cstdio>

#include "engine/commands/render_command_queue.h"
#include "engine/objects/engine_layer.h"
#include "engine/core/engine_proxy.h"
#include "engine/tick/tick_manager.h"
#include "host/os/clock.h"

namespace zk {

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

namespace {
template <typename F>
void RunGuarded(F&& step) {
  try {
    step();
  } catch (int32_t) {
    // A tear-down that fails leaves the remaining ones to run.
  }
}
}  // namespace

template <typename F>
void EngineProxy::TearDownStep(Step done, F&& step) {
  if (!completed_[done]) return;
  completed_[done] = false;
  RunGuarded(step);
}

void EngineProxy::TearDownAfterError() {
  // Nothing may draw while the steps below take engine state apart.
  StopRenderingThread();
  // The tear-down of every step that completed and was not torn down yet, newest first.
  // A completed runtime step is stopped too, not only the steps that Shutdown covers:
  // its systems and layers hold assets, render objects and tickers that the later
  // tear-downs free, and would otherwise be left pointing at them.
  // The device has no twin of its own: the display tear-down shuts it down, so it is
  // shut down here only when that did not happen.
  if (completed_[kStepRuntime]) {
    TearDownStep(kStepRuntime, [this] { StopRuntime(); });
  } else if (EngineLayer::Get() != nullptr) {
    // The runtime step failed after it made the engine layer: take the layers and
    // tickers down without the systems' shut-down, whose start did not complete.
    RunGuarded([] {
      if (TickManager* ticks = TickManager::Get()) ticks->DetachAll();
      DestroyEngineLayer();
      mirra::RenderCommandQueue::Instance().ExecuteAll();  // as in StopRuntime
    });
  }
  TearDownStep(kStepViews, [this] { ShutdownViews(); });
  TearDownStep(kStepCustom, [this] { ShutdownCustom(); });
  TearDownStep(kStepInput, [this] { ShutdownInput(); });
  TearDownStep(kStepDisplay, [this] { ShutdownDisplay(); });
  TearDownStep(kStepDevice, [this] { platform_->ShutdownGraphicsDevice(); });
  TearDownStep(kStepAssets, [this] { ShutdownAssets(); });
  TearDownStep(kStepTasks, [this] { ShutdownTasks(); });
  TearDownStep(kStepPlatform, [this] { ShutdownPlatform(); });
  TearDownStep(kStepMemory, [this] { ShutdownMemory(); });
}

void EngineProxy::FailDataFile(const char* path, const char* reason) {
  if (data_failed_.exchange(true, std::memory_order_acq_rel)) return;
  const char* root = scheme_ != nullptr ? scheme_->GetDataRoot() : nullptr;
  std::fprintf(stderr, "veldrake: the data file %s%s%s %s; the run cannot go on\n", root != nullptr ? root : "",
               root != nullptr && *root != '\0' ? "/" : "", path != nullptr ? path : "", reason);
  RequestQuitWithStatus(1);
}

int EngineProxy::RunEngine() {
  exit_code_ = 0;
  quit_status_.store(0, std::memory_order_release);
  data_failed_.store(false, std::memory_order_release);
  try {
    RunStartup();
    MainLoop();
    // A run ended by a data file that did not load shows the start-up error while the
    // message tables are still there.
    if (data_failed() && scheme_->extension() != nullptr) scheme_->extension()->ShowStartupError(0);
    // Each tear-down is marked undone before it runs: when one throws, the error path
    // below runs only those still outstanding.
    completed_[kStepRuntime] = false;
    StopRuntime();
    Shutdown();
  } catch (int32_t code) {
    const int32_t kind = StartupErrorKind(code);
    if (kind >= 0 && scheme_->extension() != nullptr) scheme_->extension()->ShowStartupError(static_cast<uint32_t>(kind));
    TearDownAfterError();
  }
  if (exit_code_ == 0) exit_code_ = quit_status_.load(std::memory_order_acquire);
  return exit_code_;
}

}  // namespace zk
