#include "story/cut/cut_scene_world.h"

#include "engine/core/engine_proxy.h"

namespace app::game::action {

void CutSceneWorld::SetEventFlag(bool on) {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  if (engine != nullptr) engine->SetEventFlags(zk::EngineProxy::kEventFlagSkippableCutScene, on);
}

}  // namespace app::game::action
