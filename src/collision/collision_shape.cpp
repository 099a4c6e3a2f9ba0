#include "collision/collision_shape.h"

#include <atomic>

namespace zk {

namespace {
std::atomic<CollisionCommandSink*> g_command_sink{nullptr};
}  // namespace

void SetCollisionCommandSink(CollisionCommandSink* sink) { g_command_sink.store(sink, std::memory_order_release); }
CollisionCommandSink* GetCollisionCommandSink() { return g_command_sink.load(std::memory_order_acquire); }

const TypeTag CollisionShape::kTypeTag{"CollisionShape"};

// Contact blocks come from the global allocator, which every engine heap forwards to.
CollisionShape::CollisionShape(uint32_t kind, uint64_t category_bits, const char* name)
    : EngineObject(name),
      kind_(kind),
      category_bits_(category_bits),
      lists_{CollisionContactList(qor::memory::GlobalAllocator()),
             CollisionContactList(qor::memory::GlobalAllocator())} {}

CollisionShape::~CollisionShape() = default;

void CollisionShape::SetActive(bool active) {
  if (CollisionCommandSink* sink = GetCollisionCommandSink()) sink->QueueActivate(this, active);
}

bool CollisionShape::TestGroup(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestHeightField(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestMesh(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestCylinder(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestSweptSphere(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestCapsule(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestLine(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestBox(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}
bool CollisionShape::TestSphere(const CollisionShape&, const CollisionQueryOption&, CollisionHitRecord*) const {
  return false;
}

void CollisionShape::SwapContactLists() {
  current_list_ = 1 - current_list_;
  lists_[current_list_].Clear();
}

void CollisionShape::AddContact(uint32_t partner_id, uint32_t own_leaf_id, uint32_t partner_leaf_id,
                                uint64_t own_mask_hit, uint64_t partner_mask_hit) {
  lists_[current_list_].InsertUnique(
      CollisionContactEntry{partner_id, partner_id, own_leaf_id, partner_leaf_id, own_mask_hit, partner_mask_hit});
}

}  // namespace zk
