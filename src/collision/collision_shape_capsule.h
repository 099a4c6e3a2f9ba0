#pragma once
// Kind 5: the segment from the shape origin to the end vector, swept by the radius.
#include "collision/collision_shape_3d.h"

namespace zk {

class CollisionShapeCapsule : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;

  CollisionShapeCapsule(uint64_t category_bits, const char* name = "CollisionShapeCapsule");

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  void UpdateLocalBounds() override;
  void SetRadius(float radius);
  float GetRadius() const { return params_[3]; }
  const float* GetEndVector() const { return params_; }

  using CollisionShape::Test;
  bool Test(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                 CollisionHitRecord* hit) const override;
  bool TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                       CollisionHitRecord* hit) const override;
  bool TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  bool TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                CollisionHitRecord* hit) const override;
  bool TestBox(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                  CollisionHitRecord* hit) const override;

 protected:
  float GeometryScale(const float scale[3]) const override;
};

}  // namespace zk
