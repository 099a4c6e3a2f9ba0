#include "actors/status/actor_collision_manager.h"

#include <algorithm>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_mesh.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/tick_proxy.h"
#include "engine/tick/tick_proxy_tray.h"
#include "runtime/memory/linear_allocator.h"

namespace app::actor {
namespace {

ActorCollisionManager* g_manager = nullptr;
std::mutex g_manager_lock;

class DetectionTicker : public zk::TickProxy {
 public:
  explicit DetectionTicker(ActorCollisionManager* m) : zk::TickProxy("CollisionDetection", 5), manager_(m) {}
  void Tick(const zk::TickArgument&) override { manager_->UpdateDetection(); }

 private:
  ActorCollisionManager* manager_;
};

class StatusTicker : public zk::TickProxy {
 public:
  explicit StatusTicker(ActorCollisionManager* m) : zk::TickProxy("CollisionStatus", 5), manager_(m) {}
  void Tick(const zk::TickArgument&) override { manager_->UpdateStatus(); }

 private:
  ActorCollisionManager* manager_;
};

uint32_t GroupOf(core::EntityCollisionDispatcher::Node* node) {
  return static_cast<ActorStatus::StatusShape*>(node)->group;
}

}  // namespace

bool ActorCollisionManager::Create(qor::memory::AllocatorBase* allocator) {
  std::lock_guard<std::mutex> hold(g_manager_lock);
  if (g_manager != nullptr) return false;
  bool owns_checker = false;
  if (zk::CollisionChecker::Get() == nullptr) {
    zk::CollisionChecker::Create(allocator);
    owns_checker = zk::CollisionChecker::Get() != nullptr;
    if (!owns_checker) return false;
  }
  const bool owns_worlds = GetTerrainCollisionWorld() == nullptr && CreateCollisionMeshWorlds(allocator);
  g_manager = new ActorCollisionManager(allocator, owns_checker, owns_worlds);
  return true;
}

void ActorCollisionManager::Destroy() {
  std::lock_guard<std::mutex> hold(g_manager_lock);
  delete g_manager;
  g_manager = nullptr;
}

ActorCollisionManager* ActorCollisionManager::GetManager() { return g_manager; }

ActorCollisionManager::ActorCollisionManager(qor::memory::AllocatorBase* allocator, bool owns_checker, bool owns_worlds)
    : core::EntityCollisionDispatcher(kContactKindCount, kCapacity, allocator),
      owns_checker_(owns_checker),
      owns_worlds_(owns_worlds) {
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  using namespace ActorCollisionGroup;
  checker->SetCategoryMask(kAttack, kDamage | kBody);
  checker->SetCategoryMask(kProximity, kBody);
  checker->SetCategoryMask(k100000, k80000);
  checker->SetContactCallback(&ActorCollisionManager::OnCheckerContact, this);
  checker->SetCandidateCallback(&ActorCollisionManager::CollectCandidateMeshes, this);
  detection_ticker_ = std::make_unique<DetectionTicker>(this);
  status_ticker_ = std::make_unique<StatusTicker>(this);
  status_ticker_->AddDependency(detection_ticker_.get());
  if (zk::TickManager* ticks = zk::TickManager::Get()) {
    ticks->AddTicker(detection_ticker_.get());
    ticks->AddTicker(status_ticker_.get());
  }
}

ActorCollisionManager::~ActorCollisionManager() {
  for (zk::TickProxy* t : {status_ticker_.get(), detection_ticker_.get()}) {
    if (t->tray() != nullptr) t->tray()->RemoveTicker(t);
  }
  if (zk::CollisionChecker* checker = zk::CollisionChecker::Get()) {
    checker->SetContactCallback(nullptr, nullptr);
    checker->SetCandidateCallback(nullptr, nullptr);
    if (owns_checker_) {
      checker->Update();  // applies the removals queued by statuses already gone
      zk::CollisionChecker::Destroy();
    }
  }
  if (owns_worlds_) DestroyCollisionMeshWorlds();
}

bool ActorCollisionManager::FilterPair(uint32_t kind, Worker* a, Node* node_a, Worker* b, Node* node_b,
                                       uint32_t phase) {
  using namespace ActorCollisionGroup;
  const uint32_t ga = GroupOf(node_a);
  const uint32_t gb = GroupOf(node_b);
  switch (static_cast<ContactKind>(kind)) {
    case ContactKind::kAttackOnDamage:
      return ga == kAttack && gb == kDamage && phase == 0 &&
             ActorStatus::SidesOppose(*static_cast<ActorStatus*>(a), *static_cast<ActorStatus*>(b));
    case ContactKind::kProximityEnter:
      return ga == kProximity && gb == kBody && phase <= 1;
    case ContactKind::kAttackOnBody:
      return ga == kAttack && gb == kBody && phase == 0 &&
             ActorStatus::SidesOppose(*static_cast<ActorStatus*>(a), *static_cast<ActorStatus*>(b));
    case ContactKind::kProximityLeave:
      return ga == kProximity && gb == kBody && phase == 2;
    case ContactKind::k100000On80000:
      return ga == k100000 && gb == k80000 && phase <= 1;
  }
  return false;
}

void ActorCollisionManager::OnCheckerContact(uint32_t receiver, uint32_t other, const float* point, uint32_t phase,
                                             void* context) {
  auto* manager = static_cast<ActorCollisionManager*>(context);
  if (manager == nullptr || manager->paused_) return;
  PairCallback(receiver, other, point, phase, context);
}

void ActorCollisionManager::CollectCandidateMeshes(const float* min, const float* max, uint32_t include,
                                                   uint32_t exclude, zk::CollisionShape*** shapes, uint32_t* count,
                                                   qor::memory::LinearAllocator* linear, void*) {
  *shapes = nullptr;
  *count = 0;
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr || linear == nullptr) return;
  core::CollisionMeshList list;  // room for 8 at first
  world->CollectCollisionMeshesInBox(min, max, include, exclude, &list, linear);
  if (list.count == 0) return;
  zk::CollisionShape** out = linear->AllocateArray<zk::CollisionShape*>(list.count);
  if (out == nullptr) return;
  for (uint32_t i = 0; i < list.count; ++i) out[i] = list.items[i];
  *shapes = out;
  *count = list.count;
}

void ActorCollisionManager::UpdateDetection() {
  if (zk::CollisionChecker* checker = zk::CollisionChecker::Get()) checker->Update();
  DeliverContacts();
  Dispatch();
}

void ActorCollisionManager::UpdateStatus() {
  std::lock_guard<std::mutex> hold(statuses_lock_);
  for (ActorStatus* s : statuses_) s->CommitHits();
}

void ActorCollisionManager::RegisterStatus(ActorStatus* status) {
  std::lock_guard<std::mutex> hold(statuses_lock_);
  statuses_.push_back(status);
}

void ActorCollisionManager::UnregisterStatus(ActorStatus* status) {
  std::lock_guard<std::mutex> hold(statuses_lock_);
  auto it = std::find(statuses_.begin(), statuses_.end(), status);
  if (it != statuses_.end()) statuses_.erase(it);
}

}  // namespace app::actor
