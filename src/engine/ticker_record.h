#pragma once
// Per-phase record of one ticker: built in the ticking thread's scratch memory,
// linked into its tray's record list after its prerequisites' records.
#include <cstdint>

#include <new>

#include "engine/tick_proxy.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk::_private_ {

struct Ticker {
  Ticker(TickProxy* t, uint32_t n, Ticker** prerequisite_storage)
      : ticker(t), prerequisites(prerequisite_storage), prerequisite_count(n) {}

  // Makes a record and its prerequisite array in the scope's memory.
  static Ticker* Create(qor::memory::ScratchScope& scratch, TickProxy* ticker, uint32_t prerequisite_count) {
    void* memory = scratch.Allocate(sizeof(Ticker), alignof(Ticker));
    Ticker** prerequisites = prerequisite_count ? scratch.AllocateArray<Ticker*>(prerequisite_count) : nullptr;
    if (memory == nullptr || (prerequisite_count != 0 && prerequisites == nullptr)) throw std::bad_alloc();
    return new (memory) Ticker(ticker, prerequisite_count, prerequisites);
  }
  ~Ticker() { ticker->record_ = nullptr; }

  // Runs the ticker unless its group is masked out, it is detached or held.
  void Run() const {
    if ((argument.run_mask & ticker->group_mask()) == ticker->group_mask() && !ticker->detached() &&
        ticker->hold() == 0) {
      ticker->Tick(argument);
    }
  }

  Ticker* next = nullptr;
  Ticker* previous = nullptr;
  TickProxy* ticker;
  TickArgument argument{};
  Ticker** prerequisites;
  uint32_t filled = 0;
  uint32_t prerequisite_count;
  uint32_t dependent_count = 0;
};

// Runs every record of the list, each after its prerequisites, and returns when all
// have finished. `roots` is an upper bound of the records nothing depends on.
void RunTickerRecords(Ticker* first, uint32_t roots, const TickArgument& argument);

}  // namespace zk::_private_
