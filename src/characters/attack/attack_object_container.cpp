#include "characters/attack/attack_object_container.h"

#include <atomic>
#include <new>

#include "characters/playable_character.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/estm_image.h"

namespace app::actor {

namespace {
std::atomic<AttackObjectContainer*> g_container{nullptr};
// Set while this thread runs a visitor.
thread_local const AttackObjectContainer* t_visiting = nullptr;

using ManageNode = AttackObject::ManageNode;
// Look-ups share the table; everything that changes it (or hands out a node to change)
// holds it alone.
using Guard = zk::ReaderWriterLock::WriteScope;
using ReadGuard = zk::ReaderWriterLock::ReadScope;
static_assert(sizeof(ManageNode) <= AttackObjectNodePool::kBlockSize, "a manage node fits a pool block");

uint32_t GroupBit(uint32_t group) {
  for (uint32_t bit = 0; bit < 32; ++bit)
    if ((group >> bit) & 1u) return bit;
  return 0;
}
}  // namespace

AttackObjectContainer::AttackObjectContainer(qor::memory::AllocatorBase* allocator)
    : pool_(allocator), nodes_(kAttackObjectCapacity, &pool_, nullptr, &DeleteRecord, this) {
  for (float& s : group_scales_) s = 1.0f;
  retire_.reserve(kAttackObjectCapacity);
  discarded_.reserve(kAttackObjectCapacity);
  doomed_.reserve(kAttackObjectCapacity);
  pending_.reserve(kAttackObjectCapacity);
}

AttackObjectContainer::~AttackObjectContainer() {
  ReleaseAll();
  // Step's frees: the nodes retired last go now.
  {
    Guard hold(lock_);
    nodes_.FreeDead();
  }
  DeleteDoomed();
}

void AttackObjectContainer::DeleteRecord(void* context, ManageNode* node) {
  auto* self = static_cast<AttackObjectContainer*>(context);
  // The actor is deleted outside the container's lock.
  if (node->object != nullptr) self->doomed_.push_back(node->object);
  node->~ManageNode();
  self->pool_.Free(node);
}

bool AttackObjectContainer::InVisit() const { return t_visiting == this; }

void AttackObjectContainer::DeleteDoomed() {
  for (AttackObject* object : doomed_) delete object;
  doomed_.clear();
}

AttackHandle AttackObjectContainer::QueueAttack(const AttackSpawnRequest& request) {
  if (InVisit()) return {};
  uint32_t group = kAttackObjectGroupEnvironment;
  if (request.owner != nullptr && request.owner->HasTypeName(PlayableCharacter::kTypeHash))
    group = kAttackObjectGroupPlayer;
  Guard hold(lock_);
  if (machine_data_ == nullptr) return {};
  void* memory = pool_.Allocate(sizeof(ManageNode), alignof(ManageNode));
  if (memory == nullptr) return {};
  auto* node = new (memory) ManageNode;
  node->owner_id = request.owner_id;
  node->attack_id = request.attack_id;
  node->group_key = request.group;
  node->time_scale_group = group;
  node->time_scale = group_scales_[GroupBit(group)];
  node->request = request;
  node->request.owner = nullptr;  // the owner may go before the object is made
  const AttackHandle handle = nodes_.Add(node);
  if (handle.null()) {
    node->~ManageNode();
    pool_.Free(node);
    return {};
  }
  node->handle = handle;
  return handle;
}

void AttackObjectContainer::RequestStateMachine() {
  Guard hold(lock_);
  if (requested_ != 0) return;
  char path[256];
  zk::AssetManager* assets = zk::AssetManager::Instance();
  // Without an asset manager nothing is requested, and an image may still be handed in
  // (UseStateMachine).
  if (assets == nullptr || !zk::BuildDataPath(path, sizeof path, 8, "attack_object.estm")) return;
  requested_ = 1;
  assets->RequestAsset(&machine_handle_, path, zk::AllocatorAt(1), 2);
}

bool AttackObjectContainer::PollStateMachine() {
  if (loaded_ != 0) return false;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets != nullptr && machine_handle_ != 0 && assets->IsAssetLoading(machine_handle_)) return true;
  uint64_t size = 0;
  const void* data =
      assets != nullptr && machine_handle_ != 0 ? assets->GetAssetDataAndExtra(&size, machine_handle_, true) : nullptr;
  if (data != nullptr) {
    // Every object's player trusts the image: a malformed one drives nothing.
    core::EstmImage check;
    if (!check.Load(data, size)) {
      assets->ReleaseAssetReference(machine_handle_);
      data = nullptr;
      size = 0;
    }
  }
  Guard hold(lock_);
  machine_data_ = data;
  machine_size_ = size;
  loaded_ = 1;
  return false;
}

