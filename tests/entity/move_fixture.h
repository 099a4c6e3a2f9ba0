#pragma once
// An entity with a move driven by the entity system's groups, for the move tests.
#include <gtest/gtest.h>

#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "runtime/async/task_scheduler.h"

namespace core {

constexpr float kDt = kMoveFrameSeconds;

// An entity with a move, activated, its world matrix kept up to date by the test.
struct Mover {
  Mover() : entity("mover", false) {
    move = EntityMoveFactory::Instance().CreateMove();
    entity.move = move;
    entity.flags.fetch_or(Entity::kMoveOwned);
    move->OnAttach(&entity);
    entity.RemoveDisableFlags(kReasonNotActivated);
    entity.control_node.UpdateSelf();
  }
  ~Mover() { entity.Detach(); }
  void Face(float pitch, float yaw, float roll) {
    SetActorEulerAngles(&entity, pitch, yaw, roll);
    entity.control_node.UpdateSelf();
  }
  void Place(float x, float y, float z) {
    const float p[3] = {x, y, z};
    move->SetPosition(p, true);
    entity.control_node.UpdateSelf();
  }
  const float* position() const { return entity.control_node.position; }
  Entity entity;
  EntityMove* move;
};

class MoveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
    system_->SetTimeScale(1.0f);
    system_->RegisterGroups(&root_);
  }
  void TearDown() override {
    system_->UnregisterGroups(&root_);
    EntitySystem::SetInstance(nullptr);
    delete system_;
  }
  // One frame of the move groups: every move, then every contact, then every collision.
  void Frame() { root_.Execute(0); }

  qor::async::TaskScheduler scheduler_{2};
  TaskManagerFoundation root_;
  EntitySystem* system_ = nullptr;
};

}  // namespace core
