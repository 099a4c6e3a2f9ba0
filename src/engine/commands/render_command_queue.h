#pragma once
// The process-wide registry of per-thread render-command lists. Any thread posts
// into its own list without locking; the frame hand-over replays the lists in the
// order their threads first posted, each in posting order.
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "host/os/tls.h"
#include "engine/commands/render_command_list.h"
#include "runtime/util/liner_list.h"

namespace mirra {

class RenderCommandQueue {
 public:
  // The process's queue, created on first use.
  static RenderCommandQueue& Instance();

  // The calling thread's list; created and registered on the thread's first call.
  RenderCommandList& GetThreadList();

  // Replays and empties every registered list, in registration order. Lists are read
  // under the registry lock, which is not held while commands run; a list registered
  // during the replay is replayed too, a record committed to an already replayed list
  // runs in the next replay. Returns the number of commands run.
  uint32_t ExecuteAll();

  uint32_t ListCount();
  uint32_t ListCapacity();
  RenderCommandList* ListAt(uint32_t index);

  RenderCommandQueue(const RenderCommandQueue&) = delete;
  RenderCommandQueue& operator=(const RenderCommandQueue&) = delete;

 private:
  RenderCommandQueue();
  ~RenderCommandQueue();
  RenderCommandList& Register();

  host::os::TlsSlot slot_;
  qor::async::CriticalSection lock_{4000};  // guards lists_
  zk::TLinerList<RenderCommandList*> lists_;  // from the global allocator
};

// Posts `run(payload&)` to the calling thread's list.
template <class Payload, class Run>
void PostRenderCommand(Payload&& payload, Run run) {
  RenderCommandQueue::Instance().GetThreadList().Post(static_cast<Payload&&>(payload), run);
}

}  // namespace mirra
