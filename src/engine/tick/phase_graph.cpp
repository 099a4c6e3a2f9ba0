#include "engine/tick/phase_graph.h"

#include <mutex>

#include "engine/objects/layer.h"
#include "runtime/async/task.h"
#include "runtime/async/task_scheduler.h"

namespace zk::_private_ {

namespace {

// Guards every ticker's node list, the stale marks and the build marks, and is held
// while a graph reads prerequisite lists to rebuild (which AddDependency also takes).
// Taken after a tray's lock, never before one.
std::mutex g_graph_lock;
uint64_t g_build_mark = 0;
constexpr uint32_t kVisiting = ~uint32_t{0};

// Dependents made ready by one node that are queued in one batch.
constexpr uint32_t kReadyBatch = 16;

}  // namespace

std::mutex& GraphLock() { return g_graph_lock; }

// Runs one node and the dependents it makes ready, on any worker.
struct NodeTask {
  static constexpr const char* kName = "TickerTask";
  explicit NodeTask(PhaseNode* n) : node(n) {}
  void Run() { node->graph->RunFrom(node); }
  PhaseNode* node;
};

PhaseGraph::~PhaseGraph() {
  std::lock_guard<std::mutex> hold(g_graph_lock);
  UnlinkNodes();
}

void PhaseGraph::UnlinkNodes() {
  for (uint32_t i = 0; i < node_count_; ++i) {
    PhaseNode& node = nodes_[i];
    if (node.ticker == nullptr) continue;
    if (node.previous_of_ticker != nullptr) {
      node.previous_of_ticker->next_of_ticker = node.next_of_ticker;
    } else {
      node.ticker->graph_nodes_ = node.next_of_ticker;
    }
    if (node.next_of_ticker != nullptr) node.next_of_ticker->previous_of_ticker = node.previous_of_ticker;
    node.ticker = nullptr;
    node.next_of_ticker = node.previous_of_ticker = nullptr;
  }
  node_count_ = 0;
}

void PhaseGraph::PrerequisitesChanged(TickProxy* ticker) {
  // The caller holds the graph lock.
  for (PhaseNode* n = ticker->graph_nodes_; n != nullptr; n = n->next_of_ticker) {
    n->graph->stale_.store(true, std::memory_order_release);
  }
}

void PhaseGraph::ForgetTicker(TickProxy* ticker) {
  std::lock_guard<std::mutex> hold(g_graph_lock);
  for (PhaseNode* n = ticker->graph_nodes_; n != nullptr;) {
    PhaseNode* next = n->next_of_ticker;
    n->graph->stale_.store(true, std::memory_order_release);
    n->ticker = nullptr;
    n->next_of_ticker = n->previous_of_ticker = nullptr;
    n = next;
  }
  ticker->graph_nodes_ = nullptr;
}

bool PhaseGraph::Included(const TickProxy* ticker) {
  const Layer* layer = ticker->layer();
  return layer == nullptr || (!layer->destroyed() && layer->hold_count() == 0);
}

bool PhaseGraph::IsCurrent(uint32_t children_version, uint32_t phase) const {
  if (!built_ || children_version != children_version_ || phase != phase_ ||
      stale_.load(std::memory_order_acquire)) {
    return false;
  }
  // Children of one layer usually follow each other: look at each layer once per run.
  const Layer* last_layer = nullptr;
  bool last_included = true;
  for (const Candidate& c : candidates_) {
    const Layer* layer = c.ticker->layer();
    if (layer != last_layer || layer == nullptr) {
      last_layer = layer;
      last_included = Included(c.ticker);
    }
    if (last_included != c.included) return false;
  }
  return true;
}

void PhaseGraph::Rebuild(TickProxy* first_child, uint32_t children_version, uint32_t phase) {
  std::lock_guard<std::mutex> hold(g_graph_lock);
  UnlinkNodes();
  stale_.store(false, std::memory_order_relaxed);
  phase_ = phase;
  children_version_ = children_version;
  built_ = true;
  candidates_.clear();
  for (TickProxy* t = first_child; t != nullptr; t = t->next_) {
    if (t->phase_ == kTickPhaseAll || t->phase_ == phase) candidates_.push_back({t, Included(t)});
  }

  // Depth first from each collected child: a ticker is placed once all of its
  // prerequisites are, so the order is one the graph can run in.
  struct Frame {
    TickProxy* ticker;
    uint32_t next;
  };
  static std::vector<Frame> stack;  // guarded by the graph lock
  static std::vector<TickProxy*> order;
  order.clear();
  const uint64_t mark = ++g_build_mark;
  for (const Candidate& c : candidates_) {
    if (!c.included || c.ticker->build_mark_ == mark) continue;
    c.ticker->build_mark_ = mark;
    c.ticker->build_index_ = kVisiting;
    stack.push_back({c.ticker, 0});
    while (!stack.empty()) {
      TickProxy* t = stack.back().ticker;
      const uint32_t i = stack.back().next;
      if (i < t->prerequisites_.count()) {
        ++stack.back().next;
        TickProxy* p = t->prerequisites_[i];
        if (p->build_mark_ != mark) {
          p->build_mark_ = mark;
          p->build_index_ = kVisiting;
          stack.push_back({p, 0});
        }
        continue;
      }
      t->build_index_ = static_cast<uint32_t>(order.size());
      order.push_back(t);
      stack.pop_back();
    }
  }

  const auto n = static_cast<uint32_t>(order.size());
  if (n > node_capacity_) {
    nodes_.reset(new PhaseNode[n]);
    node_capacity_ = n;
  }
  // Edges: a prerequisite met while it was still being placed would close a cycle
  // (refused by AddDependency); such an edge is left out so that the phase finishes.
  static std::vector<uint32_t> offsets;
  offsets.assign(n + 1, 0);
  uint32_t edges = 0;
  for (uint32_t i = 0; i < n; ++i) {
    PhaseNode& node = nodes_[i];
    TickProxy* t = order[i];
    uint32_t prerequisites = 0;
    for (TickProxy* p : t->prerequisites_) {
      if (p->build_index_ == kVisiting || p->build_index_ >= i) continue;
      ++offsets[p->build_index_ + 1];
      ++prerequisites;
    }
    edges += prerequisites;
    node.prerequisite_count = prerequisites;
    node.pending.store(prerequisites, std::memory_order_relaxed);
    node.ticker = t;
    node.graph = this;
    node.previous_of_ticker = nullptr;
    node.next_of_ticker = t->graph_nodes_;
    if (t->graph_nodes_ != nullptr) t->graph_nodes_->previous_of_ticker = &node;
    t->graph_nodes_ = &node;
  }
  for (uint32_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
  successors_.resize(edges);
  roots_.clear();
  for (uint32_t i = 0; i < n; ++i) {
    PhaseNode& node = nodes_[i];
    node.successor_count = offsets[i + 1] - offsets[i];
    node.successors = successors_.data() + offsets[i];
    if (node.prerequisite_count == 0) roots_.push_back(&node);
  }
  for (uint32_t i = 0; i < n; ++i) {
    for (TickProxy* p : order[i]->prerequisites_) {
      const uint32_t j = p->build_index_;
      if (j == kVisiting || j >= i) continue;
      successors_[offsets[j]++] = i;
    }
  }
  launch_.resize(roots_.size());
  node_count_ = n;
}

void PhaseGraph::RunTicker(const PhaseNode& node) const {
  TickProxy* t = node.ticker;
  if (t == nullptr) return;
  const uint64_t group = t->group_mask();
  if ((argument_.run_mask & group) == group && !t->detached() && t->hold() == 0) t->Tick(argument_);
}

void PhaseGraph::RunFrom(PhaseNode* node) {
  qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
  uint32_t finished = 0;
  while (node != nullptr) {
    RunTicker(*node);
    ++finished;
    PhaseNode* next = nullptr;
    qor::async::BaseTask* ready[kReadyBatch];
    uint32_t queued = 0;
    for (uint32_t k = 0; k < node->successor_count; ++k) {
      PhaseNode* s = &nodes_[node->successors[k]];
      if (s->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
      s->pending.store(s->prerequisite_count, std::memory_order_relaxed);
      if (next == nullptr) {
        next = s;
        continue;
      }
      ready[queued++] = new qor::async::Task<NodeTask>(s);
      if (queued == kReadyBatch) {
        scheduler->ScheduleBatch(ready, queued);
        queued = 0;
      }
    }
    if (queued != 0) scheduler->ScheduleBatch(ready, queued);
    node = next;
  }
  // The last count lets the tray return, and its graph change: nothing here is touched
  // after it.
  if (remaining_.fetch_sub(finished, std::memory_order_acq_rel) == finished) done_.Complete();
}

void PhaseGraph::Run(const TickArgument& argument) {
  if (node_count_ == 0) return;
  argument_ = argument;
  qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
  if (scheduler == nullptr) {
    for (uint32_t i = 0; i < node_count_; ++i) RunTicker(nodes_[i]);
    return;
  }
  remaining_.store(node_count_, std::memory_order_relaxed);
  done_.Arm();
  // A task thread (a nested tray) runs the first root itself, as its task would have
  // been its own next task anyway; the main thread only waits.
  const uint32_t first = done_.helps() ? 1 : 0;
  const auto roots = static_cast<uint32_t>(roots_.size());
  for (uint32_t i = first; i < roots; ++i) launch_[i] = new qor::async::Task<NodeTask>(roots_[i]);
  scheduler->ScheduleBatch(launch_.data() + first, roots - first);
  if (first != 0) RunFrom(roots_[0]);
  done_.Wait();
}

}  // namespace zk::_private_
