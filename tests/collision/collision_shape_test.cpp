#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "collision/collision_shape_3d.h"
#include "collision/collision_shape_box.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_line.h"
#include "collision/collision_shape_sphere.h"
#include "collision_fixtures.h"
#include "runtime/name_hash.h"
#include "scene/nodes/transform_node.h"

namespace zk {
namespace {

using collision_test::At;
using collision_test::AxisAngle;
using collision_test::MakeMatrix;
using qor::math::Matrix34;

constexpr uint8_t kMatrixBits = CollisionShape3D::kMatrixFlags;

TEST(CollisionShape, MatrixFlagsFollowTheOwnMatrixAndTheNode) {
  struct Case {
    const char* name;
    std::function<void(CollisionShapeSphere&, qor::node::TransformNode&)> set_up;
    uint8_t flags;
  };
  const float uniform[3] = {2, 2, 2};
  const float stretched[3] = {1, 2, 1};
  const float nearly[3] = {1, 1.000005f, 1};
  // A quarter turn about z with exact entries.
  const Matrix34 quarter{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
  const float origin[3] = {0, 0, 0};
  const std::vector<Case> cases = {
      {"new shape", [](auto&, auto&) {}, 0x0F},
      {"identity", [](auto& s, auto&) { s.SetWorldMatrix(qor::math::IdentityMatrix34(), false); }, 0x0F},
      {"translation", [](auto& s, auto&) { s.SetWorldMatrix(At(1, 2, 3), false); }, 0x0E},
      {"rotation", [&](auto& s, auto&) { s.SetWorldMatrix(quarter, false); }, 0x0C},
      {"uniform scale",
       [&](auto& s, auto&) {
         s.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, uniform), false);
       },
       0x08},
      {"scale within 1e-5",
       [&](auto& s, auto&) {
         s.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, nearly), false);
       },
       0x08},
      {"non-uniform scale",
       [&](auto& s, auto&) {
         s.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, stretched), false);
       },
       0x00},
      {"position back to the origin",
       [&](auto& s, auto&) {
         s.SetWorldMatrix(At(4, 0, 0), false);
         s.SetPosition(origin, false);
       },
       0x0F},
      {"node attached", [](auto& s, auto& n) { s.SetTransformNode(&n, false); }, 0x00},
      {"node detached, identity own matrix",
       [](auto& s, auto& n) {
         s.SetTransformNode(&n, false);
         s.SetTransformNode(nullptr, false);
       },
       0x0F},
      {"node detached, translated own matrix",
       [](auto& s, auto& n) {
         s.SetWorldMatrix(At(1, 0, 0), false);
         s.SetTransformNode(&n, false);
         s.SetTransformNode(nullptr, false);
       },
       0x00},
  };
  for (const Case& c : cases) {
    CollisionShapeSphere sphere(1);
    qor::node::TransformNode node;
    c.set_up(sphere, node);
    EXPECT_EQ(sphere.GetShapeFlags() & kMatrixBits, c.flags) << c.name;
  }
}

TEST(CollisionShape, RefreshCachesMatricesAndBounds) {
  CollisionShapeSphere sphere(1);
  sphere.SetRadius(1.0f);
  // Inverted until the first refresh.
  EXPECT_GT(sphere.GetBoundsMin()[0], sphere.GetBoundsMax()[0]);
  EXPECT_FALSE(sphere.IsTransformCached());

  sphere.SetWorldMatrix(At(5, 0, 0), true);
  EXPECT_TRUE(sphere.IsTransformCached());
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[0], 4.0f);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMax()[0], 6.0f);
  EXPECT_FLOAT_EQ(sphere.GetInverseWorldMatrix().m[0][3], -5.0f);
  EXPECT_FALSE(sphere.RefreshTransform()) << "nothing changed";

  // Back to the identity: the cache must follow even though the identity skips the check.
  sphere.SetWorldMatrix(qor::math::IdentityMatrix34(), true);
  EXPECT_FLOAT_EQ(sphere.GetInverseWorldMatrix().m[0][3], 0.0f);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[0], -1.0f);
  EXPECT_FALSE(sphere.RefreshTransform());

  // A radius change of a cached shape refreshes at once.
  sphere.SetRadius(2.0f);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMax()[1], 2.0f);
}

