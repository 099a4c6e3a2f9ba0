#include "host/os/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace host::os {
namespace {

std::mutex g_names_mutex;
std::map<uint32_t, std::string>& Names() {
  static auto* names = new std::map<uint32_t, std::string>();
  return *names;
}

void ApplyAffinity(uint64_t mask) {
  if (mask == 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  for (int cpu = 0; cpu < 64 && cpu < online; ++cpu) {
    if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) == 0) return;  // nothing online in the mask: keep the default
  sched_setaffinity(0, sizeof(set), &set);
}

void ApplyPriority(int32_t delta) {
  if (delta == 0) return;
  // One step is five nice levels; raising needs privileges and is skipped without them.
  setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), -5 * delta);
}

}  // namespace

uint32_t thread_id::Fetch() {
  thread_id::current = static_cast<uint32_t>(syscall(SYS_gettid));
  return thread_id::current;
}

std::string ThreadName(uint32_t thread_id) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  auto it = Names().find(thread_id);
  return it == Names().end() ? std::string() : it->second;
}

void NameCurrentThread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  std::lock_guard<std::mutex> lock(g_names_mutex);
  Names()[CurrentThreadId()] = name;
}

Thread::~Thread() {
  if (started_) Join();
}

bool Thread::Start(ThreadEntry entry, void* argument, const ThreadOptions& options) {
  if (started_ || entry == nullptr) return false;
  entry_ = entry;
  argument_ = argument;
  options_ = options;
  exited_.Reset();
  running_.store(true, std::memory_order_release);
  if (pthread_create(&handle_, nullptr, &Thread::Trampoline, this) != 0) {
    running_.store(false, std::memory_order_release);
    return false;
  }
  started_ = true;
  return true;
}

void* Thread::Trampoline(void* p) {
  auto* self = static_cast<Thread*>(p);
  const uint32_t tid = CurrentThreadId();
  if (!self->options_.name.empty()) {
    pthread_setname_np(pthread_self(), self->options_.name.substr(0, 15).c_str());
    std::lock_guard<std::mutex> lock(g_names_mutex);
    Names()[tid] = self->options_.name;
  }
  ApplyAffinity(self->options_.affinity);
  ApplyPriority(self->options_.priority_delta);
  self->id_.store(tid, std::memory_order_release);
  self->entry_(self->argument_);
  {
    std::lock_guard<std::mutex> lock(g_names_mutex);
    Names().erase(tid);
  }
  self->running_.store(false, std::memory_order_release);
  self->exited_.Set();
  return nullptr;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(handle_, nullptr);
  started_ = false;
  id_.store(0, std::memory_order_release);
}

WaitResult Thread::Wait(uint32_t ms) {
  if (!started_) return WaitResult::kSignaled;
  return exited_.Wait(ms);  // manual-reset: stays signalled for later waits
}

}  // namespace host::os
