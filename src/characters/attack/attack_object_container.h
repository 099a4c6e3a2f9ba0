#pragma once
// The process-wide attack-object container: a table of 1024 manage nodes addressed by
// {serial, index} handles under one reader-writer lock, the shared state machine
// "attack_object.estm" every attack object runs, and the work of the ticker
// "AttackObject(System)". While it exists it is the actors' AttackSpawner: a spawn
// request takes a node at once (its handle is good from then on) and the next tick
// creates the actor. Release (flag bit 1) and discard both remove an object at the next
// tick; its handle is stale from then on and its node's memory stays readable until the
// tick after.
//
// Threads: spawns, look-ups, flags, discards and visits may come from any thread. The
// tick, ReleaseAllAttackObjects and UnloadAttackObjectStateMachine are the owner's
// (the ticker and the world's set-up and tear-down) and never run at the same time.
#include <cstdint>
#include <vector>

#include "actors/attack_spawner.h"
#include "characters/attack/attack_object.h"
#include "characters/attack/attack_object_node_pool.h"
#include "engine/assets/asset_base.h"
#include "engine/tick/tick_proxy.h"
#include "engine/util/instance_container.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/async/critical_section.h"

namespace zk {
class Layer;
}

namespace app::actor {

// The age (and value) of an object that no longer exists.
inline constexpr float kAttackObjectGone = 3.4028235e38f;
inline constexpr uint32_t kAttackObjectCapacity = 1024;
// Time-scale groups: objects of the player take the player's scale, every other one the
// environment's.
inline constexpr uint32_t kAttackObjectGroupPlayer = 0x100;
inline constexpr uint32_t kAttackObjectGroupEnvironment = 0x4;
// The id the shared machine is added under in each object's state machine.
inline constexpr uint32_t kAttackObjectMachineId = qor::util::NameHashConst("attack_object");

class AttackObjectContainer final : public AttackSpawner {
 public:
  using NodeTable = zk::InstanceContainer<AttackObject::ManageNode, qor::async::CriticalSection>;
  using Visitor = void (*)(void* context, AttackObject::ManageNode& node);

  // The node table comes from `allocator`, nodes and records from a pool over it.
  explicit AttackObjectContainer(qor::memory::AllocatorBase* allocator);
  // Removes every object at once.
  ~AttackObjectContainer() override;

  // AttackSpawner: refused (null handle) until the machine is loaded, when the table is
  // full, or from inside a visitor.
  AttackHandle QueueAttack(const AttackSpawnRequest& request) override;

  // The shared machine.
  void RequestStateMachine();
  bool PollStateMachine();
  void ReleaseStateMachine();
  // Takes an image the caller keeps alive until the container goes, in place of the
  // asset (tools and benchmarks without an asset manager); a malformed one is refused.
  bool UseStateMachine(const void* data, uint64_t size);
  bool machine_loaded() const { return loaded_ != 0; }
  const void* machine_data() const { return machine_data_; }
  zk::AssetHandle machine_handle() const { return machine_handle_; }

  float ValueByHandle(AttackHandle handle);
  AttackObject::ManageNode* Find(AttackHandle handle);
  bool SetFlags(AttackHandle handle, uint32_t bits);
  uint32_t SetFlagsOf(uint32_t owner_id, uint32_t group_key, uint32_t bits);
  bool Discard(AttackHandle handle);
  uint32_t DiscardOf(uint32_t owner_id, uint32_t attack_id, uint32_t bits);
  bool Visit(AttackHandle handle, Visitor visitor, void* context);
  void SetTimeScale(uint32_t group_mask, float scale);
  // The ticker's work: frees what the last tick removed, removes what was released or
  // discarded, ages every other object by step times its group's scale and creates the
  // actors of new spawns.
  void Step(float step);
  // Removes every object now (their actors are discarded and deleted).
  void ReleaseAll();

  uint32_t live_count();

