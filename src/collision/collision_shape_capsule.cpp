#include "collision/collision_shape_capsule.h"

#include <algorithm>

namespace zk {

const TypeTag CollisionShapeCapsule::kTypeTag{"CollisionShapeCapsule"};

CollisionShapeCapsule::CollisionShapeCapsule(uint64_t category_bits, const char* name)
    : CollisionShape3D(kShapeCapsule, category_bits, name) {}

void CollisionShapeCapsule::UpdateLocalBounds() {
  const float r = params_[3];
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(0.0f, params_[a]) - r;
    max[a] = std::max(0.0f, params_[a]) + r;
  }
  StoreLocalBounds(min, max);
}

void CollisionShapeCapsule::SetRadius(float radius) {
  params_[3] = radius;
  ParametersChanged();
}

// The segment grows with the y axis length and the radius with max(x, z): one factor
// that covers both.
float CollisionShapeCapsule::GeometryScale(const float scale[3]) const {
  return std::max({scale[0], scale[1], scale[2]});
}

bool CollisionShapeCapsule::Test(const CollisionShape& other, const CollisionQueryOption& option,
                                 CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                      CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                                            CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                    CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

bool CollisionShapeCapsule::TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                       CollisionHitRecord* hit) const {
  return other.TestCapsule(*this, option, hit);
}

}  // namespace zk
