#pragma once
// 3 x 4 affine and 4 x 4 matrix helpers. Outputs may alias inputs.
#include "runtime/math/math_types.h"

namespace qor::math {

Matrix34 IdentityMatrix34();

// out = a x b (b applied first): out(p) = a(b(p)).
void MultiplyAffine34(Matrix34& out, const Matrix34& a, const Matrix34& b);
// a = a x b in place, the full affine product.
void MultiplyMatrix34(Matrix34& a, const Matrix34& b);
// Inverse by cofactors of the 3 x 3 part, translation -R^-1 t. False, out unchanged,
// when the determinant is exactly 0.
bool InvertAffineMatrix34(Matrix34& out, const Matrix34& in);
// Rotate the 3 x 3 basis about its own X, Y or Z axis (m = m x R(angle), the standard
// right-handed rotation); the translation column is untouched. About X: column 1 becomes
// c col1 + s col2 and column 2 becomes c col2 - s col1.
void RotateBasisAboutLocalX(Matrix34& m, float angle);
void RotateBasisAboutLocalY(Matrix34& m, float angle);
void RotateBasisAboutLocalZ(Matrix34& m, float angle);
// point = m x (point, 1).
void TransformPoint34InPlace(Vector3& point, const Matrix34& m);

// Right-handed perspective for column vectors: y = 1 / tan(fov / 2); P00 = y / aspect,
// P11 = y, P22 = far / (near - far), P23 = near far / (near - far), P32 = -1.
void MakePerspectiveMatrix(Matrix44& out, float fov, float aspect, float near_z, float far_z);

// Reversed depth: P22 = near / (far - near), P23 = near far / (far - near), P32 = -1, so
// distance near maps to depth 1 and far to 0.
void MakePerspectiveMatrixReversedZ(Matrix44& out, float fov, float aspect, float near_z, float far_z);
// P00 = 2 / (r - l), P03 = -(l + r) / (r - l), P11 = 2 / (t - b), P13 = -(t + b) / (t - b),
// P22 = 1 / (near - far), P23 = near / (near - far), P33 = 1.
void MakeOrthographicMatrix(Matrix44& out, float left, float top, float right, float bottom, float near_z,
                            float far_z);
// [R^T | -R^T eye] for the camera rotation R = Ry(yaw) Rx(pitch) Rz(roll), angles
// (pitch, yaw, roll): positive pitch looks up, yaw 0 looks along -Z.
void MakeViewMatrixFromEuler(Matrix34& out, Vector3 eye, Vector3 angles);
// out = a x (b with the row (0, 0, 0, 1)).
void MultiplyMatrix44By34(Matrix44& out, const Matrix44& a, const Matrix34& b);

// View matrix: z = normalise(eye - target), x = normalise(up x z), y = z x x (a zero-length
// axis is left as computed); rows (x, -x.eye), (y, -y.eye), (z, -z.eye).
void MakeLookAtMatrix(Matrix34& out, Vector3 eye, Vector3 up, Vector3 target);

// Euler angles (x, y, z) of a rotation composed as Rz Ry Rx; when cos(y) is near 0 the
// roll z is 0 and x takes the whole remaining rotation.
Vector3 MatrixToEuler(const Matrix34& m);

// The rotation Rz(z) Ry(y) Rx(x) of Euler angles (x, y, z) in radians, with t as the
// translation column.
void EulerToMatrix34(Matrix34& out, const Vector3& angles, const Vector3& t);

}  // namespace qor::math