 private:
  static void DeleteRecord(void* context, AttackObject::ManageNode* node);
  bool InVisit() const;
  AttackObject* CreateObject(AttackObject::ManageNode& node);
  void DeleteDoomed();

  zk::ReaderWriterLock lock_;
  AttackObjectNodePool pool_;  // used under lock_ only
  NodeTable nodes_;
  zk::AssetHandle machine_handle_ = 0;
  const void* machine_data_ = nullptr;
  uint64_t machine_size_ = 0;
  uint8_t loaded_ = 0;
  uint8_t requested_ = 0;
  float group_scales_[32];
  // The tick's scratch lists, kept to spare the heap once warm.
  std::vector<AttackHandle> retire_;
  std::vector<AttackObject*> discarded_;
  std::vector<AttackObject*> doomed_;
  std::vector<AttackObject::ManageNode*> pending_;
};

// Creates the container (null, and nothing requested, when it cannot be allocated),
// installs it as the actors' spawner and requests "param/attack_object.estm" through the
// asset manager. A container that exists already is kept.
void LoadAttackObjectStateMachine();
// Repeat while true: false without a container or once loaded. When loading has ended
// it takes the machine's data (a failed or malformed file leaves it null, and every
// spawn is refused).
bool PollAttackObjectStateMachine();
bool IsAttackObjectStateMachineLoading();
// Removes every object, uninstalls the spawner, releases the machine and deletes the
// container.
void UnloadAttackObjectStateMachine();
AttackObjectContainer* GetAttackObjectContainer();

// The handle as one word: serial low, index high. The object's age, or
// kAttackObjectGone when it does not exist (or there is no container).
float GetAttackObjectValueByHandle(uint64_t handle);
float GetAttackObjectAge(AttackHandle handle);
// The node of a live handle, or null. Readable until the tick after the object's
// removal; work on it through the other operations.
AttackObject::ManageNode* FindAttackObjectNode(AttackHandle handle);
// ORs bits into one object's flag word (kFlagRelease releases it); false when stale.
bool SetAttackObjectFlags(AttackHandle handle, uint32_t bits);
// The same for every object of the owner spawned under the group key; answers how many.
uint32_t SetAttackObjectFlagsOf(uint32_t owner_id, uint32_t group_key, uint32_t bits);
// Marks the object for removal at the next tick; false when stale.
bool DiscardAttackObject(AttackHandle handle);
// Marks every object of the owner with the attack id (0: any) for removal at the next
// tick and ORs `bits` into their flag words; answers how many.
uint32_t DiscardAttackObjectsOf(uint32_t owner_id, uint32_t attack_id, uint32_t bits);
// Calls the visitor with the node of a live handle under the container's lock (the
// node's object is null until the tick that creates it). The visitor must not spawn,
// discard, flag or visit: such calls from inside it are refused. False when stale.
bool VisitAttackObject(AttackHandle handle, AttackObjectContainer::Visitor visitor, void* context);
template <typename Visit>
bool VisitAttackObject(AttackHandle handle, Visit&& visit) {
  return VisitAttackObject(
      handle, [](void* context, AttackObject::ManageNode& node) { (*static_cast<Visit*>(context))(node); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}
void ReleaseAllAttackObjects();
// Sets the scale of the objects whose time-scale group is in the mask, and of later
// spawns of those groups.
void SetAttackObjectsTimeScale(uint32_t group_mask, float scale);

// "AttackObject(System)": phase 2, after "World(Stage)".
class AttackObjectTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "AttackObject(System)";
  static constexpr uint32_t kPhase = 2;
  AttackObjectTicker() : zk::TickProxy(kName, kPhase) {}
  void Tick(const zk::TickArgument& argument) override;
};

// Creates the ticker in the tick manager and the layer (when given), after "World(Stage)"
// when the tick manager holds it (the world adds that link itself otherwise). The layer
// releases the ticker; without one the caller detaches and deletes it.
AttackObjectTicker* AttachAttackObjectTicker(zk::Layer* layer);

}  // namespace app::actor
