#include <atomic>

#include "world/action/script_services.h"
#include "world/action/story_services.h"

namespace app::game::action {
namespace {
std::atomic<StoryServices*> g_story{nullptr};
std::atomic<ScriptServices*> g_script{nullptr};
}  // namespace

void SetStoryServices(StoryServices* services) { g_story.store(services, std::memory_order_release); }
StoryServices* GetStoryServices() { return g_story.load(std::memory_order_acquire); }
void SetScriptServices(ScriptServices* services) { g_script.store(services, std::memory_order_release); }
ScriptServices* GetScriptServices() { return g_script.load(std::memory_order_acquire); }

}  // namespace app::game::action
