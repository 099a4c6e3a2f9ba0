#include "collision/collision_shape_box.h"

#include <cmath>

#include "collision/collision_shape_line.h"
#include "collision/pairs/primitive_frames.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"

namespace zk {

const TypeTag CollisionShapeBox::kTypeTag{"CollisionShapeBox"};

CollisionShapeBox::CollisionShapeBox(uint64_t category_bits, const char* name)
    : CollisionShape3D(kShapeBox, category_bits, name) {
  kind_flags_ = kIdentityRotation;
}

bool CollisionShapeBox::IsAxisAligned() const {
  return CollisionShape3D::IsAxisAligned() && (kind_flags_ & kIdentityRotation) != 0;
}

// The local box encloses the half extents turned by the quaternion. The extents are not
// scaled here: the world matrix applies its scale once when the world bounds are made.
void CollisionShapeBox::UpdateLocalBounds() {
  float r[9];
  qor::math::QuaternionToMatrix3x3(r, rotation_);
  float min[3], max[3];
  for (int i = 0; i < 3; ++i) {
    float reach = 0.0f;
    for (int j = 0; j < 3; ++j) reach += std::fabs(r[i * 3 + j] * params_[j]);
    min[i] = -reach;
    max[i] = reach;
  }
  StoreLocalBounds(min, max);
  const auto& q = rotation_;
  const bool identity = q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
  kind_flags_ = identity ? (kind_flags_ | kIdentityRotation) : (kind_flags_ & ~kIdentityRotation);
}

void CollisionShapeBox::SetRotation(const qor::math::Quaternion& rotation) {
  rotation_ = rotation;
  ParametersChanged();
}

void CollisionShapeBox::GetBoxFrame(qor::math::Matrix34& out) const {
  if ((kind_flags_ & kIdentityRotation) != 0) {
    out = GetWorldMatrix();
    return;
  }
  qor::math::Matrix34 r;
  qor::math::QuaternionToMatrix34(r, rotation_);
  qor::math::MultiplyAffine34(out, GetWorldMatrix(), r);
}

const geometry::Frame& CollisionShapeBox::RotatedBoxFrame(geometry::Frame& scratch) const {
  qor::math::Matrix34 frame;
  GetBoxFrame(frame);
  geometry::MakeFrame(frame, scratch);
  return scratch;
}

bool CollisionShapeBox::Test(const CollisionShape& other, const CollisionQueryOption& option,
                             CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                  CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                                        CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                                 CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestCylinder(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return other.TestBox(*this, option, hit);
}

bool CollisionShapeBox::TestLine(const CollisionShape& other, const CollisionQueryOption&,
                                 CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeLine::kTypeTag)) return false;
  const auto& line = static_cast<const CollisionShapeLine&>(other);
  geometry::Frame box_scratch, line_scratch;
  geometry::Vector3 start, direction;
  SegmentOfFrame(line.CurrentFrame(line_scratch), line.GetEndVector(), start, direction);
  return Report(TestBoxSegmentFrame(BoxFrame(box_scratch), GetHalfExtents(), start, direction, PointOf(hit)), other,
                hit);
}

bool CollisionShapeBox::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                CollisionHitRecord* hit) const {
  BeginTest(hit);
  if (!other.IsA(&CollisionShapeBox::kTypeTag)) return false;
  if ((option.flags & CollisionQueryOption::kSkipBoundsTest) == 0 && !TestBoundsPair(other)) return false;
  const auto& box = static_cast<const CollisionShapeBox&>(other);
  geometry::Frame a, b;
  return Report(TestBoxBoxFrames(BoxFrame(a), GetHalfExtents(), box.BoxFrame(b), box.GetHalfExtents(), PointOf(hit)),
                other, hit);
}

}  // namespace zk
