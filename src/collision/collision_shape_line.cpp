#include "collision/collision_shape_line.h"

#include <algorithm>

#include "collision/collision_shape_capsule.h"
#include "collision/pairs/primitive_tests.h"

namespace zk {

const TypeTag CollisionShapeLine::kTypeTag{"CollisionShapeLine"};

CollisionShapeLine::CollisionShapeLine(uint64_t category_bits, const char* name)
    : CollisionShape3D(kShapeLine, category_bits, name) {}

void CollisionShapeLine::UpdateLocalBounds() {
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(0.0f, params_[a]);
    max[a] = std::max(0.0f, params_[a]);
  }
  StoreLocalBounds(min, max);
}

bool CollisionShapeLine::Test(const CollisionShape& other, const CollisionQueryOption& option,
                              CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                                         CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                                  CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestCylinder(const CollisionShape& other, const CollisionQueryOption& option,
                                      CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                 CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                    CollisionHitRecord* hit) const {
  return other.TestLine(*this, option, hit);
}

bool CollisionShapeLine::TestCapsule(const CollisionShape& other, const CollisionQueryOption&,
                                     CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeCapsule::kTypeTag)) return false;
  const auto& capsule = static_cast<const CollisionShapeCapsule&>(other);
  return Report(TestCapsuleSegment(capsule.GetWorldMatrix(), capsule.GetEndVector(), capsule.GetRadius(),
                                   GetWorldMatrix(), GetEndVector(), PointOf(hit)),
                other, hit);
}

}  // namespace zk
