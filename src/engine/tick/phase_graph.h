#pragma once
// The task graph of one tray's tickers in one phase, kept across frames: a node per
// collected child and per ticker those depend on (directly or through others), in an
// order where every node follows its prerequisites. Each frame the roots are launched
// as one batch; a finishing node counts down its dependents' pending counts, queues all
// but one of those it makes ready and runs that one itself, and the task that finishes
// the last node wakes the waiting tray. Per frame nothing is allocated but task blocks
// from the task pool.
//
// A graph goes stale when its tray's children change, when a candidate child's layer
// starts or stops being ticked, or when a ticker with a node changes its prerequisites
// or is destroyed; the tray rebuilds it at its next tick of the phase, never while it
// runs. Every ticker lists its nodes (one per graph that holds it) so that a change
// marks exactly the graphs it touches.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/tick/tick_proxy.h"
#include "runtime/async/completion_wait.h"

namespace qor::async {
class BaseTask;
}

namespace zk::_private_ {

class PhaseGraph;

// The lock of every graph's bookkeeping; AddDependency holds it while it changes a list.
std::mutex& GraphLock();

// One line per node: workers write only `pending`, and only for nodes that have
// prerequisites; the rest changes only when the graph is rebuilt.
struct alignas(64) PhaseNode {
  // Prerequisites of this frame still running; set back to prerequisite_count by the
  // task that makes the node ready, so the next frame finds it armed.
  std::atomic<uint32_t> pending{0};
  uint32_t prerequisite_count = 0;
  uint32_t successor_count = 0;
  const uint32_t* successors = nullptr;  // indices of the dependents' nodes, one per edge
  TickProxy* ticker = nullptr;            // null once the ticker is destroyed
  PhaseGraph* graph = nullptr;
  // The ticker's list of nodes, guarded by the graph lock.
  PhaseNode* next_of_ticker = nullptr;
  PhaseNode* previous_of_ticker = nullptr;
};

class PhaseGraph {
 public:
  PhaseGraph() = default;
  ~PhaseGraph();
  PhaseGraph(const PhaseGraph&) = delete;
  PhaseGraph& operator=(const PhaseGraph&) = delete;

  // Under the tray's lock: whether the graph still matches the tray's children (by
  // their version), the phase and the candidates' layers.
  bool IsCurrent(uint32_t children_version, uint32_t phase) const;
  // Under the tray's lock: builds the graph of `phase` from the children.
  void Rebuild(TickProxy* first_child, uint32_t children_version, uint32_t phase);
  // Runs every node once and returns when all have finished (in node order on this
  // thread when there is no task scheduler).
  void Run(const TickArgument& argument);

  uint32_t node_count() const { return node_count_; }

  // The ticker's prerequisites changed: every graph holding it goes stale. The caller
  // holds the graph lock.
  static void PrerequisitesChanged(TickProxy* ticker);
  // The ticker is being destroyed: its nodes forget it and their graphs go stale.
  static void ForgetTicker(TickProxy* ticker);

 private:
  friend struct NodeTask;
  struct Candidate {
    TickProxy* ticker;
    bool included;
  };

  // Runs the node's ticker unless its group is masked out, it is detached or held.
  void RunTicker(const PhaseNode& node) const;
  // Runs `node` and the chain of dependents it makes ready, queueing the others.
  void RunFrom(PhaseNode* node);
  void UnlinkNodes();
  static bool Included(const TickProxy* ticker);

  // Read by the tray's thread.
  uint32_t node_count_ = 0;
  uint32_t phase_ = 0;
  uint32_t children_version_ = 0;
  bool built_ = false;
  std::atomic<bool> stale_{false};
  std::unique_ptr<PhaseNode[]> nodes_;
  uint32_t node_capacity_ = 0;
  std::vector<uint32_t> successors_;
  std::vector<PhaseNode*> roots_;
  std::vector<qor::async::BaseTask*> launch_;  // room for the roots' tasks
  std::vector<Candidate> candidates_;
  // Written by the tray's thread before the launch, read by the tasks.
  alignas(64) TickArgument argument_{};
  // Written by the tasks.
  alignas(64) std::atomic<uint32_t> remaining_{0};
  alignas(64) qor::async::CompletionWait done_;
};

}  // namespace zk::_private_
