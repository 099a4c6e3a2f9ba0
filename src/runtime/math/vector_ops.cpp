#include "runtime/math/vector_ops.h"

#include <cmath>

namespace qor::math {

bool NormalizeVector3(Vector3& v) {
  const float sq = Dot(v, v);
  if (sq == 0.0f) return false;
  v = v * (1.0f / std::sqrt(sq));
  return true;
}

Plane MakePlaneFromPoints(Vector3 a, Vector3 b, Vector3 c) {
  Vector3 n = Cross(b - c, a - c);
  NormalizeVector3(n);
  return {n.x, n.y, n.z, -Dot(n, b)};
}

}  // namespace qor::math
