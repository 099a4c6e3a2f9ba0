#pragma once
// A tray holds tickers and ticks those of a phase as one task graph: one task per
// ticker and per prerequisite, each waiting for its prerequisites' tasks. A tray is
// itself a ticker of every phase, so nested trays tick their children inside their
// own task.
#include "engine/tick/tick_proxy.h"
#include "engine/util/critical_section_lock.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk {

class TickProxyTray : public TickProxy {
 public:
  static const TypeTag kTypeTag;

  explicit TickProxyTray(std::string_view name);
  ~TickProxyTray() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || TickProxy::IsA(tag); }
  bool Detach() override;
  void PruneLinks() override;
  // Runs the children of the argument's phase and returns when all have finished.
  void Tick(const TickArgument& argument) override;

  // Moves the ticker to the end of this tray (taking it out of its previous tray).
  void AddTicker(TickProxy* ticker);
  void RemoveTicker(TickProxy* ticker);
  // The first child with the name hash, or null.
  TickProxy* FindTicker(ObjectName name);
  void DetachAll();

  uint32_t child_count();
  TickProxy* first_child() const { return first_; }

 private:
  void BuildTickerRecord(TickProxy* ticker, _private_::Ticker* dependent, qor::memory::ScratchScope& scratch);
  void Unlink(TickProxy* ticker);

  TickProxy* first_ = nullptr;
  TickProxy* last_ = nullptr;
  CriticalSectionLock lock_;  // guards the child list; re-entrant per thread
  _private_::Ticker* records_first_ = nullptr;
  _private_::Ticker* records_last_ = nullptr;
  bool detaching_all_ = false;
};

}  // namespace zk
