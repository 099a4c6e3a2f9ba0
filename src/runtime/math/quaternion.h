#pragma once
// Quaternion helpers. Rotation is v' = q v q*; Euler triples (pitch about X, yaw about Y,
// roll about Z) compose as q = qZ qY qX. Outputs may alias inputs.
#include "runtime/math/math_types.h"

namespace qor::math {

// Hamilton product a b (b applied first).
Quaternion Multiply(const Quaternion& a, const Quaternion& b);
float Dot(const Quaternion& a, const Quaternion& b);

// An angle wrapped into [0, 2 pi).
float WrapAngle(float angle);

// Rotation matrix of a unit quaternion (not normalised first), translation 0.
void QuaternionToMatrix34(Matrix34& out, const Quaternion& q);
// The same rotation as a row-major 3 x 3 matrix.
void QuaternionToMatrix3x3(float out[9], const Quaternion& q);
// Quaternion of the rotation part of m (w >= 0 for rotations under 180 degrees).
void MatrixToQuaternion(Quaternion& out, const Matrix34& m);

// Half angles wrapped into [0, 2 pi), then q = qZ qY qX.
void EulerToQuaternion(Quaternion& out, float pitch, float yaw, float roll);
// Euler angles (x, y, z) of a unit quaternion through its rotation matrix.
void QuaternionToEuler(const Quaternion& q, Vector3& angles);

// Shortest-arc rotation turning direction b onto direction a. Opposite directions, and a
// zero-length direction, give the identity.
void QuaternionFromTo(Quaternion& out, Vector3 a, Vector3 b);

// v' = q v q*.
void RotateByQuaternion(Vector3& v, const Quaternion& q);
void RotateByQuaternionTo(Vector3& out, const Quaternion& q, Vector3 v);

// Spherical interpolation from a to b along the shortest arc; a linear blend when the
// cosine is 0.95 or more. Not normalised.
void QuaternionSlerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t);

// q^-1 = q* / |q|^2; the zero quaternion gives itself.
void QuaternionInverse(Quaternion& out, const Quaternion& in);

}  // namespace qor::math
