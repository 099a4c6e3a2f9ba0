#pragma once
// Shapes placed in the world: their own 3x4 matrix or the world matrix of an attached
// transform node, with cached inverse and rigid matrices, per-axis scale and world
// bounds, their entry in the broad-phase tree and their node in a group's member list.
#include <cfloat>
#include <cstdint>

#include "collision/collision_shape.h"
#include "collision/pairs/geometry.h"
#include "engine/field/aabb_tree.h"
#include "runtime/math/math_types.h"
#include "runtime/util/linked_list_prio_work.h"

namespace qor::node {
class TransformNode;
}

namespace zk {

class CollisionShape3D;
class CollisionShapeGroup;

template <>
struct AABBTreeTraits<CollisionShape3D> {
  using Pickup = CollisionShape3D;
  // A query lists each shape once.
  static constexpr bool kSkipListedPickups = true;
  static void Bounds(const AABBTreeItem<CollisionShape3D>& entry, float* min, float* max);
  static Pickup* PickupOf(AABBTreeItem<CollisionShape3D>* entry) { return entry->item; }
};

class CollisionShape3D : public CollisionShape {
 public:
  static const TypeTag kTypeTag;
  // Flag bits.
  static constexpr uint8_t kIdentity = 0x01;          // own matrix exactly the identity
  static constexpr uint8_t kRotationIdentity = 0x02;  // its 3x3 part exactly the identity
  static constexpr uint8_t kUnitScale = 0x04;         // axis lengths exactly 1
  static constexpr uint8_t kUniformScale = 0x08;      // axis lengths equal within 1e-5
  static constexpr uint8_t kCacheValid = 0x10;
  static constexpr uint8_t kGroupHasMembers = 0x20;
  static constexpr uint8_t kInTree = 0x40;
  static constexpr uint8_t kLocalBoundsChanged = 0x80;
  static constexpr uint8_t kMatrixFlags = 0x0F;

  using TreeItem = AABBTreeItem<CollisionShape3D>;
  // The shape's node in a group's member list.
  struct MemberNode : qor::util::LinkedListPrioWorkNode {
    explicit MemberNode(CollisionShape3D* shape) : owner(shape) {}
    CollisionShape3D* owner;
  };

  CollisionShape3D(uint32_t kind, uint64_t category_bits, const char* name);
  ~CollisionShape3D() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape::IsA(tag); }
  bool TestBounds(const CollisionShape& other) const override { return other.TestBoundsPair(*this); }
  bool TestBoundsPair(const CollisionShape& other) const override;
  // The own matrix's 3x3 part is the identity and no node is attached.
  virtual bool IsAxisAligned() const;
  // Recomputes the local bounds from the kind parameters; sets kLocalBoundsChanged when
  // they changed.
  virtual void UpdateLocalBounds() = 0;
  float GetFloatParam() const override { return params_[0]; }

  const qor::math::Matrix34& GetWorldMatrix() const;
  void GetPosition(float out[3]) const;
  void SetWorldMatrix(const qor::math::Matrix34& matrix, bool refresh);
  void SetPosition(const float position[3], bool refresh);
  void SetTransformNode(qor::node::TransformNode* node, bool refresh);
  qor::node::TransformNode* GetTransformNode() const { return node_; }
  // Rebuilds the cached matrices when the world matrix changed and the world bounds when
  // the matrices or the local bounds changed; answers whether either was rebuilt.
  bool RefreshTransform();
  bool IsTransformCached() const { return (flags_ & kCacheValid) != 0; }

  const float* GetBoundsMin() const { return world_min_; }
  const float* GetBoundsMax() const { return world_max_; }
  const float* GetLocalBoundsMin() const { return local_min_; }
  const float* GetLocalBoundsMax() const { return local_max_; }
  // The cached world box when valid, else the local bounds carried through the current
  // world matrix (computed, not stored).
  void CurrentWorldBounds(float min[3], float max[3]) const;
  const qor::math::Matrix34& GetInverseWorldMatrix() const { return inverse_world_; }
  const qor::math::Matrix34& GetRigidWorldMatrix() const { return frame_.rigid; }
  const qor::math::Matrix34& GetInverseRigidMatrix() const { return inverse_rigid_; }
  const float* GetWorldScale() const { return frame_.scale; }
  // The rigid frame and axis lengths of the current world matrix: the cached ones while
  // they were built from it, else computed into `scratch`.
  const geometry::Frame& CurrentFrame(geometry::Frame& scratch) const {
    if (frame_current_) return frame_;
    return CurrentFrameOf(scratch);
  }
  // The cached frame while it was built from the current own matrix, else null.
  const geometry::Frame* CachedFrame() const { return frame_current_ ? &frame_ : nullptr; }
  uint32_t GetMatrixHash() const { return matrix_hash_; }
  uint8_t GetShapeFlags() const { return flags_; }
  bool HasUniformScale() const { return (flags_ & kUniformScale) != 0; }
  bool IsInTree() const { return (flags_ & kInTree) != 0; }
  void SetInTree(bool in_tree) { SetFlag(kInTree, in_tree); }
  TreeItem* GetTreeItem() { return &tree_item_; }
  const TreeItem* GetTreeItem() const { return &tree_item_; }
  // The checker's broad-phase leaf and the box it holds: the world bounds grown by a
  // margin when the shape entered, so moves within it leave the broad phase alone.
  void SetBroadPhaseLeaf(int32_t leaf, const float min[3], const float max[3]) {
    broad_phase_leaf_ = leaf;
    for (int a = 0; a < 3; ++a) {
      broad_phase_min_[a] = min[a];
      broad_phase_max_[a] = max[a];
    }
  }
  void SetBroadPhaseLeafIndex(int32_t leaf) { broad_phase_leaf_ = leaf; }
  int32_t GetBroadPhaseLeaf() const { return broad_phase_leaf_; }
  // The centre of the world box when the shape last entered the broad phase.
  void SetBroadPhaseCentre(const float centre[3]) {
    for (int a = 0; a < 3; ++a) broad_phase_centre_[a] = centre[a];
  }
  const float* GetBroadPhaseCentre() const { return broad_phase_centre_; }
  // The checker's update count when the shape last entered its broad phase.
  void SetBroadPhaseEntry(uint32_t serial) { broad_phase_entry_ = serial; }
  uint32_t GetBroadPhaseEntry() const { return broad_phase_entry_; }
  const float* GetBroadPhaseMin() const { return broad_phase_min_; }
  const float* GetBroadPhaseMax() const { return broad_phase_max_; }
  // Takes effect at the shape's next addition to a group.
  void SetGroupPriority(uint32_t priority) { member_node_.set_priority(priority); }
  uint32_t GetGroupPriority() const { return member_node_.priority(); }
  CollisionShapeGroup* GetParentGroup() const { return parent_group_; }
  bool HasParentGroup() const { return parent_group_ != nullptr; }
  // Box half extents, or the end vector of a line or capsule.
  void SetSizeVector(const float size[3]);
  const float* GetSizeVector() const { return params_; }
  // All kind parameters: radius; half extents; end vector, then a capsule's radius.
  const float* GetKindParams() const { return params_; }