TEST(CollisionShape, FollowsAnAttachedNode) {
  CollisionShapeSphere sphere(1);
  sphere.SetRadius(0.5f);
  qor::node::TransformNode node;
  *node.world = At(0, 10, 0);
  sphere.SetTransformNode(&node, true);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[1], 9.5f);
  EXPECT_FALSE(sphere.IsAxisAligned());
  node.world->m[1][3] = 20.0f;
  EXPECT_TRUE(sphere.RefreshTransform());
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[1], 19.5f);
  // Detached with an identity own matrix: back at the origin.
  sphere.SetTransformNode(nullptr, true);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[1], -0.5f);
  EXPECT_FLOAT_EQ(sphere.GetInverseWorldMatrix().m[1][3], 0.0f);
}

// Four bytes written over the end of `bytes` so that its CRC-32 becomes `target`: the
// register is run backwards from the wanted final value.
void ForgeCrc(uint8_t* bytes, size_t size, uint32_t target) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[i] = c;
  }
  uint32_t state = 0xFFFFFFFFu;
  for (size_t i = 0; i < size - 4; ++i) state = (state >> 8) ^ table[(state ^ bytes[i]) & 0xFF];
  uint32_t r = ~target;
  for (int step = 0; step < 4; ++step) {
    uint32_t k = 0;
    while ((table[k] >> 24) != (r >> 24)) ++k;
    r = ((r ^ table[k]) << 8) | k;
  }
  const uint32_t patch = r ^ state;
  for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = static_cast<uint8_t>(patch >> (8 * i));
}

// A translated matrix whose CRC is `target`, its z translation forged (and finite).
Matrix34 MatrixWithHash(uint32_t target, float x) {
  for (int attempt = 0;; ++attempt) {
    Matrix34 m = At(x + 0.25f * static_cast<float>(attempt), 1, 0);
    ForgeCrc(reinterpret_cast<uint8_t*>(&m), sizeof(m), target);
    if (std::isfinite(m.m[2][3]) && std::fabs(m.m[2][3]) < 1e6f) return m;
  }
}

TEST(CollisionShape, CacheIsRebuiltForAHashOfZeroAndForHashCollisions) {
  const Matrix34 zero_hash = MatrixWithHash(0, 3.0f);
  ASSERT_EQ(qor::util::NameHashBytes(&zero_hash, sizeof(zero_hash)), 0u);
  CollisionShapeSphere sphere(1);
  sphere.SetRadius(1.0f);
  sphere.SetWorldMatrix(zero_hash, true);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[0], zero_hash.m[0][3] - 1.0f);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMax()[2], zero_hash.m[2][3] + 1.0f);

  const Matrix34 first = At(-7, 2, 0);
  const uint32_t hash = qor::util::NameHashBytes(&first, sizeof(first));
  const Matrix34 twin = MatrixWithHash(hash, 40.0f);
  ASSERT_EQ(qor::util::NameHashBytes(&twin, sizeof(twin)), hash);
  sphere.SetWorldMatrix(first, true);
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[0], -8.0f);
  sphere.SetWorldMatrix(twin, false);
  EXPECT_TRUE(sphere.RefreshTransform()) << "same hash, different matrix";
  EXPECT_FLOAT_EQ(sphere.GetBoundsMin()[0], twin.m[0][3] - 1.0f);
  EXPECT_FLOAT_EQ(sphere.GetInverseWorldMatrix().m[0][3], -twin.m[0][3]);
}

// The corners of the box the pair tests use: world matrix x quaternion x (+-h).
std::vector<qor::math::Vector3> BoxCorners(const CollisionShapeBox& box) {
  Matrix34 frame;
  box.GetBoxFrame(frame);
  const float* h = box.GetHalfExtents();
  std::vector<qor::math::Vector3> corners;
  for (int i = 0; i < 8; ++i) {
    qor::math::Vector3 p{(i & 1) ? h[0] : -h[0], (i & 2) ? h[1] : -h[1], (i & 4) ? h[2] : -h[2]};
    qor::math::TransformPoint34InPlace(p, frame);
    corners.push_back(p);
  }
  return corners;
}

