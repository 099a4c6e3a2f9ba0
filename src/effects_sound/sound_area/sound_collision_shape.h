#pragma once
// The shapes placed sounds are heard through: a sphere around a point, a capsule around a
// segment and an oriented box with a fade margin. A test against the listening point
// answers whether it is within reach and, on a hit, keeps the closest point, the squared
// distance, a level falling from 1 to 0 between the inner and outer distance, and a
// directional level.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/math/math_types.h"

namespace core {

// Parameter blocks as stored in placement files (little-endian f32; positions and
// bounds relative to the placement, angles in radians).
struct SoundCollisionShapeHeader {
  float position[3];
  float bounds_min[3];
  float bounds_max[3];
};
static_assert(sizeof(SoundCollisionShapeHeader) == 36);

struct SoundCollisionPointParams {
  SoundCollisionShapeHeader header;
  float inner_radius;
  float outer_radius;
};
static_assert(sizeof(SoundCollisionPointParams) == 44);

struct SoundCollisionLineParams {
  SoundCollisionShapeHeader header;
  float rotation[3];
  float length;
  float inner_radius;
  float outer_radius;
};
static_assert(sizeof(SoundCollisionLineParams) == 60);

struct SoundCollisionBoxParams {
  SoundCollisionShapeHeader header;
  float half_extents[3];
  float rotation[3];
  float margin;
};
static_assert(sizeof(SoundCollisionBoxParams) == 64);

enum SoundCollisionKind : uint16_t {
  kSoundCollisionPoint = 1,
  kSoundCollisionLine = 2,
  kSoundCollisionBox = 3,
};

class SoundCollisionFoundation {
 public:
  static constexpr uint16_t kFlagHit = 1u << 0;
  static constexpr uint16_t kFlagDirectional = 1u << 1;

  SoundCollisionFoundation() = default;
  SoundCollisionFoundation(const SoundCollisionFoundation&) = delete;
  SoundCollisionFoundation& operator=(const SoundCollisionFoundation&) = delete;
  virtual ~SoundCollisionFoundation() = default;

  // True when `point` is within reach; the base answers whether it lies strictly inside
  // the world bounds and records no hit.
  virtual bool TestSoundCollision(const float point[3]);
  // Reads the parameter block of this kind (at least its size in bytes) placed at
  // `offset`; the base copies the header and sets the world bounds.
  virtual void SetupSoundCollision(const void* parameters, const float offset[3]);

  bool hit() const { return (flags & kFlagHit) != 0; }
  // Forgets the last hit's flag and distance before a new test.
  // Writes only what changes, so shapes far from the listener stay clean in the cache.
  void ResetHit() {
    if ((flags & kFlagHit) != 0) flags = static_cast<uint16_t>(flags & ~kFlagHit);
    if (distance_sq != kNoDistance) distance_sq = kNoDistance;
  }
  // True while the shape holds a hit flag or distance that ResetHit would clear.
  bool holds_hit() const { return (flags & kFlagHit) != 0 || distance_sq != kNoDistance; }
  void set_directional(bool on) {
    flags = static_cast<uint16_t>(on ? flags | kFlagDirectional : flags & ~kFlagDirectional);
  }

  static constexpr float kNoDistance = 3.402823466e+38f;

  // Strictly inside the world bounds on all three axes; every test requires it first.
  bool InsideWorldBounds(const float p[3]) const {
    return p[0] > world_min[0] && p[0] < world_max[0] && p[1] > world_min[1] && p[1] < world_max[1] &&
           p[2] > world_min[2] && p[2] < world_max[2];
  }

  SoundCollisionShapeHeader header{};
  float world_min[3] = {};
  float world_max[3] = {};
  // Closest point and squared distance of the last hit; the level, directional level
  // and closest point keep their values over misses.
  float closest[3] = {};
  float distance_sq = kNoDistance;
  float outer_radius = 0;
  float outer_radius_sq = 0;
  float inner_radius = 0;
  float inner_radius_sq = 0;
  float level = 0;
  float directional_level = 0;
  uint16_t kind = 0;
  uint16_t flags = 0;

 protected:
  // Records a hit at `nearest` with squared distance `d2`; answers true.
  bool SetSoundCollisionHit(const float point[3], const float nearest[3], float d2);
};

class SoundCollisionPoint final : public SoundCollisionFoundation {
 public:
  bool TestSoundCollision(const float point[3]) override;
  void SetupSoundCollision(const void* parameters, const float offset[3]) override;

  float centre[3] = {};
};

class SoundCollisionLine final : public SoundCollisionFoundation {
 public:
  bool TestSoundCollision(const float point[3]) override;
  void SetupSoundCollision(const void* parameters, const float offset[3]) override;

  qor::math::Matrix34 world{};
  qor::math::Matrix34 inverse{};
  float half_length = 0;
};

class SoundCollisionBox final : public SoundCollisionFoundation {
 public:
  bool TestSoundCollision(const float point[3]) override;
  void SetupSoundCollision(const void* parameters, const float offset[3]) override;

  qor::math::Matrix34 world{};
  qor::math::Matrix34 inverse{};
  float half_extents[3] = {};
  float outer_half_extents[3] = {};
};

// The shape of `kind` (1 point, 2 line, 3 box) set up from `parameters` at `offset`, made
// with new; null for any other kind or null parameters.
SoundCollisionFoundation* CreateCollisionShape(uint32_t kind, const void* parameters, const float offset[3]);

// Room for any built-in shape, for owners that keep the shape beside its other data.
inline constexpr size_t kSoundCollisionShapeStorage =
    std::max({sizeof(SoundCollisionPoint), sizeof(SoundCollisionLine), sizeof(SoundCollisionBox)});
inline constexpr size_t kSoundCollisionShapeAlignment =
    std::max({alignof(SoundCollisionPoint), alignof(SoundCollisionLine), alignof(SoundCollisionBox)});
// As CreateCollisionShape, built in `storage` (kSoundCollisionShapeStorage bytes); end it
// with its destructor, not delete.
SoundCollisionFoundation* ConstructCollisionShape(void* storage, uint32_t kind, const void* parameters,
                                                  const float offset[3]);

}  // namespace core
