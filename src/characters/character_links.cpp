#include "characters/character_links.h"

#include <atomic>

namespace app::actor {

namespace {
std::atomic<GameCameraLink*> g_camera_link{nullptr};
std::atomic<CutScenePreloadHooks*> g_preload_hooks{nullptr};
std::atomic<const app::system::Database*> g_database{nullptr};
}  // namespace

std::atomic<float> detail::game_frame_time{1.0f / 60.0f};

void SetGameCameraLink(GameCameraLink* link) { g_camera_link.store(link, std::memory_order_release); }
GameCameraLink* GetGameCameraLink() { return g_camera_link.load(std::memory_order_acquire); }
void SetCutScenePreloadHooks(CutScenePreloadHooks* hooks) { g_preload_hooks.store(hooks, std::memory_order_release); }
CutScenePreloadHooks* GetCutScenePreloadHooks() { return g_preload_hooks.load(std::memory_order_acquire); }
void SetCharacterDatabase(const app::system::Database* database) {
  g_database.store(database, std::memory_order_release);
}
const app::system::Database* GetCharacterDatabase() { return g_database.load(std::memory_order_acquire); }
void SetGameFrameTime(float seconds) { detail::game_frame_time.store(seconds, std::memory_order_relaxed); }

}  // namespace app::actor
