#pragma once
// A tray holds tickers and ticks those of a phase as one task graph: a node per
// ticker and per prerequisite, each run once its prerequisites' nodes have finished.
// The graph of each phase is kept across frames and rebuilt only after a change that
// touches it. A tray is itself a ticker of every phase, so nested trays tick their
// children inside their own task.
#include <memory>

#include "engine/tick/tick_proxy.h"
#include "engine/util/critical_section_lock.h"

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
  void Unlink(TickProxy* ticker);

  TickProxy* first_ = nullptr;
  TickProxy* last_ = nullptr;
  CriticalSectionLock lock_;  // guards the child list; re-entrant per thread
  uint32_t children_version_ = 0;  // counts changes of the child list
  bool detaching_all_ = false;
  // One kept graph per phase 0-6; the last serves any other phase number asked for.
  std::unique_ptr<_private_::PhaseGraph> graphs_[kTickPhaseAll + 1];
};

}  // namespace zk
