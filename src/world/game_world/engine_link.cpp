#include "world/game_world/engine_link.h"

#include <atomic>

namespace app::system {
namespace {
std::atomic<EngineLink*> g_link{nullptr};
}

void SetEngineLink(EngineLink* link) { g_link.store(link, std::memory_order_release); }
EngineLink* GetEngineLink() { return g_link.load(std::memory_order_acquire); }

}  // namespace app::system
