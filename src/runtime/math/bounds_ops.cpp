#include "runtime/math/bounds_ops.h"

#include <algorithm>
#include <cmath>

namespace qor::math {

void GetMatrixScale(const Matrix34& m, float out[3]) {
  for (int c = 0; c < 3; ++c) {
    out[c] = std::sqrt(m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c]);
  }
}

void TransformAABB(const Matrix34& m, const float in_min[3], const float in_max[3], float out_min[3],
                   float out_max[3]) {
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = hi[i] = m.m[i][3];
    for (int j = 0; j < 3; ++j) {
      const float a = m.m[i][j] * in_min[j];
      const float b = m.m[i][j] * in_max[j];
      lo[i] += std::min(a, b);
      hi[i] += std::max(a, b);
    }
  }
  for (int i = 0; i < 3; ++i) {
    out_min[i] = lo[i];
    out_max[i] = hi[i];
  }
}

}  // namespace qor::math
