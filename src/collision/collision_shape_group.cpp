#include "collision/collision_shape_group.h"

#include <algorithm>
#include <cfloat>

namespace zk {

const TypeTag CollisionShapeGroup::kTypeTag{"CollisionShapeGroup"};

CollisionShapeGroup::CollisionShapeGroup(uint64_t category_bits, const char* name)
    : CollisionShape3D(kShapeGroup, category_bits, name) {}

void CollisionShapeGroup::AddMember(CollisionShape3D* shape) {
  if (shape == nullptr || shape == this || shape->parent_group_ != nullptr) return;
  members_.Insert(&shape->member_node_);
  shape->parent_group_ = this;
  SetFlag(kGroupHasMembers, true);
}

void CollisionShapeGroup::RemoveMember(CollisionShape3D* shape) {
  if (shape == nullptr || shape->parent_group_ != this) return;
  members_.Remove(&shape->member_node_);
  shape->parent_group_ = nullptr;
  if (!IsValid()) SetFlag(kGroupHasMembers, false);
}

void CollisionShapeGroup::UpdateLocalBounds() {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (members_.empty()) {
    const float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    const float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    StoreLocalBounds(min, max);
    SetPosition(origin, false);
    return;
  }
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (CollisionShape3D* m = FirstMember(); m != nullptr; m = NextMember(m)) {
    m->RefreshTransform();
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], m->GetBoundsMin()[a]);
      hi[a] = std::max(hi[a], m->GetBoundsMax()[a]);
    }
  }
  float centre[3], min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    centre[a] = (hi[a] + lo[a]) * 0.5f;
    max[a] = hi[a] - centre[a];
    min[a] = -max[a];
  }
  StoreLocalBounds(min, max);
  SetPosition(centre, false);
}

namespace {

// A member test's hit reported for the group: only hit and point are copied.
void ReportMemberHit(const CollisionHitRecord& local, const CollisionShape* group, const CollisionShape* partner,
                     const CollisionShape* leaf_a, const CollisionShape* leaf_b, CollisionHitRecord* hit) {
  if (hit == nullptr) return;
  hit->hit = local.hit;
  for (int a = 0; a < 3; ++a) hit->point[a] = local.point[a];
  hit->shape_a = group;
  hit->shape_b = partner;
  hit->leaf_a = leaf_a;
  hit->leaf_b = leaf_b;
}

}  // namespace

bool CollisionShapeGroup::TestMembers(const CollisionShape& partner, const CollisionQueryOption& option,
                                      CollisionHitRecord* hit) const {
  for (CollisionShape3D* m = FirstMember(); m != nullptr; m = NextMember(m)) {
    if (!m->IsEnabled()) continue;
    CollisionHitRecord local;
    if (!partner.Test(*m, option, &local)) continue;
    ReportMemberHit(local, this, &partner, m, &partner, hit);
    return true;
  }
  return false;
}

bool CollisionShapeGroup::Test(const CollisionShape& other, const CollisionQueryOption& option,
                               CollisionHitRecord* hit) const {
  return other.TestGroup(*this, option, hit);
}

bool CollisionShapeGroup::TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                                          CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestMesh(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestCylinder(const CollisionShape& other, const CollisionQueryOption& option,
                                       CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestCapsule(const CollisionShape& other, const CollisionQueryOption& option,
                                      CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestLine(const CollisionShape& other, const CollisionQueryOption& option,
                                   CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestBox(const CollisionShape& other, const CollisionQueryOption& option,
                                  CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}
bool CollisionShapeGroup::TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                                     CollisionHitRecord* hit) const {
  return TestMembers(other, option, hit);
}

// Group against group: both member lists walked in a priority merge order, so that lower
// priorities meet first; the first touching pair is reported.
bool CollisionShapeGroup::TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                                    CollisionHitRecord* hit) const {
  if (!other.IsA(&CollisionShapeGroup::kTypeTag)) return false;
  const auto& h = static_cast<const CollisionShapeGroup&>(other);
  if (!IsValid() || !h.IsValid()) return false;
  auto test = [&](const CollisionShape3D* x, const CollisionShape3D* y) {
    if (!x->IsEnabled() || !y->IsEnabled()) return false;
    CollisionHitRecord local;
    if (!x->Test(*y, option, &local)) return false;
    ReportMemberHit(local, this, &h, x, y, hit);
    return true;
  };
  CollisionShape3D* a = FirstMember();
  CollisionShape3D* b = h.FirstMember();
  while (a != nullptr && b != nullptr) {
    const uint32_t pa = a->GetGroupPriority();
    const uint32_t pb = b->GetGroupPriority();
    if (pa < pb) {
      for (CollisionShape3D* y = b; y != nullptr; y = NextMember(y)) {
        if (test(a, y)) return true;
      }
      a = NextMember(a);
    } else if (pa > pb) {
      for (CollisionShape3D* x = a; x != nullptr; x = NextMember(x)) {
        if (test(x, b)) return true;
      }
      b = NextMember(b);
    } else {
      CollisionShape3D* x = a;
      CollisionShape3D* y = b;
      while (x != nullptr || y != nullptr) {
        if (x != nullptr && (y == nullptr || x->GetGroupPriority() <= y->GetGroupPriority())) {
          if (test(x, b)) return true;
          x = NextMember(x);
        } else {
          if (test(a, y)) return true;
          y = NextMember(y);
        }
      }
      a = NextMember(a);
      b = NextMember(b);
    }
  }
  return false;
}

}  // namespace zk
