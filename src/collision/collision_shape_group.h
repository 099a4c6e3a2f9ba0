#pragma once
// Kind 10: an ordered list of member shapes that take part in the broad phase and in pair
// tests as one shape. Members stay in ascending priority (ties in order of addition); a
// test against the group tests its enabled members in that order and reports the member
// that touched as leaf A. The group's box encloses its members' world boxes.
#include "collision/collision_shape_3d.h"
#include "runtime/util/linked_list_prio_work.h"

namespace zk {

class CollisionShapeGroup : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;

  CollisionShapeGroup(uint64_t category_bits, const char* name = "CollisionShapeGroup");

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  bool IsValid() const override { return !members_.empty(); }
  // Refreshes every member, encloses their world boxes and centres the group on them.
  void UpdateLocalBounds() override;

  void AddMember(CollisionShape3D* shape);
  void RemoveMember(CollisionShape3D* shape);
  const qor::util::LinkedListPrioWork& GetMemberList() const { return members_; }
  // The first member, then Next for the rest; null at the end.
  CollisionShape3D* FirstMember() const { return Owner(members_.head()); }
  static CollisionShape3D* NextMember(const CollisionShape3D* member) { return Owner(member->member_node_.next()); }

  using CollisionShape::Test;
  bool Test(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                 CollisionHitRecord* hit) const override;
  bool TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                       CollisionHitRecord* hit) const override;
  bool TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  bool TestCylinder(const CollisionShape& other, const CollisionQueryOption& option,
                    CollisionHitRecord* hit) const override;
  bool TestCapsule(const CollisionShape& other, const CollisionQueryOption& option,
                   CollisionHitRecord* hit) const override;
  bool TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  bool TestBox(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                  CollisionHitRecord* hit) const override;

 private:
  static CollisionShape3D* Owner(const qor::util::LinkedListPrioNode* node) {
    return node != nullptr ? static_cast<const MemberNode*>(node)->owner : nullptr;
  }
  // The partner against each enabled member in order; the first hit is reported.
  bool TestMembers(const CollisionShape& partner, const CollisionQueryOption& option, CollisionHitRecord* hit) const;

  qor::util::LinkedListPrioWork members_;
};

}  // namespace zk