TEST(CollisionShape, BoxWorldBoundsApplyTheScaleOnce) {
  std::mt19937 rng(23);
  const float scales[][3] = {{0.5f, 0.5f, 0.5f}, {2, 2, 2}, {0.5f, 2, 1}};
  for (const auto& s : scales) {
    for (int turned = 0; turned < 2; ++turned) {
      CollisionShapeBox box(1);
      const float h[3] = {1.0f, 2.0f, 0.5f};
      box.SetSizeVector(h);
      if (turned != 0) box.SetRotation(AxisAngle(1, 1, 0, 0.7f));
      const float t[3] = {3, -4, 5};
      box.SetWorldMatrix(MakeMatrix(t, AxisAngle(0, 0, 1, 0.4f), s), true);
      float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (const auto& c : BoxCorners(box)) {
        const float v[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; ++a) {
          EXPECT_LE(box.GetBoundsMin()[a], v[a] + 1e-4f) << "scale " << s[0] << "," << s[1];
          EXPECT_GE(box.GetBoundsMax()[a], v[a] - 1e-4f) << "scale " << s[0] << "," << s[1];
          lo[a] = std::min(lo[a], v[a]);
          hi[a] = std::max(hi[a], v[a]);
        }
      }
      if (turned == 0) {
        // Without a quaternion the bounds are exactly the corners' box: no second scale.
        for (int a = 0; a < 3; ++a) {
          EXPECT_NEAR(box.GetBoundsMin()[a], lo[a], 1e-4f);
          EXPECT_NEAR(box.GetBoundsMax()[a], hi[a], 1e-4f);
        }
      }
    }
  }
}

TEST(CollisionShape, NonUniformScaleKeepsTheTestedGeometryInsideTheBounds) {
  const float origin[3] = {0, 0, 0};
  const float s[3] = {1, 3, 2};
  CollisionShapeSphere sphere(1);
  sphere.SetRadius(1.0f);
  sphere.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, s), true);
  // The pair tests use 3 x the radius on every axis.
  for (int a = 0; a < 3; ++a) {
    EXPECT_LE(sphere.GetBoundsMin()[a], -3.0f + 1e-5f);
    EXPECT_GE(sphere.GetBoundsMax()[a], 3.0f - 1e-5f);
  }
  // A line scaled (1, 2, 1) is twice as long as its end vector, along x as well.
  const float stretched[3] = {1, 2, 1};
  CollisionShapeLine line(1);
  const float end[3] = {4, 0, 0};
  line.SetSizeVector(end);
  line.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, stretched), true);
  EXPECT_GE(line.GetBoundsMax()[0], 8.0f - 1e-5f);
  // Uniform scale: exactly the local bounds through the matrix.
  const float twice[3] = {2, 2, 2};
  CollisionShapeCapsule capsule(1);
  const float up[3] = {0, 1, 0};
  capsule.SetSizeVector(up);
  capsule.SetRadius(0.5f);
  capsule.SetWorldMatrix(MakeMatrix(origin, {0, 0, 0, 1}, twice), true);
  EXPECT_FLOAT_EQ(capsule.GetBoundsMin()[1], -1.0f);
  EXPECT_FLOAT_EQ(capsule.GetBoundsMax()[1], 3.0f);
}

TEST(CollisionShape, TypeTagsAnswerForTheClassAndItsBases) {
  CollisionShapeSphere sphere(1);
  CollisionShapeBox box(1);
  EXPECT_STREQ(sphere.name(), "CollisionShapeSphere");
  EXPECT_STREQ(box.name(), "CollisionShapeBox");
  for (const TypeTag* tag : {&CollisionShapeSphere::kTypeTag, &CollisionShape3D::kTypeTag, &CollisionShape::kTypeTag,
                             &EngineObject::kTypeTag}) {
    EXPECT_TRUE(sphere.IsA(tag)) << tag->name;
  }
  EXPECT_FALSE(sphere.IsA(&CollisionShapeBox::kTypeTag));
  EXPECT_TRUE(box.IsA(&CollisionShapeBox::kTypeTag));
  EXPECT_EQ(sphere.GetKind(), kShapeSphere);
  EXPECT_EQ(box.GetKind(), kShapeBox);
}

