#pragma once
// An action world made with the given services and its layers, without its set-up
// chains: for calling the world's services directly. The tick manager and an entity
// system live as long as it.
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_system.h"
#include "world/action/action_world.h"

namespace test_support {

// Deletes a world made under no engine layer, with its layer tree: without an engine layer
// nothing else deletes the layers.
inline void DestroyActionWorld(app::game::action::ActionWorld* world) {
  using app::game::action::ActionWorld;
  zk::Layer* layers[ActionWorld::kLayerCount];
  for (uint32_t i = 0; i < ActionWorld::kLayerCount; ++i) layers[i] = world->layer_at(i);
  layers[0]->Destroy();
  for (uint32_t i = 1; i < ActionWorld::kLayerCount; ++i) {
    delete layers[i]->proxy();
    delete layers[i];
  }
  delete world;
  delete layers[0];
}

class BareActionWorld {
 public:
  explicit BareActionWorld(const app::game::action::ActionWorldServices& services, uint32_t scenario_id = 0) {
    core::EntitySystem::SetInstance(&entities_);
    zk::CreateTickManager();
    world_ = new app::game::action::ActionWorld(services, scenario_id);
    world_->CreateUnder(nullptr);
  }
  ~BareActionWorld() {
    DestroyActionWorld(world_);
    zk::DeleteTickManager();
    core::EntitySystem::SetInstance(nullptr);
  }
  BareActionWorld(const BareActionWorld&) = delete;
  BareActionWorld& operator=(const BareActionWorld&) = delete;

  app::game::action::ActionWorld* operator->() const { return world_; }
  app::game::action::ActionWorld* get() const { return world_; }

 private:
  core::EntitySystem entities_{nullptr};
  app::game::action::ActionWorld* world_ = nullptr;
};

}  // namespace test_support