 protected:
  // Stores new local bounds, setting kLocalBoundsChanged when any value differs.
  void StoreLocalBounds(const float min[3], const float max[3]);
  // The scale by which the kind's geometry grows when the world scale is not uniform
  // (the pair tests scale a radius or a segment by one axis length); 0 means the local
  // bounds go through the world matrix as they are.
  virtual float GeometryScale(const float scale[3]) const {
    (void)scale;
    return 0.0f;
  }
  void SetFlag(uint8_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  // After the box quaternion changed: the local bounds, then a refresh when cached.
  void ParametersChanged();

  // What a pair test reads forms one 80-byte block on a 16-byte boundary, so two cache
  // lines wherever the shape lies: the kind flags, the flag bytes, the cached frame and
  // the kind parameters (declaration order is layout order; the fields after the block
  // keep the offsets the tree and the checker were tuned with).
  // A kind's own flag byte (a box's bit 0: its quaternion is exactly the identity).
  alignas(16) uint8_t kind_flags_ = 0;

 private:
  // The cached frame was built from the current own matrix (so no node is attached).
  bool frame_current_ = false;
  uint8_t flags_ = kMatrixFlags;
  // Whether the cache was built at all (with cached_identity_ below, whether from the
  // identity): a hash of 0 or two matrices sharing a hash must not leave a stale cache.
  bool cache_built_ = false;
  geometry::Frame frame_;  // rigid world matrix and world scale

 protected:
  // Kind parameters: radius; half extents; end vector (and the capsule's radius at 3).
  float params_[4] = {0.0f, 0.0f, 0.0f, 0.0f};

 private:
  friend class CollisionShapeGroup;

  void RecomputeMatrixFlags();
  // CurrentFrame past its common case of an own matrix with a current cache.
  const geometry::Frame& CurrentFrameOf(geometry::Frame& scratch) const;
  void WorldBoundsFor(const qor::math::Matrix34& world, const float scale[3], const qor::math::Matrix34& rigid,
                      float min[3], float max[3]) const;

  qor::node::TransformNode* node_ = nullptr;
  qor::math::Matrix34 own_;
  // The world matrix the cache was built from.
  qor::math::Matrix34 cached_matrix_;
  qor::math::Matrix34 inverse_world_;
  qor::math::Matrix34 inverse_rigid_;
  float world_min_[3];
  float world_max_[3];
  float local_min_[3];
  float local_max_[3];
  uint32_t matrix_hash_ = 0;
  bool cached_identity_ = false;
  // The matrix flags were computed from the own matrix as it is (a node's attachment
  // clears them).
  bool matrix_flags_current_ = true;
  TreeItem tree_item_;
  MemberNode member_node_{this};
  CollisionShapeGroup* parent_group_ = nullptr;
  int32_t broad_phase_leaf_ = -1;
  uint32_t broad_phase_entry_ = 0;
  float broad_phase_centre_[3] = {0.0f, 0.0f, 0.0f};
  float broad_phase_min_[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float broad_phase_max_[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

inline void AABBTreeTraits<CollisionShape3D>::Bounds(const AABBTreeItem<CollisionShape3D>& entry, float* min,
                                                     float* max) {
  const float* lo = entry.item->GetBoundsMin();
  const float* hi = entry.item->GetBoundsMax();
  for (int a = 0; a < 3; ++a) {
    min[a] = lo[a];
    max[a] = hi[a];
  }
}

// The broad-phase tree of collision shapes.
using CollisionShapeTree = AABBTreeNode<CollisionShape3D>;

}  // namespace zk
