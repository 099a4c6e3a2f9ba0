#pragma once
// Kind 4: the segment from the shape origin to the end vector (set with SetSizeVector).
#include "collision/collision_shape_3d.h"

namespace zk {

class CollisionShapeLine : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;

  CollisionShapeLine(uint64_t category_bits, const char* name = "CollisionShapeLine");

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  void UpdateLocalBounds() override;
  const float* GetEndVector() const { return params_; }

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
  bool TestBox(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const override;
  bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                  CollisionHitRecord* hit) const override;

 protected:
  float GeometryScale(const float scale[3]) const override { return scale[1]; }
};

}  // namespace zk
