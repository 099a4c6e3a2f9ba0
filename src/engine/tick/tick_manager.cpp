#include "engine/tick/tick_manager.h"

namespace zk {

const TypeTag TickManager::kTypeTag{"TickManager"};

namespace {
std::atomic<TickManager*> g_tick_manager{nullptr};
}

TickManager::TickManager() : TickProxyTray(kName) {}

TickManager::~TickManager() { DetachAll(); }

TickManager* TickManager::Get() { return g_tick_manager.load(std::memory_order_acquire); }

TickManager* CreateTickManager() {
  auto* manager = new TickManager();
  g_tick_manager.store(manager, std::memory_order_release);
  return manager;
}

void DeleteTickManager() {
  TickManager* manager = g_tick_manager.exchange(nullptr, std::memory_order_acq_rel);
  delete manager;
}

}  // namespace zk
