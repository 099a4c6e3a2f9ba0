#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_group.h"
#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "collision_fixtures.h"
#include "formats/collision_mesh_writer.h"

namespace zk {
namespace {

using collision_test::At;

std::vector<const CollisionShape3D*> Members(const CollisionShapeGroup& g) {
  std::vector<const CollisionShape3D*> out;
  for (const CollisionShape3D* m = g.FirstMember(); m != nullptr; m = CollisionShapeGroup::NextMember(m)) {
    out.push_back(m);
  }
  return out;
}

TEST(CollisionShapeGroup, MembersStayInPriorityOrderTiesInOrderOfAddition) {
  CollisionShapeGroup group(1);
  CollisionShapeSphere p2(1), p0(1), late0(1);
  p2.SetGroupPriority(2);
  p0.SetGroupPriority(0);
  late0.SetGroupPriority(0);
  EXPECT_FALSE(group.IsValid());
  group.AddMember(&p2);
  group.AddMember(&p0);
  group.AddMember(&late0);
  EXPECT_EQ(Members(group), (std::vector<const CollisionShape3D*>{&p0, &late0, &p2}));
  EXPECT_TRUE(group.IsValid());
  EXPECT_EQ(p0.GetParentGroup(), &group);
  EXPECT_NE(group.GetShapeFlags() & CollisionShape3D::kGroupHasMembers, 0);

  group.RemoveMember(&late0);
  EXPECT_FALSE(late0.HasParentGroup());
  group.RemoveMember(&p0);
  group.RemoveMember(&p2);
  EXPECT_FALSE(group.IsValid());
  EXPECT_EQ(group.GetShapeFlags() & CollisionShape3D::kGroupHasMembers, 0);
}

TEST(CollisionShapeGroup, BoundsEncloseTheMembersAndCentreTheGroup) {
  CollisionShapeGroup group(1);
  CollisionShapeSphere right(1), left(1);
  for (auto* s : {&right, &left}) s->SetRadius(1.0f);
  right.SetWorldMatrix(At(10, 0, 0), false);
  left.SetWorldMatrix(At(-10, 0, 0), false);
  group.AddMember(&right);
  group.AddMember(&left);
  group.RefreshTransform();
  const float* lmin = group.GetLocalBoundsMin();
  const float* lmax = group.GetLocalBoundsMax();
  EXPECT_FLOAT_EQ(lmin[0], -11.0f);
  EXPECT_FLOAT_EQ(lmin[1], -1.0f);
  EXPECT_FLOAT_EQ(lmax[0], 11.0f);
  EXPECT_FLOAT_EQ(lmax[2], 1.0f);
  float position[3];
  group.GetPosition(position);
  EXPECT_FLOAT_EQ(position[0], 0.0f);

  // Moving a member moves the group's box at its next refresh; a disabled member counts.
  right.SetWorldMatrix(At(20, 0, 0), false);
  right.SetEnabled(false);
  EXPECT_TRUE(group.RefreshTransform());
  EXPECT_FLOAT_EQ(group.GetBoundsMin()[0], -11.0f);
  EXPECT_FLOAT_EQ(group.GetBoundsMax()[0], 21.0f);
  group.GetPosition(position);
  EXPECT_FLOAT_EQ(position[0], 5.0f);

  // Without members the group keeps its last bounds until they are recomputed.
  group.RemoveMember(&right);
  group.RemoveMember(&left);
  EXPECT_FLOAT_EQ(group.GetBoundsMax()[0], 21.0f);
  group.UpdateLocalBounds();
  EXPECT_GT(group.GetLocalBoundsMin()[0], group.GetLocalBoundsMax()[0]);
}

TEST(CollisionShapeGroup, PartnerReportsTheFirstTouchingEnabledMember) {
  CollisionShapeGroup group(1);
  CollisionShapeSphere far(1), first(1), second(1);
  far.SetGroupPriority(0);
  first.SetGroupPriority(1);
  second.SetGroupPriority(2);
  far.SetWorldMatrix(At(100, 0, 0), false);
  for (auto* s : {&far, &first, &second}) {
    s->SetRadius(1.0f);
    s->SetEnabled(true);
    group.AddMember(s);
  }
  group.RefreshTransform();
  CollisionShapeBox box(1);
  const float h[3] = {1, 1, 1};
  box.SetSizeVector(h);
  box.SetWorldMatrix(At(1.5f, 0, 0), true);

  for (bool from_group : {true, false}) {
    CollisionHitRecord hit;
    hit.normal[0] = 7.0f;
    const bool touched = from_group ? group.Test(box, &hit) : box.Test(group, &hit);
    ASSERT_TRUE(touched);
    EXPECT_EQ(hit.shape_a, &group);
    EXPECT_EQ(hit.shape_b, &box);
    EXPECT_EQ(hit.leaf_a, &first);
    EXPECT_EQ(hit.leaf_b, &box);
    EXPECT_FLOAT_EQ(hit.point[0], 0.5f);
    EXPECT_EQ(hit.normal[0], 7.0f) << "only hit and point are copied";
  }
  first.SetEnabled(false);
  CollisionHitRecord hit;
  ASSERT_TRUE(group.Test(box, &hit));
  EXPECT_EQ(hit.leaf_a, &second);
  second.SetEnabled(false);
  CollisionHitRecord untouched;
  EXPECT_FALSE(group.Test(box, &untouched));
  EXPECT_EQ(untouched.shape_a, nullptr);
}

// A group meets a mesh and a height field from either side: the mesh's group slot hands
// the call to the group, which tests its members against the mesh.
TEST(CollisionShapeGroup, GroupAgainstMeshAndHeightFieldFromEitherSide) {
  const std::vector<uint8_t> bytes = formats::BuildHeightFieldImage(4, 4, std::vector<float>(16, 0.0f), 2.0f, 2);
  std::vector<uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  CollisionShapeHeightField field(1, image.data(), bytes.size());
  CollisionShapeMesh mesh(1, image.data(), bytes.size());
  for (CollisionShapeMesh* m : {static_cast<CollisionShapeMesh*>(&field), &mesh}) {
    m->SetEnabled(true);
    m->SetWorldMatrix(At(0, 0, 0), true);
  }
  CollisionShapeGroup group(1);
  CollisionShapeSphere far(1), near(1);
  far.SetWorldMatrix(At(3, 10, 3), false);
  near.SetWorldMatrix(At(3, 0.5f, 3), false);
  for (auto* s : {&far, &near}) {
    s->SetRadius(1.0f);
    s->SetEnabled(true);
    group.AddMember(s);
  }
  group.RefreshTransform();
  for (const CollisionShapeMesh* m : {static_cast<const CollisionShapeMesh*>(&field), static_cast<const CollisionShapeMesh*>(&mesh)}) {
    for (bool from_group : {true, false}) {
      SCOPED_TRACE(std::string(m == &field ? "height field" : "mesh") + (from_group ? ", group first" : ", mesh first"));
      CollisionHitRecord hit;
      ASSERT_TRUE(from_group ? group.Test(*m, &hit) : m->Test(group, &hit));
      EXPECT_EQ(hit.shape_a, &group);
      EXPECT_EQ(hit.leaf_a, &near);
      EXPECT_NEAR(hit.point[1], 0.0f, 1e-5f);
    }
  }
  near.SetWorldMatrix(At(3, 5, 3), false);
  group.RefreshTransform();
  EXPECT_FALSE(group.Test(field, nullptr));
  EXPECT_FALSE(mesh.Test(group, nullptr));
}

// Members of one group against those of another in the merge order of their priorities.
TEST(CollisionShapeGroup, GroupAgainstGroupFollowsThePriorityMerge) {
  struct Case {
    const char* name;
    std::vector<uint32_t> g, h;
    std::vector<bool> g_touch, h_touch;  // members placed to touch everything
    int leaf_a, leaf_b;                  // expected indices, -1 for a miss
  };
  const std::vector<Case> cases = {
      {"G1 then G3 against H2", {1, 3}, {2}, {true, true}, {true}, 0, 0},
      {"only G3 touches", {1, 3}, {2}, {false, true}, {true}, 1, 0},
      {"shared priority: first pair of the inner walk", {0, 0}, {0, 0}, {true, true}, {true, true}, 0, 0},
      {"shared priority, second G member", {0, 0}, {0, 0}, {false, true}, {true, true}, 1, 0},
      {"nothing touches", {0, 4}, {1}, {false, false}, {true}, -1, -1},
  };
  for (const Case& c : cases) {
    CollisionShapeGroup g(1), h(1);
    std::vector<std::unique_ptr<CollisionShapeSphere>> gm, hm;
    auto build = [](CollisionShapeGroup& group, auto& members, const std::vector<uint32_t>& prio,
                    const std::vector<bool>& touch) {
      for (size_t i = 0; i < prio.size(); ++i) {
        members.push_back(std::make_unique<CollisionShapeSphere>(1));
        auto& s = *members.back();
        s.SetRadius(1.0f);
        s.SetEnabled(true);
        s.SetGroupPriority(prio[i]);
        s.SetWorldMatrix(touch[i] ? At(0, 0, 0) : At(50.0f + 10.0f * static_cast<float>(i), 0, 0), false);
        group.AddMember(&s);
      }
    };
    build(g, gm, c.g, c.g_touch);
    build(h, hm, c.h, c.h_touch);
    CollisionHitRecord hit;
    const bool touched = g.Test(h, &hit);
    // g.Test(h) asks h's group test with g as the partner: h answers as shape A.
    ASSERT_EQ(touched, c.leaf_a >= 0) << c.name;
    if (!touched) continue;
    EXPECT_EQ(hit.shape_a, &h) << c.name;
    CollisionHitRecord direct;
    ASSERT_TRUE(g.TestGroup(h, CollisionQueryOption{}, &direct));
    EXPECT_EQ(direct.shape_a, &g) << c.name;
    EXPECT_EQ(direct.leaf_a, gm[c.leaf_a].get()) << c.name;
    EXPECT_EQ(direct.leaf_b, hm[c.leaf_b].get()) << c.name;
  }
}

}  // namespace
}  // namespace zk
