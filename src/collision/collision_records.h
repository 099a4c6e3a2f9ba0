#pragma once
// Shape kinds and the option and result records shared by every pair test and mesh query.
#include <cfloat>
#include <cstdint>

namespace zk {

class CollisionShape;
struct CollisionTriangleHit;

enum ShapeKind : uint32_t {
  kShapeSphere = 2,
  kShapeBox = 3,
  kShapeLine = 4,
  kShapeCapsule = 5,
  kShapeSweptSphere = 6,  // dispatch slot only, no class
  kShapeCylinder = 7,     // dispatch slot only, no class
  kShapeMesh = 8,
  kShapeHeightField = 9,
  kShapeGroup = 10,
};

// A vector is near zero when every component lies within this of 0.
inline constexpr float kCollisionZero = 0.000345267f;
inline constexpr float kCollisionEpsilon = FLT_EPSILON;

// What a mesh query hands its triangle callback for each accepted triangle (world space).
struct CollisionTriangleHit {
  float surface_point[3];
  float query_point[3];
  float normal[3];
  float corners[3][3];
  float extra[2][3];
  float distance2;
  float time;
  uint64_t category_bits;
};

struct CollisionQueryOption {
  static constexpr uint8_t kBothFaces = 0x01;
  static constexpr uint8_t kBackFaces = 0x02;  // only when kBothFaces is clear
  static constexpr uint8_t kNormals = 0x04;
  static constexpr uint8_t kCorrection = 0x08;
  static constexpr uint8_t kSkipBoundsTest = 0x10;

  // Called for every triangle a mesh query accepts.
  void (*triangle_callback)(const CollisionShape* mesh, const CollisionTriangleHit* hit, void* context) = nullptr;
  void* callback_context = nullptr;
  uint8_t flags = 0;
};

struct CollisionHitRecord {
  static constexpr uint8_t kFilledNormal = 0x01;
  static constexpr uint8_t kFilledClosest = 0x02;
  static constexpr uint8_t kFilledContact = 0x04;
  static constexpr uint8_t kFilledCorrection = 0x08;
  static constexpr uint8_t kFilledTime = 0x10;

  // Every field starts at its initializer below. The constructor is written out because
  // without one GCC clears the whole record with a string store, whose start-up costs
  // more than the pair test that fills the record; with it the fields take a few plain
  // stores (padding is left as it is).
  CollisionHitRecord() {}

  uint8_t hit = 0;
  float point[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  uint16_t triangle_attribute = 0;
  const CollisionShape* mesh = nullptr;
  uint16_t cell_index = 0;
  uint16_t cell[3] = {0, 0, 0};
  uint16_t cell_entry = 0;
  float time = 0.0f;  // time of a sweep or squared distance
  uint64_t mesh_category = 0;
  const CollisionShape* shape_a = nullptr;
  const CollisionShape* shape_b = nullptr;
  const CollisionShape* leaf_a = nullptr;
  const CollisionShape* leaf_b = nullptr;
  float correction[3] = {0, 0, 0};
  uint8_t filled = 0;

  // What callers do before a test: hit 0, no shapes, filled bits 0-3 clear.
  void ClearForTest() {
    hit = 0;
    shape_a = shape_b = nullptr;
    filled &= static_cast<uint8_t>(~0x0F);
  }
};

}  // namespace zk
