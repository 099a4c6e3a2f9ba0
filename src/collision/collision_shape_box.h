#pragma once
// Kind 3: a box of half extents around the shape origin, turned by its own quaternion
// and then placed by the world matrix (whose axis lengths scale it).
#include "collision/collision_shape_3d.h"
#include "runtime/math/math_types.h"

namespace zk {

class CollisionShapeBox : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;
  static constexpr uint8_t kIdentityRotation = 0x01;

  CollisionShapeBox(uint64_t category_bits, const char* name = "CollisionShapeBox");

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  bool IsAxisAligned() const override;
  void UpdateLocalBounds() override;
  void SetRotation(const qor::math::Quaternion& rotation);
  const qor::math::Quaternion& GetRotation() const { return rotation_; }
  const float* GetHalfExtents() const { return params_; }
  // The world matrix times the box's rotation: the frame the pair tests use.
  void GetBoxFrame(qor::math::Matrix34& out) const;
  // Its rigid frame and axis lengths: the shape's cached ones without a rotation of its own.
  const geometry::Frame& BoxFrame(geometry::Frame& scratch) const {
    if ((kind_flags_ & kIdentityRotation) != 0) return CurrentFrame(scratch);
    return RotatedBoxFrame(scratch);
  }

  // The cached frame when BoxFrame answers it (no rotation of its own), else null.
  const geometry::Frame* CachedBoxFrame() const {
    return (kind_flags_ & kIdentityRotation) != 0 ? CachedFrame() : nullptr;
  }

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
  bool TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  bool TestBox(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                  CollisionHitRecord* hit) const override;

 private:
  const geometry::Frame& RotatedBoxFrame(geometry::Frame& scratch) const;

  qor::math::Quaternion rotation_ = qor::math::kIdentityQuaternion;
};

}  // namespace zk