bool AttackObjectContainer::UseStateMachine(const void* data, uint64_t size) {
  core::EstmImage check;
  if (data == nullptr || !check.Load(data, size)) return false;
  Guard hold(lock_);
  if (loaded_ != 0 || requested_ != 0) return false;
  machine_data_ = data;
  machine_size_ = size;
  loaded_ = 1;
  return true;
}

void AttackObjectContainer::ReleaseStateMachine() {
  ReleaseAll();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  Guard hold(lock_);
  if (assets != nullptr && machine_handle_ != 0) {
    if (machine_data_ != nullptr) assets->ReleaseAssetReference(machine_handle_);
    assets->ReleaseAsset(machine_handle_);
  }
  machine_handle_ = 0;
  machine_data_ = nullptr;
  machine_size_ = 0;
  loaded_ = 0;
  requested_ = 0;
}

float AttackObjectContainer::ValueByHandle(AttackHandle handle) {
  ReadGuard hold(lock_);
  const ManageNode* node = nodes_.Find(handle);
  return node != nullptr ? node->age : kAttackObjectGone;
}

ManageNode* AttackObjectContainer::Find(AttackHandle handle) {
  ReadGuard hold(lock_);
  return nodes_.Find(handle);
}

bool AttackObjectContainer::SetFlags(AttackHandle handle, uint32_t bits) {
  if (InVisit()) return false;
  Guard hold(lock_);
  ManageNode* node = nodes_.Find(handle);
  if (node == nullptr) return false;
  node->flags |= bits;
  return true;
}

uint32_t AttackObjectContainer::SetFlagsOf(uint32_t owner_id, uint32_t group_key, uint32_t bits) {
  if (InVisit()) return 0;
  Guard hold(lock_);
  uint32_t count = 0;
  nodes_.ForEachLive([&](ManageNode* node) {
    if (node->owner_id != owner_id || node->group_key != group_key) return;
    node->flags |= bits;
    ++count;
  });
  return count;
}

bool AttackObjectContainer::Discard(AttackHandle handle) {
  if (InVisit()) return false;
  Guard hold(lock_);
  ManageNode* node = nodes_.Find(handle);
  if (node == nullptr) return false;
  node->discard = 1;
  return true;
}

uint32_t AttackObjectContainer::DiscardOf(uint32_t owner_id, uint32_t attack_id, uint32_t bits) {
  if (InVisit()) return 0;
  Guard hold(lock_);
  uint32_t count = 0;
  nodes_.ForEachLive([&](ManageNode* node) {
    if (node->owner_id != owner_id || (attack_id != 0 && node->attack_id != attack_id)) return;
    node->discard = 1;
    node->flags |= bits;
    ++count;
  });
  return count;
}

bool AttackObjectContainer::Visit(AttackHandle handle, Visitor visitor, void* context) {
  if (InVisit() || visitor == nullptr) return false;
  Guard hold(lock_);
  ManageNode* node = nodes_.Find(handle);
  if (node == nullptr) return false;
  t_visiting = this;
  visitor(context, *node);
  t_visiting = nullptr;
  return true;
}

void AttackObjectContainer::SetTimeScale(uint32_t group_mask, float scale) {
  Guard hold(lock_);
  for (uint32_t bit = 0; bit < 32; ++bit)
    if ((group_mask >> bit) & 1u) group_scales_[bit] = scale;
  nodes_.ForEachLive([&](ManageNode* node) {
    if ((node->time_scale_group & group_mask) != 0) node->time_scale = scale;
  });
}

AttackObject* AttackObjectContainer::CreateObject(ManageNode& node) {
  auto* object = new (std::nothrow) AttackObject(node.request, node.handle);
  if (object == nullptr) return nullptr;
  if (object->CreateStateMachine()) {
    object->state_machine->AddState(kAttackObjectMachineId, machine_data_, machine_size_);
    object->state_machine->RequestState(kAttackObjectMachineId, 0);
  }
  return object;
}

void AttackObjectContainer::Step(float step) {
  // Frees the nodes removed by the last tick (and their actors), then in one walk picks
  // what goes now and ages the rest.
  {
    Guard hold(lock_);
    nodes_.FreeDead();
    nodes_.ForEachLive([&](ManageNode* node) {
      if (node->discard != 0 || (node->flags & AttackObject::kFlagRelease) != 0) {
        retire_.push_back(node->handle);
        if (node->object != nullptr) discarded_.push_back(node->object);
        return;
      }
      node->age += step * node->time_scale;
      if (node->object != nullptr) {
        node->object->time_scale = node->time_scale;
      } else {
        pending_.push_back(node);
      }
    });
    for (AttackHandle handle : retire_) nodes_.Retire(handle);
  }
  retire_.clear();
  DeleteDoomed();
  // Notifications go out with no lock held.
  for (AttackObject* object : discarded_) object->Discard();
  discarded_.clear();
  // Only this work retires or frees nodes, so the pending ones stay put meanwhile.
  for (ManageNode* node : pending_) {
    AttackObject* object = CreateObject(*node);
    if (object == nullptr) continue;  // tried again at the next tick
    {
      Guard hold(lock_);
      node->object = object;
      object->time_scale = node->time_scale;
    }
    object->PostInstantiate();
    object->RemoveDisableFlags(core::kReasonNotActivated);
  }
  pending_.clear();
}

