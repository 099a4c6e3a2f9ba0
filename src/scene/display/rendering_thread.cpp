#include "scene/display/rendering_thread.h"

#include <atomic>

#include "engine/core/engine_proxy.h"
#include "host/os/thread.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/trigger_event_task.h"
#include "scene/display/quit_request_task.h"

namespace qor::async {

void QuitRequestTask::Run() {
  if (TaskScheduler* scheduler = TaskScheduler::Get()) scheduler->StopSlot(slot_to_stop);
}

void LaunchQuitRequest(TaskHandle* out, uint32_t target_slot, TaskList prerequisites, uint32_t slot_to_stop) {
  Launch<QuitRequestTask>(out, target_slot, prerequisites, slot_to_stop);
}

}  // namespace qor::async

namespace qor::gfxt {

namespace {
// Written by Start and StopRenderingThread on the engine's thread; read by any thread.
std::atomic<async::Thread*> g_thread{nullptr};
std::atomic<RenderingThread*> g_runnable{nullptr};
constexpr uint32_t kMaxWaitStepMs = 33;
}  // namespace

void RenderingThread::Start() {
  if (g_thread.load(std::memory_order_acquire) != nullptr) return;
  auto* thread = new async::Thread();
  async::EventRecord* started = async::EventPool::Instance().Acquire(async::EventPool::kAutoReset);
  auto* runnable = new RenderingThread(started);
  g_runnable.store(runnable, std::memory_order_release);
  g_thread.store(thread, std::memory_order_release);
  thread->StartRunnable(runnable, 65536, -1, async::kAllProcessors, kThreadName);
  started->event.Wait(host::os::kInfinite);
  async::EventPool::Instance().Return(started);
}

bool RenderingThread::IsRunning() {
  async::Thread* thread = g_thread.load(std::memory_order_acquire);
  return thread != nullptr && thread->IsRunning();
}

uint32_t RenderingThread::ThreadId() {
  RenderingThread* runnable = g_runnable.load(std::memory_order_acquire);
  return runnable ? runnable->thread_id_.load(std::memory_order_acquire) : 0;
}

bool RenderingThread::OnStart() {
  thread_id_.store(host::os::CurrentThreadId(), std::memory_order_release);
  async::TaskScheduler::Get()->AttachCurrentThread(kSlot);
  async::EventRecord* started = start_event_;
  start_event_ = nullptr;
  started->event.Set();
  return true;
}

uint32_t RenderingThread::Run() {
  async::TaskScheduler::Get()->RunSlot(kSlot);
  return 0;
}

void RenderingThread::RequestStop() {
  async::TaskHandle handle;
  async::LaunchQuitRequest(&handle, kSlot, async::TaskList{}, kSlot);
}

void StopRenderingThread() {
  async::Thread* thread = g_thread.load(std::memory_order_acquire);
  if (thread == nullptr) return;
  thread->Close(true);  // asks the runnable to stop and waits for the thread
  g_thread.store(nullptr, std::memory_order_release);
  delete thread;
  delete g_runnable.exchange(nullptr, std::memory_order_acq_rel);
}

void PostTaskAndWait(async::TaskHandle* handle, uint32_t timeout_ms, void (*pump)(void*), void* context) {
  async::EventPool& events = async::EventPool::Instance();
  async::EventRecord* event = events.Acquire(async::EventPool::kAutoReset);
  async::TaskHandle trigger;
  async::LaunchTriggerEvent(&trigger, RenderingThread::kSlot, async::TaskList{handle, 1}, event);
  const uint32_t step = timeout_ms < kMaxWaitStepMs ? timeout_ms : kMaxWaitStepMs;
  if (!trigger.IsFinished()) {
    while (event->event.Wait(step) == host::os::WaitResult::kTimeout) {
      if (pump != nullptr) pump(context);
    }
  }
  events.Return(event);
  trigger.Reset();
  handle->Reset();
}

void RenderingThreadEngineHooks::RegisterWithEngine() {
  static RenderingThreadEngineHooks hooks;
  zk::EngineProxy::RegisterRenderingThread(&hooks);
}

}  // namespace qor::gfxt
