#pragma once
// The actor's cloth job: a cloth set built from the figure's cloth description over the
// figure's model, stepped once a frame while the job is on and warmed up each time it
// turns on again.
//
// Our own design where the Parts are silent (they name only the job's kind, its active
// byte, its disable bits and that it warms the cloth up on a restart and steps it each
// frame): the job copies the description (the set reads it for its whole life); its
// Update, during the owner's update, takes the frame's step and, when the job turned on
// after being off or was asked to restart (a warp), sets a warm-up of 1.0 second; the step
// itself runs in AfterHierarchy, right after the owner's hierarchy refresh, so the cloth
// writes its nodes' world matrices on the thread that just composed them and nothing
// composes them again before the bones are packed.
#include <cstdint>
#include <vector>

#include "actors/actor_physics.h"
#include "scene/cloth/cloth_set.h"

namespace qor::node {
class ModelNode;
}

namespace app::actor::ActorPhysics {

class ClothJob : public Job {
 public:
  static constexpr float kRestartWarmUp = 1.0f;

  ClothJob() : Job(kCloth) {}

  // Copies the description and builds the set over the model; false (and an empty set)
  // when no object could be built.
  bool Create(const void* description, uint64_t size, qor::node::ModelNode* model);
  // The next update warms the cloth up again (the owner was placed elsewhere).
  void RequestRestart() { restart_ = 1; }

  bool Update(float frames, float seconds) override;
  void AfterHierarchy() override;

  const qor::node::ClothSet& cloth() const { return set_; }

 private:
  std::vector<uint8_t> description_;
  qor::node::ClothSet set_;
  float pending_step_ = 0.0f;  // seconds for the next AfterHierarchy
  uint8_t was_on_ = 0;         // on at the last update: 0 makes the next turn-on a restart
  uint8_t restart_ = 0;
  uint8_t queued_ = 0;
};

}  // namespace app::actor::ActorPhysics