void AttackObjectContainer::ReleaseAll() {
  {
    Guard hold(lock_);
    nodes_.ForEachLive([&](ManageNode* node) {
      retire_.push_back(node->handle);
      if (node->object != nullptr) discarded_.push_back(node->object);
    });
    for (AttackHandle handle : retire_) nodes_.Retire(handle);
    nodes_.FreeDead();
  }
  retire_.clear();
  for (AttackObject* object : discarded_) object->Discard();
  discarded_.clear();
  DeleteDoomed();
}

uint32_t AttackObjectContainer::live_count() {
  ReadGuard hold(lock_);
  return nodes_.live_count();
}

void LoadAttackObjectStateMachine() {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  if (container == nullptr) {
    qor::memory::AllocatorBase* allocator = zk::AllocatorAt(0);
    void* memory = allocator->Allocate(sizeof(AttackObjectContainer), alignof(AttackObjectContainer));
    if (memory == nullptr) return;
    container = new (memory) AttackObjectContainer(allocator);
    g_container.store(container, std::memory_order_release);
    SetAttackSpawner(container);
  }
  container->RequestStateMachine();
}

bool PollAttackObjectStateMachine() {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr && container->PollStateMachine();
}

bool IsAttackObjectStateMachineLoading() {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  if (container == nullptr || container->machine_loaded()) return false;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return assets != nullptr && container->machine_handle() != 0 && assets->IsAssetLoading(container->machine_handle());
}

void UnloadAttackObjectStateMachine() {
  AttackObjectContainer* container = g_container.exchange(nullptr, std::memory_order_acq_rel);
  if (container == nullptr) return;
  if (GetAttackSpawner() == container) SetAttackSpawner(nullptr);
  container->ReleaseStateMachine();
  // The nodes and the container itself came from allocator 0 too.
  qor::memory::AllocatorBase* allocator = zk::AllocatorAt(0);
  container->~AttackObjectContainer();
  allocator->Free(container);
}

AttackObjectContainer* GetAttackObjectContainer() { return g_container.load(std::memory_order_acquire); }

float GetAttackObjectValueByHandle(uint64_t handle) {
  return GetAttackObjectAge(AttackHandle{static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32)});
}

float GetAttackObjectAge(AttackHandle handle) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr ? container->ValueByHandle(handle) : kAttackObjectGone;
}

ManageNode* FindAttackObjectNode(AttackHandle handle) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr ? container->Find(handle) : nullptr;
}

bool SetAttackObjectFlags(AttackHandle handle, uint32_t bits) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr && container->SetFlags(handle, bits);
}

uint32_t SetAttackObjectFlagsOf(uint32_t owner_id, uint32_t group_key, uint32_t bits) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr ? container->SetFlagsOf(owner_id, group_key, bits) : 0;
}

bool DiscardAttackObject(AttackHandle handle) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr && container->Discard(handle);
}

uint32_t DiscardAttackObjectsOf(uint32_t owner_id, uint32_t attack_id, uint32_t bits) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr ? container->DiscardOf(owner_id, attack_id, bits) : 0;
}

bool VisitAttackObject(AttackHandle handle, AttackObjectContainer::Visitor visitor, void* context) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  return container != nullptr && container->Visit(handle, visitor, context);
}

void ReleaseAllAttackObjects() {
  if (AttackObjectContainer* container = g_container.load(std::memory_order_acquire)) container->ReleaseAll();
}

void SetAttackObjectsTimeScale(uint32_t group_mask, float scale) {
  if (AttackObjectContainer* container = g_container.load(std::memory_order_acquire))
    container->SetTimeScale(group_mask, scale);
}

void AttackObjectTicker::Tick(const zk::TickArgument& argument) {
  AttackObjectContainer* container = g_container.load(std::memory_order_acquire);
  if (container == nullptr) return;
  // A container loaded again while the game runs takes its machine here, once it arrived.
  if (!container->machine_loaded()) container->PollStateMachine();
  container->Step(argument.time_step);
}

AttackObjectTicker* AttachAttackObjectTicker(zk::Layer* layer) {
  auto* ticker = new (std::nothrow) AttackObjectTicker();
  if (ticker == nullptr) return nullptr;
  if (zk::TickManager* ticks = zk::TickManager::Get()) {
    if (zk::TickProxy* stage = ticks->FindTicker(zk::MakeName("World(Stage)"))) ticker->AddDependency(stage);
    ticks->AddTicker(ticker);
  }
  if (layer != nullptr) layer->AddObject(ticker);
  return ticker;
}

}  // namespace app::actor
