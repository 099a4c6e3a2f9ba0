#pragma once
// A ticker: per-frame work of one tick phase, ordered after its prerequisite tickers.
// Tickers live in trays; the tick manager is the root tray.
#include <atomic>
#include <cstdint>


#include "engine/objects/engine_object.h"
#include "runtime/util/liner_list.h"

namespace zk {

class TickProxyTray;
namespace _private_ {
class PhaseGraph;
struct PhaseNode;
}

// Phases 0-6 run in order every frame; a ticker of kTickPhaseAll runs in each.
enum TickPhase : uint32_t { kTickPhaseAll = 7 };

struct TickArgument {
  uint64_t run_mask;
  float time_step;
  uint32_t phase;
};

class TickProxy : public EngineObject {
 public:
  static const TypeTag kTypeTag;

  TickProxy(ObjectName name, uint32_t phase, uint64_t group_mask = 0);
  TickProxy(std::string_view name, uint32_t phase, uint64_t group_mask = 0)
      : TickProxy(MakeName(name), phase, group_mask) {}
  ~TickProxy() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }
  // Detaches the object and takes it out of its tray.
  bool Detach() override;
  // Drops detached prerequisites, inheriting their own prerequisites; at most once
  // per engine frame.
  virtual void PruneLinks();
  virtual void Tick(const TickArgument& argument) = 0;

  // Appends a prerequisite. Refuses (false) an edge that would close a cycle,
  // including a ticker depending on itself: such a phase would never finish.
  bool AddDependency(TickProxy* prerequisite);

  uint64_t group_mask() const { return group_mask_; }
  void set_group_mask(uint64_t mask) { group_mask_ = mask; }
  uint32_t phase() const { return phase_; }
  TickProxyTray* tray() const { return tray_; }
  const TLinerList<TickProxy*>& prerequisites() const { return prerequisites_; }
  uint32_t hold() const { return hold_.load(std::memory_order_acquire); }
  void set_hold(uint32_t hold) { hold_.store(hold, std::memory_order_release); }

 private:
  friend class TickProxyTray;
  friend class _private_::PhaseGraph;
  bool DependsOn(const TickProxy* target);

  uint64_t group_mask_;
  uint64_t last_prune_frame_ = ~uint64_t{0};
  uint64_t visit_mark_ = 0;  // cycle search
  TickProxyTray* tray_ = nullptr;
  // Link in the tray's child list.
  TickProxy* next_ = nullptr;
  TickProxy* previous_ = nullptr;
  bool linked_ = false;
  TLinerList<TickProxy*> prerequisites_;
  // This ticker's nodes in the kept phase graphs, and the marks of a graph's build;
  // both guarded by the graph lock.
  _private_::PhaseNode* graph_nodes_ = nullptr;
  uint64_t build_mark_ = 0;
  uint32_t build_index_ = 0;
  std::atomic<uint32_t> hold_{0};
  uint32_t phase_;
};

// The engine's frame counter, 0 before the engine object exists.
uint64_t CurrentFrameCounter();

}  // namespace zk