TEST(CollisionShape, ContactListsKeepOrderIgnoreDuplicatesAndGrow) {
  CollisionShapeSphere shape(1);
  shape.AddContact(5, 1, 50, 0x1, 0x2);
  shape.AddContact(1, 1, 10, 0x1, 0x2);
  shape.AddContact(3, 1, 30, 0x1, 0x2);
  shape.AddContact(3, 9, 99, 0x8, 0x8);  // present: nothing changes
  ASSERT_EQ(shape.GetCurrentContactCount(), 3u);
  EXPECT_EQ(shape.GetCurrentContact(0).key, 1u);
  EXPECT_EQ(shape.GetCurrentContact(1).key, 3u);
  EXPECT_EQ(shape.GetCurrentContact(1).partner_leaf_id, 30u);
  EXPECT_EQ(shape.GetCurrentContact(2).key, 5u);
  EXPECT_TRUE(shape.HasContact(3));
  EXPECT_FALSE(shape.HasContact(4));

  // Past the first 64 entries the list grows and keeps everything in order.
  for (uint32_t id = 200; id > 100; --id) shape.AddContact(id, 1, id, 0, 0);
  ASSERT_EQ(shape.GetCurrentContactCount(), 103u);
  for (uint64_t i = 1; i < shape.GetCurrentContactCount(); ++i) {
    EXPECT_LT(shape.GetCurrentContact(i - 1).key, shape.GetCurrentContact(i).key);
  }

  shape.SwapContactLists();
  EXPECT_EQ(shape.GetCurrentContactCount(), 0u);
  EXPECT_EQ(shape.GetPreviousContactCount(), 103u);
  EXPECT_TRUE(shape.HadContact(150));
  EXPECT_FALSE(shape.HasContact(150));
  EXPECT_EQ(shape.GetPreviousContactPartnerLeafId(1), 30u);
  EXPECT_EQ(shape.GetPreviousContactMask(1), 0x1u);
  EXPECT_EQ(shape.GetPreviousContactPartnerMask(1), 0x2u);
  shape.SwapContactLists();
  EXPECT_EQ(shape.GetCurrentContactCount(), 0u) << "the reused list starts empty";
}

TEST(CollisionShape, SetActiveQueuesWithTheRegisteredChecker) {
  struct Sink : CollisionCommandSink {
    std::vector<std::pair<CollisionShape*, bool>> calls;
    void QueueActivate(CollisionShape* shape, bool active) override { calls.emplace_back(shape, active); }
  } sink;
  CollisionShapeSphere shape(1);
  shape.SetActive(true);  // no checker yet: nothing to queue with
  SetCollisionCommandSink(&sink);
  shape.SetActive(true);
  shape.SetActive(false);
  SetCollisionCommandSink(nullptr);
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0], std::make_pair(static_cast<CollisionShape*>(&shape), true));
  EXPECT_EQ(sink.calls[1].second, false);
}

TEST(CollisionShape, ResizeArray24KeepsRecordsUpToTheNewCapacity) {
  Array24 array{qor::memory::GlobalAllocator()};
  ASSERT_TRUE(ResizeArray24(array, 4));
  auto* bytes = static_cast<uint8_t*>(array.data);
  for (int i = 0; i < 4 * 24; ++i) bytes[i] = static_cast<uint8_t>(i);
  array.count = 4;
  ASSERT_TRUE(ResizeArray24(array, 10));
  EXPECT_EQ(array.count, 4u);
  EXPECT_EQ(static_cast<uint8_t*>(array.data)[95], 95);
  ASSERT_TRUE(ResizeArray24(array, 2));
  EXPECT_EQ(array.count, 2u);
  EXPECT_EQ(static_cast<uint8_t*>(array.data)[47], 47);
  EXPECT_FALSE(ResizeArray24(array, UINT64_MAX / 8)) << "byte size overflows";
  EXPECT_EQ(array.capacity, 2u);
  ASSERT_TRUE(ResizeArray24(array, 0));
  EXPECT_EQ(array.data, nullptr);
}

}  // namespace
}  // namespace zk
