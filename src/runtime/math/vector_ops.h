#pragma once
// Vector and plane helpers. Comparisons with zero are exact.
#include "runtime/math/math_types.h"

namespace qor::math {

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Normalises in place; a vector of squared length 0 is left unchanged and false returned.
bool NormalizeVector3(Vector3& v);

// Plane through a, b, c: n = (b - c) x (a - c), normalised unless its length is 0; d = -n . b.
// The frustum's corner orders rely on this order to point normals out; the reverse points in.
Plane MakePlaneFromPoints(Vector3 a, Vector3 b, Vector3 c);

}  // namespace qor::math

namespace qor::math {

// Ground probes report -1000 or less when they find no ground.
inline bool IsValidHeight(float h) { return h > -1000.0f; }

}  // namespace qor::math
