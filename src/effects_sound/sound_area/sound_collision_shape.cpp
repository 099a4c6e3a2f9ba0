#include "effects_sound/sound_area/sound_collision_shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "runtime/math/matrix_ops.h"

namespace core {
namespace {

using qor::math::Matrix34;
using qor::math::Vector3;

template <typename Params>
Params ReadParams(const void* parameters) {
  Params p;
  std::memcpy(&p, parameters, sizeof(p));
  return p;
}

// M = T x Rz x Ry x Rx with T the placed position, and its inverse.
void BuildWorldMatrix(Matrix34& world, Matrix34& inverse, const float position[3], const float offset[3],
                      const float rotation[3]) {
  world = qor::math::IdentityMatrix34();
  for (int i = 0; i < 3; ++i) world.m[i][3] = position[i] + offset[i];
  qor::math::RotateBasisAboutLocalZ(world, rotation[2]);
  qor::math::RotateBasisAboutLocalY(world, rotation[1]);
  qor::math::RotateBasisAboutLocalX(world, rotation[0]);
  // A rotation always inverts; the identity stands in should rounding ever say otherwise.
  if (!qor::math::InvertAffineMatrix34(inverse, world)) inverse = qor::math::IdentityMatrix34();
}

Vector3 Transform(const Matrix34& m, float x, float y, float z) {
  Vector3 p{x, y, z};
  qor::math::TransformPoint34InPlace(p, m);
  return p;
}

void SetRadii(SoundCollisionFoundation& s, float inner, float outer) {
  s.outer_radius = std::max(0.0f, outer);
  s.inner_radius = std::max(0.0f, inner);
  s.outer_radius_sq = s.outer_radius * s.outer_radius;
  s.inner_radius_sq = s.inner_radius * s.inner_radius;
}

}  // namespace

bool SoundCollisionFoundation::TestSoundCollision(const float point[3]) { return InsideWorldBounds(point); }

void SoundCollisionFoundation::SetupSoundCollision(const void* parameters, const float offset[3]) {
  std::memcpy(&header, parameters, sizeof(header));
  for (int i = 0; i < 3; ++i) {
    world_min[i] = offset[i] + header.bounds_min[i];
    world_max[i] = offset[i] + header.bounds_max[i];
  }
}

bool SoundCollisionFoundation::SetSoundCollisionHit(const float point[3], const float nearest[3], float d2) {
  for (int i = 0; i < 3; ++i) closest[i] = nearest[i];
  distance_sq = d2;
  if (d2 <= inner_radius_sq) {
    level = 1.0f;
  } else if (d2 > outer_radius_sq) {
    level = 0.0f;
  } else {
    level = 1.0f - (d2 - inner_radius_sq) / (outer_radius_sq - inner_radius_sq);
  }
  if ((flags & kFlagDirectional) != 0) {
    float u[3] = {point[0] - closest[0], point[1] - closest[1], point[2] - closest[2]};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length > 0.0f) {
      for (float& v : u) v /= length;
    }
    directional_level = 1.0f - std::sqrt(u[0] * u[0] + u[2] * u[2]) * (1.0f - level);
  }
  flags |= kFlagHit;
  return true;
}

void SoundCollisionPoint::SetupSoundCollision(const void* parameters, const float offset[3]) {
  SoundCollisionFoundation::SetupSoundCollision(parameters, offset);
  const auto p = ReadParams<SoundCollisionPointParams>(parameters);
  for (int i = 0; i < 3; ++i) centre[i] = closest[i] = p.header.position[i] + offset[i];
  SetRadii(*this, p.inner_radius, p.outer_radius);
}

bool SoundCollisionPoint::TestSoundCollision(const float point[3]) {
  if (!InsideWorldBounds(point)) return false;
  const float d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
  const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(outer_radius_sq > d2)) return false;
  return SetSoundCollisionHit(point, centre, d2);
}

