#include "collision/collision_shape_sphere.h"

#include <algorithm>
#include <typeinfo>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_line.h"
#include "collision/pairs/primitive_frames.h"
#include "collision/pairs/primitive_tests.h"

namespace zk {

const TypeTag CollisionShapeSphere::kTypeTag{"CollisionShapeSphere"};

CollisionShapeSphere::CollisionShapeSphere(uint64_t category_bits, const char* name)
    : CollisionShape3D(kShapeSphere, category_bits, name) {}

void CollisionShapeSphere::UpdateLocalBounds() {
  const float r = params_[0];
  const float min[3] = {-r, -r, -r};
  const float max[3] = {r, r, r};
  StoreLocalBounds(min, max);
}

void CollisionShapeSphere::SetRadius(float radius) {
  params_[0] = radius;
  ParametersChanged();
}

float CollisionShapeSphere::GeometryScale(const float scale[3]) const {
  return std::max({scale[0], scale[1], scale[2]});
}

// Each answer checks the partner's class by its type tag before the cast: the call goes
// through the vtable pointer the dispatch already loaded, while the kind field would
// cost another cache line per shape.
bool CollisionShapeSphere::Test(const CollisionShape& other, const CollisionQueryOption& option,
                                CollisionHitRecord* hit) const {
  return other.TestSphere(*this, option, hit);
}

bool CollisionShapeSphere::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return other.TestSphere(*this, option, hit);
}

bool CollisionShapeSphere::TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                                           CollisionHitRecord* hit) const {
  return other.TestSphere(*this, option, hit);
}

bool CollisionShapeSphere::TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                                    CollisionHitRecord* hit) const {
  return other.TestSphere(*this, option, hit);
}

// A cylinder carries a capsule's parameters: end vector, then radius.
bool CollisionShapeSphere::TestCylinder(const CollisionShape& other, const CollisionQueryOption&,
                                        CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (other.GetKind() != kShapeCylinder || !other.IsA(&CollisionShape3D::kTypeTag)) return false;
  const auto& cylinder = static_cast<const CollisionShape3D&>(other);
  const float* p = cylinder.GetKindParams();
  return Report(TestCylinderSphere(cylinder.GetWorldMatrix(), p, p[3], GetWorldMatrix(), GetRadius(), PointOf(hit)),
                other, hit);
}

bool CollisionShapeSphere::TestCapsule(const CollisionShape& other, const CollisionQueryOption&,
                                       CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeCapsule::kTypeTag)) return false;
  const auto& capsule = static_cast<const CollisionShapeCapsule&>(other);
  return Report(TestCapsuleSphere(capsule.GetWorldMatrix(), capsule.GetEndVector(), capsule.GetRadius(),
                                  GetWorldMatrix(), GetRadius(), PointOf(hit)),
                other, hit);
}

bool CollisionShapeSphere::TestLine(const CollisionShape& other, const CollisionQueryOption&,
                                    CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeLine::kTypeTag)) return false;
  const auto& line = static_cast<const CollisionShapeLine&>(other);
  return Report(
      TestSphereSegment(GetWorldMatrix(), GetRadius(), line.GetWorldMatrix(), line.GetEndVector(), PointOf(hit)), other,
      hit);
}

// The checker's case first: a partner of exactly the box class, no pre-test and both
// frames cached. That path calls nothing (no type-tag call either: equal type_info
// addresses mean the same class, unequal ones fall through to the type-tag check), so
// it needs no stack frame. Both paths run the same kernel on the same frames.
bool CollisionShapeSphere::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  if (&typeid(other) == &typeid(CollisionShapeBox) && (option.flags & CollisionQueryOption::kSkipBoundsTest) != 0) {
    const auto& box = static_cast<const CollisionShapeBox&>(other);
    const geometry::Frame* own = CachedFrame();
    const geometry::Frame* box_frame = box.CachedBoxFrame();
    if (own != nullptr && box_frame != nullptr) {
      BeginTest(hit);
      return Report(TestBoxSphereFrame(*box_frame, box.GetHalfExtents(), geometry::Translation(own->rigid),
                                       GetRadius() * geometry::MaxScale(*own), PointOf(hit)),
                    other, hit);
    }
  }
  return TestBoxGeneral(other, option, hit);
}

bool CollisionShapeSphere::TestBoxGeneral(const CollisionShape& other, const CollisionQueryOption& option,
                                          CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeBox::kTypeTag)) return false;
  if ((option.flags & CollisionQueryOption::kSkipBoundsTest) == 0 && !TestBoundsPair(other)) return false;
  const auto& box = static_cast<const CollisionShapeBox&>(other);
  geometry::Frame box_scratch, own_scratch;
  const geometry::Frame& own = CurrentFrame(own_scratch);
  const geometry::Frame& box_frame = box.BoxFrame(box_scratch);
  return Report(TestBoxSphereFrame(box_frame, box.GetHalfExtents(), geometry::Translation(own.rigid),
                                   GetRadius() * geometry::MaxScale(own), PointOf(hit)),
                other, hit);
}

bool CollisionShapeSphere::TestSphere(const CollisionShape& other, const CollisionQueryOption&,
                                      CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeSphere::kTypeTag)) return false;
  const auto& sphere = static_cast<const CollisionShapeSphere&>(other);
  return Report(
      TestSphereSphere(GetWorldMatrix(), GetRadius(), sphere.GetWorldMatrix(), sphere.GetRadius(), PointOf(hit)), other,
      hit);
}

}  // namespace zk
