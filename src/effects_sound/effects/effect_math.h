#pragma once
// Vector operations the particle simulation and the quad and model builds share, and
// the writers that put quads and triangles into a dynamic geometry buffer. Angles are
// radians; every near-one or near-zero test uses the tolerance given with it.
#include <cstdint>

#include "runtime/math/math_types.h"

class DynamicGeometryBuffer;

namespace qor::gfxt {
class CameraView;
}

namespace app::system::effect_math {

inline constexpr float kEpsilon = 1.1920929e-7f;

// Whether (s, c) is nearly the identity rotation: c within 1e-7 of 1 and |s| <= epsilon.
bool IsIdentityRotation(float s, float c);

void DirectionToYawPitch(const float d[3], float* pitch, float* yaw);
void MotionAngles(const float d[3], float* a1, float* a2);
// The screen position of p under the view's view-projection (16:9 horizontal scale);
// (0, 0) for a point on the camera plane.
void ScreenPoint(const qor::math::Matrix44& view_projection, const float p[3], float out[2]);
void ScreenPoint(const qor::gfxt::CameraView& view, const float p[3], float out[2]);
// Euler angles (x, y, z) of a rotation in the 3x3 part of m.
void MatrixToEuler(const qor::math::Matrix34& m, float e[3]);
bool IsNearlyOne(const float v[3], float t);
void Lerp4(float out[4], const float a[4], const float b[4], float t);
void RotateXThenY(float v[3], float s1, float c1, float s2, float c2);
void RotateZThenY(float v[3], float s1, float c1, float s2, float c2);
// v scaled (or divided) by s, whose components keep at least epsilon of magnitude;
// nothing when s is within 1e-7 of (1, 1, 1).
void ScaleSafe(float v[3], const float s[3]);
void UnscaleSafe(float v[3], const float s[3]);
void AxisAngleToMatrix(qor::math::Matrix34& out, const float axis[3], float angle);
// v = M v for a row-major 3x3 matrix of nine floats.
void RotateBy33(float v[3], const float m[9]);

}  // namespace app::system::effect_math
