#pragma once
// The rendering thread: the thread of task slot 1. Started by the engine's last
// start-up step, stopped first at shut-down; the frame's rendering and present tasks
// are addressed to it, and it takes shared tasks when it has none of its own.
#include <atomic>
#include <cstdint>

#include "engine/core/engine_services.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/task_exit_event_handler.h"
#include "runtime/async/thread.h"

namespace qor::gfxt {

class RenderingThread : public qor::async::ThreadRunnable {
 public:
  static constexpr uint32_t kSlot = 1;
  static constexpr const char* kThreadName = "Rendering Thread";

  // Creates and starts the thread; returns once it is attached to slot 1. Needs the
  // task scheduler. Does nothing when the thread runs already.
  static void Start();
  static bool IsRunning();
  // Kernel id of the rendering thread, 0 when it is not running.
  static uint32_t ThreadId();

  explicit RenderingThread(qor::async::EventRecord* start_event) : start_event_(start_event) {}
  uint32_t Run() override;
  // Records the thread, attaches it to slot 1 and releases the starter.
  bool OnStart() override;
  // Queues the quit task on slot 1, behind the work already queued there.
  void RequestStop() override;
  void OnExit() override {}

 private:
  qor::async::EventRecord* start_event_;
  std::atomic<uint32_t> thread_id_{0};
};

// Stops the thread after its queued tasks, waits for it and frees it.
void StopRenderingThread();

// Waits until the task has finished, in steps of min(timeout_ms, 33) milliseconds;
// after every step that times out, pump(context) runs (the window's messages). No
// overall limit. Releases and clears the handle.
void PostTaskAndWait(qor::async::TaskHandle* handle, uint32_t timeout_ms, void (*pump)(void*) = nullptr,
                     void* context = nullptr);

// The engine's hooks onto this thread.
class RenderingThreadEngineHooks : public zk::RenderingThreadHooks {
 public:
  static void RegisterWithEngine();
  void Start() override { RenderingThread::Start(); }
  void Stop() override { StopRenderingThread(); }
  bool running() const override { return RenderingThread::IsRunning(); }
  void PostTaskAndWait(qor::async::TaskHandle* handle, uint32_t step_ms, Pump pump, void* context) override {
    qor::gfxt::PostTaskAndWait(handle, step_ms, pump, context);
  }
};

}  // namespace qor::gfxt