void SoundCollisionLine::SetupSoundCollision(const void* parameters, const float offset[3]) {
  SoundCollisionFoundation::SetupSoundCollision(parameters, offset);
  const auto p = ReadParams<SoundCollisionLineParams>(parameters);
  BuildWorldMatrix(world, inverse, p.header.position, offset, p.rotation);
  half_length = std::max(0.0f, p.length * 0.5f);
  SetRadii(*this, p.inner_radius, p.outer_radius);
}

bool SoundCollisionLine::TestSoundCollision(const float point[3]) {
  if (!InsideWorldBounds(point)) return false;
  const Vector3 q = Transform(inverse, point[0], point[1], point[2]);
  if (std::fabs(q.y) > outer_radius + half_length || std::fabs(q.x) > outer_radius ||
      std::fabs(q.z) > outer_radius) {
    return false;
  }
  const float cy = std::clamp(q.y, -half_length, half_length);
  const float d2 = (q.y - cy) * (q.y - cy) + q.x * q.x + q.z * q.z;
  if (!(outer_radius_sq >= d2)) return false;
  const Vector3 c = Transform(world, 0.0f, cy, 0.0f);
  const float nearest[3] = {c.x, c.y, c.z};
  return SetSoundCollisionHit(point, nearest, d2);
}

void SoundCollisionBox::SetupSoundCollision(const void* parameters, const float offset[3]) {
  SoundCollisionFoundation::SetupSoundCollision(parameters, offset);
  const auto p = ReadParams<SoundCollisionBoxParams>(parameters);
  BuildWorldMatrix(world, inverse, p.header.position, offset, p.rotation);
  SetRadii(*this, 0.0f, p.margin);
  for (int i = 0; i < 3; ++i) {
    half_extents[i] = std::max(0.0f, p.half_extents[i]);
    outer_half_extents[i] = half_extents[i] + outer_radius;
  }
}

bool SoundCollisionBox::TestSoundCollision(const float point[3]) {
  if (!InsideWorldBounds(point)) return false;
  const Vector3 v = Transform(inverse, point[0], point[1], point[2]);
  const float q[3] = {v.x, v.y, v.z};
  float c[3];
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(q[i]) > outer_half_extents[i]) return false;
    c[i] = std::clamp(q[i], -half_extents[i], half_extents[i]);
    d2 += (q[i] - c[i]) * (q[i] - c[i]);
  }
  if (!(outer_radius_sq >= d2)) return false;
  if (d2 <= FLT_EPSILON) return SetSoundCollisionHit(point, point, d2);
  const Vector3 w = Transform(world, c[0], c[1], c[2]);
  const float nearest[3] = {w.x, w.y, w.z};
  return SetSoundCollisionHit(point, nearest, d2);
}

namespace {

// Makes the shape of `kind` through `make(tag)`, tag a null pointer of the shape's type.
template <typename Make>
SoundCollisionFoundation* MakeShape(uint32_t kind, const void* parameters, const float offset[3], Make make) {
  if (parameters == nullptr) return nullptr;
  SoundCollisionFoundation* shape = nullptr;
  switch (kind) {
    case kSoundCollisionPoint:
      shape = make(static_cast<SoundCollisionPoint*>(nullptr));
      break;
    case kSoundCollisionLine:
      shape = make(static_cast<SoundCollisionLine*>(nullptr));
      break;
    case kSoundCollisionBox:
      shape = make(static_cast<SoundCollisionBox*>(nullptr));
      break;
    default:
      return nullptr;
  }
  shape->kind = static_cast<uint16_t>(kind);
  shape->SetupSoundCollision(parameters, offset);
  return shape;
}

}  // namespace

SoundCollisionFoundation* CreateCollisionShape(uint32_t kind, const void* parameters, const float offset[3]) {
  return MakeShape(kind, parameters, offset, [](auto* tag) -> SoundCollisionFoundation* {
    return new std::remove_pointer_t<decltype(tag)>();
  });
}

SoundCollisionFoundation* ConstructCollisionShape(void* storage, uint32_t kind, const void* parameters,
                                                  const float offset[3]) {
  return MakeShape(kind, parameters, offset, [storage](auto* tag) -> SoundCollisionFoundation* {
    return new (storage) std::remove_pointer_t<decltype(tag)>();
  });
}

}  // namespace core
