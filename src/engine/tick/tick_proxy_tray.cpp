#include "engine/tick/tick_proxy_tray.h"

#include <new>

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/ticker_record.h"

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

void TickProxyTray::BuildTickerRecord(TickProxy* ticker, _private_::Ticker* dependent,
                                      qor::memory::ScratchScope& scratch) {
  _private_::Ticker* record = ticker->record_;
  if (record == nullptr) {
    const uint32_t n = ticker->prerequisites_.count();
    record = _private_::Ticker::Create(scratch, ticker, n);
    ticker->record_ = record;
    // With a dependent, right before it; without, at the end: every record then
    // comes after the records of its prerequisites.
    _private_::Ticker* before = dependent;
    record->next = before;
    record->previous = before ? before->previous : records_last_;
    if (record->previous) record->previous->next = record; else records_first_ = record;
    if (before) before->previous = record; else records_last_ = record;
    for (uint32_t i = 0; i < n; ++i) BuildTickerRecord(ticker->prerequisites_[i], record, scratch);
  }
  if (dependent != nullptr) {
    dependent->prerequisites[dependent->filled++] = record;
    ++record->dependent_count;
  }
}

void TickProxyTray::Tick(const TickArgument& argument) {
  qor::memory::ScratchScope scope;
  uint32_t roots = 0;
  CriticalSectionLock::Guard guard;
  CriticalSectionLock::Acquire(&lock_, &guard);
  if (first_ == nullptr) {
    CriticalSectionLock::Release(&guard);
    return;
  }
  for (TickProxy* t = first_; t != nullptr; t = t->next_) {
    Layer* layer = t->layer();
    if (layer != nullptr && (layer->destroyed() || layer->hold_count() != 0)) continue;
    if (t->phase_ != kTickPhaseAll && t->phase_ != argument.phase) continue;
    BuildTickerRecord(t, nullptr, scope);
    if (t->record_->dependent_count == 0) ++roots;
  }
  CriticalSectionLock::Release(&guard);
  if (roots != 0) _private_::RunTickerRecords(records_first_, roots, argument, scope);
  _private_::DestroyTickerRecords(records_first_);
  records_first_ = records_last_ = nullptr;
}

}  // namespace zk
