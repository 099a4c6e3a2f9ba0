#include "engine/tick/tick_proxy_tray.h"

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/phase_graph.h"

namespace zk {

const TypeTag TickProxyTray::kTypeTag{"TickProxyTray"};

TickProxyTray::TickProxyTray(std::string_view name) : TickProxy(MakeName(name), kTickPhaseAll) {}

TickProxyTray::~TickProxyTray() {
  // Children outlive their tray only as orphans.
  CriticalSectionLock::Scoped hold(lock_);
  for (TickProxy* t = first_; t != nullptr;) {
    TickProxy* next = t->next_;
    t->next_ = t->previous_ = nullptr;
    t->linked_ = false;
    t->tray_ = nullptr;
    t = next;
  }
  first_ = last_ = nullptr;
}

bool TickProxyTray::Detach() {
  if (!TickProxy::Detach()) return false;
  DetachAll();
  return true;
}

void TickProxyTray::Unlink(TickProxy* t) {
  if (t->previous_) t->previous_->next_ = t->next_; else first_ = t->next_;
  if (t->next_) t->next_->previous_ = t->previous_; else last_ = t->previous_;
  t->next_ = t->previous_ = nullptr;
  t->linked_ = false;
  ++children_version_;
}

void TickProxyTray::AddTicker(TickProxy* ticker) {
  if (ticker->tray_ != nullptr) ticker->tray_->RemoveTicker(ticker);
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  ticker->previous_ = last_;
  ticker->next_ = nullptr;
  if (last_) last_->next_ = ticker; else first_ = ticker;
  last_ = ticker;
  ticker->linked_ = true;
  ticker->tray_ = this;
  ++children_version_;
  CriticalSectionLock::Release(&guard);
}

void TickProxyTray::RemoveTicker(TickProxy* ticker) {
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  if (ticker->linked_ && ticker->tray_ == this && !detaching_all_) Unlink(ticker);
  ticker->tray_ = nullptr;
  CriticalSectionLock::Release(&guard);
}

TickProxy* TickProxyTray::FindTicker(ObjectName name) {
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  TickProxy* found = nullptr;
  for (TickProxy* t = first_; t != nullptr; t = t->next_) {
    if (t->name_hash() == name.hash) {
      found = t;
      break;
    }
  }
  CriticalSectionLock::Release(&guard);
  return found;
}

uint32_t TickProxyTray::child_count() {
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  uint32_t n = 0;
  for (TickProxy* t = first_; t != nullptr; t = t->next_) ++n;
  CriticalSectionLock::Release(&guard);
  return n;
}

void TickProxyTray::DetachAll() {
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  detaching_all_ = true;
  while (first_ != nullptr) {
    TickProxy* t = first_;
    t->EngineObject::Detach();
    Unlink(t);
    t->tray_ = nullptr;
    // A nested tray's children go too: once the tray itself is released they would
    // be reachable from nothing and never be released.
    if (t->IsA(&kTypeTag)) static_cast<TickProxyTray*>(t)->DetachAll();
  }
  detaching_all_ = false;
  CriticalSectionLock::Release(&guard);
}

void TickProxyTray::PruneLinks() {
  TickProxy::PruneLinks();
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  for (TickProxy* t = first_; t != nullptr; t = t->next_) t->PruneLinks();
  CriticalSectionLock::Release(&guard);
}

void TickProxyTray::Tick(const TickArgument& argument) {
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  if (first_ == nullptr) {
    CriticalSectionLock::Release(&guard);
    return;
  }
  std::unique_ptr<_private_::PhaseGraph>& graph = graphs_[argument.phase < kTickPhaseAll ? argument.phase : kTickPhaseAll];
  if (graph == nullptr) graph = std::make_unique<_private_::PhaseGraph>();
  if (!graph->IsCurrent(children_version_, argument.phase)) graph->Rebuild(first_, children_version_, argument.phase);
  CriticalSectionLock::Release(&guard);
  // The lock is free while the tickers run, so they may change this tray's children;
  // the graph they run in stays as it is until this phase comes round again.
  graph->Run(argument);
}

}  // namespace zk
