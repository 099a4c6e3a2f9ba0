#pragma once
// Free functions on 3-vectors, quaternions, 3x3, 3x4 and 4x4 matrices, half floats
// and time stamps. Matrices are row-major float arrays; a 3x4 matrix is an affine
// transform whose implied fourth row is (0, 0, 0, 1). Quaternions are (x, y, z, w).
// Nothing here allocates or keeps state.
#include <cstdint>

namespace mirra {

bool NormalizeVector3(float* v);
bool NormalizeVector3To(float* out, const float* in);
void TransformPoint34(float* out, const float* m, const float* point);
// out(p) = a(b(p)); out may alias a or b.
void MultiplyAffine34(float* out, const float* a, const float* b);
bool InvertAffineMatrix34(float* out, const float* in);
bool InvertMatrix33(float* out, const float* in);
// out may alias a or b.
void MultiplyMatrix44(float* out, const float* a, const float* b);
// Gauss-Jordan elimination. False, with out untouched, when a pivot column holds only
// zeros or the inverse is not finite; out may alias in.
bool InvertMatrix44(float* out, const float* in);
// With a = near and b = far, view depth -near maps to 0 and -far to 1.
void MakePerspectiveProjection(float* out, float fov_y, float aspect, float a, float b);
bool IsInsideCube(const float* point, float half_size);
void QuaternionFromAxisAngle(float* out, const float* axis, float angle);
void SlerpDirection(float* out, const float* a, const float* b, float t);
float RoundHalfAwayFromZero(float x);
// Truncating conversion; infinities stay infinite and NaNs stay NaN.
void FloatToHalf(uint16_t* out, float value);
uint64_t* TimeStampDifference(const uint64_t* a, uint64_t* out, const uint64_t* b);

}  // namespace mirra
