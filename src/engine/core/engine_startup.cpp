// The engine's start-up steps and their tear-down twins, in the run function's order.
#include <algorithm>
#include <cstdio>

#include "engine/commands/render_command_queue.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item_list.h"
#include "engine/tick/tick_manager.h"
#include "host/os/clock.h"
#include "runtime/async/thread.h"
#include "runtime/message/language.h"
#include "runtime/time/date_time.h"
#include "runtime/util/thread_random.h"

namespace zk {

void EngineProxy::SelectLanguage() {
  language_ = 0;
  second_language_ = 0;
  qor::util::SetUiVariant(0);
  qor::util::SetLanguage(0);
}

void EngineProxy::InitMemory() {
  qor::memory::Initialize();
  engine_heap_ = CreateEngineHeaps();
  if (scheme_->GetHeapCount() != 0) CreateNumberedHeaps(scheme_->GetHeapCount(), scheme_->GetHeapTable());
  InstallNavigationAllocHooks();
}

void EngineProxy::ShutdownMemory() {
  RemoveNavigationAllocHooks();
  DestroyEngineHeaps();
  engine_heap_ = nullptr;
  qor::memory::ResetDefaultAllocator();
}

void EngineProxy::InitPlatform() {
  platform_->CreatePlatformClient();
  SelectLanguage();
}
void EngineProxy::ShutdownPlatform() {
  if (!platform_->ShutdownPlatformClient()) exit_code_ = 1;
}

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
  while (!services_->IsStartupArchiveReady()) {
    if (services_->IsStartupArchiveFailed()) FailStartupArchive();
    pump();
  }
  while (PollStartupAssets()) pump();
}

void EngineProxy::FailStartupArchive() {
  // Nothing can run without the main archive: say where it was looked for, end the run
  // with a failure status and let the error path show the start-up error. The asset
  // step's tear-down is owed from here on.
  const char* root = scheme_->GetDataRoot();
  std::fprintf(stderr, "veldrake: the data folder %s has no usable main archive (chunk0000.cpk and its table chunk0000.bin)\n",
               root != nullptr ? root : "");
  completed_[kStepAssets] = true;
  exit_code_ = 1;
  throw kStartupArchiveMissing;
}

void EngineProxy::ShutdownAssets() {
  ReleaseStartupAssets();
  services_->StopArchives();
  UnregisterAssetKinds();
  services_->ShutdownAssets();
}

void EngineProxy::InitDisplay() {
  uint32_t screen_w = 0, screen_h = 0;
  scheme_->GetClientSize(&screen_w, &screen_h);
  ComputeUserInterfaceScale(static_cast<float>(screen_w), static_cast<float>(screen_h));
  ResetGraphicsItemRegistryTable();
  ShaderArchives archives;
  for (uint32_t i = 0; i < 3; ++i) archives.data[i] = scheme_->GetShaderArchive(i, &archives.size[i]);
  display_services_->InitDisplay(archives);
}

void EngineProxy::ShutdownDisplay() {
  display_services_->ShutdownDisplay();
  FreeGraphicsItemRegistryTable();
  // The device is this step's to shut down from here on; a failure above leaves it to
  // the error path.
  completed_[kStepDevice] = false;
  platform_->ShutdownGraphicsDevice();
}

void EngineProxy::InitInput() {
  // Repeat timings are defined for 60 frames per second.
  const float scale = 60.0f / base_frame_rate_;
  pad_repeat_[0] = static_cast<uint32_t>(16.0f / scale);
  pad_repeat_[1] = static_cast<uint32_t>(4.0f / scale);
  uint32_t screen_w = 0, screen_h = 0;
  scheme_->GetClientSize(&screen_w, &screen_h);
  platform_->CreateInputDevices(pad_repeat_[0], pad_repeat_[1], screen_w, screen_h);
}
void EngineProxy::ShutdownInput() { platform_->DestroyInputDevices(); }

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
  if (RenderingThreadHooks* rt = RegisteredRenderingThread()) {
    rt->Start();
    started_rendering_thread_ = rt;
  }
}

void EngineProxy::StopRuntime() {
  StopRenderingThread();
  StopSystems();
  if (TickManager* ticks = TickManager::Get()) ticks->DetachAll();
  DestroyEngineLayer();
  // The systems and layers post render commands as they go (scene nodes leaving their
  // graphs, the last references to rendering objects) after the last frame's hand-over:
  // they run now, while the scene graphs and the device are there, so what they hold is
  // released and its assets reach the release below.
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  ReleaseMoreStartupAssets();
  services_->UpdateAssets();
}

void EngineProxy::Shutdown() {
  completed_[kStepViews] = false;
  ShutdownViews();
  completed_[kStepCustom] = false;
  ShutdownCustom();
  completed_[kStepInput] = false;
  ShutdownInput();
  completed_[kStepDisplay] = false;
  ShutdownDisplay();
  completed_[kStepAssets] = false;
  ShutdownAssets();
  completed_[kStepTasks] = false;
  ShutdownTasks();
  completed_[kStepPlatform] = false;
  ShutdownPlatform();
  completed_[kStepMemory] = false;
  ShutdownMemory();
}

}  // namespace zk
