#pragma once
// Axis lengths of affine matrices and boxes carried through them.
#include "runtime/math/math_types.h"

namespace qor::math {

// The lengths of the three axis columns of m.
void GetMatrixScale(const Matrix34& m, float out[3]);

// The axis-aligned box around `in_min`/`in_max` carried through m: each output axis starts
// at m's translation and takes, per input axis, the smaller of m_ij min_j and m_ij max_j
// into the minimum and the larger into the maximum. Outputs may alias inputs.
void TransformAABB(const Matrix34& m, const float in_min[3], const float in_max[3], float out_min[3], float out_max[3]);

}  // namespace qor::math
