#pragma once
// Kind 2: a sphere of the given radius around the shape origin, scaled by the world
// matrix's largest axis length.
#include "collision/collision_shape_3d.h"

namespace zk {

class CollisionShapeSphere : public CollisionShape3D {
 public:
  static const TypeTag kTypeTag;

  CollisionShapeSphere(uint64_t category_bits, const char* name = "CollisionShapeSphere");

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || CollisionShape3D::IsA(tag); }
  void UpdateLocalBounds() override;
  void SetRadius(float radius);
  float GetRadius() const { return params_[0]; }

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

 protected:
  float GeometryScale(const float scale[3]) const override;

 private:
  // TestBox past its fast path: any box class, the bounds pre-test, frames not cached.
  bool TestBoxGeneral(const CollisionShape& other, const CollisionQueryOption& option,
                      CollisionHitRecord* hit) const;
};

}  // namespace zk
