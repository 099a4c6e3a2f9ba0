#pragma once
// The root tray, created at engine start-up. Its run mask narrows which ticker
// groups run (a ticker runs when its group mask is contained in the run mask).
#include <atomic>
#include <cstdint>

#include "engine/tick/tick_proxy_tray.h"

namespace zk {

class TickManager : public TickProxyTray {
 public:
  static const TypeTag kTypeTag;
  static constexpr const char* kName = "zkBuiltIn-TickManager";

  TickManager();
  ~TickManager() override;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || TickProxyTray::IsA(tag); }

  static TickManager* Get();

  uint64_t run_mask() const { return run_mask_.load(std::memory_order_acquire); }
  void set_run_mask(uint64_t mask) { run_mask_.store(mask, std::memory_order_release); }

 private:
  std::atomic<uint64_t> run_mask_{~uint64_t{0}};
};

TickManager* CreateTickManager();
void DeleteTickManager();

}  // namespace zk
