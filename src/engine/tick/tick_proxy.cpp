#include "engine/tick/tick_proxy.h"

#include <cstdio>
#include <vector>

#include "engine/util/list_growth.h"
#include "engine/tick/phase_graph.h"
#include "engine/tick/tick_proxy_tray.h"

namespace zk {

const TypeTag TickProxy::kTypeTag{"TickProxy"};

namespace {
// Marks of the cycle search, guarded by the graph lock.
uint64_t g_visit_mark = 0;
}  // namespace

TickProxy::TickProxy(ObjectName name, uint32_t phase, uint64_t group_mask)
    : EngineObject(name), group_mask_(group_mask), phase_(phase) {}

TickProxy::~TickProxy() {
  if (tray_ != nullptr) tray_->RemoveTicker(this);
  _private_::PhaseGraph::ForgetTicker(this);
}

bool TickProxy::Detach() {
  if (!EngineObject::Detach()) return false;
  if (tray_ != nullptr) tray_->RemoveTicker(this);
  return true;
}

bool TickProxy::DependsOn(const TickProxy* target) {
  // Depth-first over prerequisites with an explicit stack; each ticker is visited once.
  const uint64_t mark = ++g_visit_mark;
  std::vector<TickProxy*> stack{this};
  while (!stack.empty()) {
    TickProxy* t = stack.back();
    stack.pop_back();
    if (t == target) return true;
    if (t->visit_mark_ == mark) continue;
    t->visit_mark_ = mark;
    for (TickProxy* p : t->prerequisites_) stack.push_back(p);
  }
  return false;
}

bool TickProxy::AddDependency(TickProxy* prerequisite) {
  if (prerequisite == nullptr) return false;
  std::lock_guard<std::mutex> hold(_private_::GraphLock());
  if (prerequisite == this || prerequisite->DependsOn(this)) {
#ifndef NDEBUG
    std::fprintf(stderr, "tick: refused prerequisite \"%s\" of \"%s\": it would close a cycle\n",
                 prerequisite->name(), name());
#endif
    return false;
  }
  AppendOrThrow(prerequisites_, prerequisite);
  _private_::PhaseGraph::PrerequisitesChanged(this);
  return true;
}

void TickProxy::PruneLinks() {
  const uint64_t frame = CurrentFrameCounter();
  if (frame == last_prune_frame_) return;
  last_prune_frame_ = frame;
  // Every entry is examined, also those moved or inherited into the list meanwhile: a
  // detached one left behind would be deleted while still listed here.
  for (uint32_t i = 0; i < prerequisites_.count();) {
    TickProxy* entry = prerequisites_[i];
    entry->PruneLinks();
    if (!entry->detached()) {
      ++i;
      continue;
    }
    std::lock_guard<std::mutex> hold(_private_::GraphLock());
    prerequisites_.RemoveSwap(i);
    for (TickProxy* inherited : entry->prerequisites_) AppendOrThrow(prerequisites_, inherited);
    _private_::PhaseGraph::PrerequisitesChanged(this);
  }
}

}  // namespace zk
