#include "control/manager/control_world_hooks.h"

#include <atomic>

namespace app::game::action {

namespace {
std::atomic<ControlWorldHooks*> g_hooks{nullptr};
}

void SetControlWorldHooks(ControlWorldHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }
ControlWorldHooks* GetControlWorldHooks() { return g_hooks.load(std::memory_order_acquire); }

}  // namespace app::game::action
