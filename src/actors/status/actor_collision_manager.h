#pragma once
// The actor collision manager: the process's collision dispatcher for actor statuses. It
// makes the collision checker (when none exists) and the collision-mesh worlds, sets the
// checker's group masks and contact callback, sorts reported pairs into the five contact
// kinds and, in tick phase 5, updates the checker and delivers and dispatches the contacts
// ("CollisionDetection"), then commits every live status's hits ("CollisionStatus").
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "actors/status/actor_status.h"
#include "entity/dispatch/entity_collision_dispatcher.h"

namespace qor::memory {
class LinearAllocator;
}
namespace zk {
class CollisionShape;
class TickProxy;
}  // namespace zk

namespace app::actor {

class ActorCollisionManager : public core::EntityCollisionDispatcher {
 public:
  static constexpr uint32_t kCapacity = 1024;
  static constexpr uint32_t kAllocatorNumber = 7;

  // False when a manager exists already (the first one stays) or its parts cannot be made.
  static bool Create(qor::memory::AllocatorBase* allocator);
  static void Destroy();
  static ActorCollisionManager* GetManager();

  // Kind 0: attack on damage, phase 0. 1: proximity on body, phases 0 and 1. 2: attack on
  // body, phase 0. 3: proximity on body, phase 2. 4: group 0x100000 on 0x80000, phases 0, 1.
  // Attacks (0, 2) pass only between opposed sides (ActorStatus::SidesOppose).
  // Every worker on this dispatcher is an ActorStatus.
  bool FilterPair(uint32_t kind, Worker* a, Node* node_a, Worker* b, Node* node_b, uint32_t phase) override;
  static void OnCheckerContact(uint32_t receiver, uint32_t other, const float* point, uint32_t phase, void* context);
  // The checker's candidate callback: under the terrain world's read lock, the enabled
  // terrain meshes whose boxes overlap [min, max] and whose categories share a bit with
  // include and none with exclude, in an array from linear; null and 0 when none.
  static void CollectCandidateMeshes(const float* min, const float* max, uint32_t include, uint32_t exclude,
                                     zk::CollisionShape*** shapes, uint32_t* count,
                                     qor::memory::LinearAllocator* linear, void* context);

  // "CollisionDetection": checker update, then delivery and dispatch.
  void UpdateDetection();
  // "CollisionStatus": CommitHits on every live status.
  void UpdateStatus();

  // While suspended the checker's reports are not turned into contacts.
  void SuspendActorCollision() { paused_ = true; }
  void ResumeActorCollision() { paused_ = false; }
  bool suspended() const { return paused_; }

  // Called by ActorStatus on construction and destruction.
  void RegisterStatus(ActorStatus* status);
  void UnregisterStatus(ActorStatus* status);

  zk::TickProxy* detection_ticker() const { return detection_ticker_.get(); }
  zk::TickProxy* status_ticker() const { return status_ticker_.get(); }

  ActorCollisionManager(qor::memory::AllocatorBase* allocator, bool owns_checker, bool owns_worlds);
  ~ActorCollisionManager() override;

 private:
  bool owns_checker_;
  bool owns_worlds_;
  bool paused_ = false;
  std::mutex statuses_lock_;
  std::vector<ActorStatus*> statuses_;
  std::unique_ptr<zk::TickProxy> detection_ticker_;
  std::unique_ptr<zk::TickProxy> status_ticker_;
};

}  // namespace app::actor
