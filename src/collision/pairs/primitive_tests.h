#pragma once
// Narrow-phase tests between primitive shapes. Each takes world matrices (3x4, row-major,
// translation in the fourth column) and the shapes' own parameters, scales them by the
// matrices' axis lengths, and writes the contact point through `point` (may be null)
// only on a hit.
#include "runtime/math/math_types.h"

namespace zk {

using qor::math::Matrix34;

bool TestSphereSphere(const Matrix34& a, float radius_a, const Matrix34& b, float radius_b, float* point);
bool TestBoxSphere(const Matrix34& box_frame, const float half_extents[3], const Matrix34& sphere, float radius,
                   float* point);
bool TestBoxBox(const Matrix34& frame_a, const float half_a[3], const Matrix34& frame_b, const float half_b[3],
                float* point);
bool TestBoxSegment(const Matrix34& box_frame, const float half_extents[3], const Matrix34& line, const float end[3],
                    float* point);
bool TestSphereSegment(const Matrix34& sphere, float radius, const Matrix34& line, const float end[3], float* point);
// World-space segment start + direction against a sphere; the point is the entry point
// (or the start, moved towards the centre's foot, when the start is inside).
bool IntersectSegmentSphere(const float centre[3], float radius, const float start[3], const float direction[3],
                            float* point);
bool TestCapsuleSegment(const Matrix34& capsule, const float capsule_end[3], float capsule_radius, const Matrix34& line,
                        const float line_end[3], float* point);
bool TestCapsuleSphere(const Matrix34& capsule, const float capsule_end[3], float capsule_radius,
                       const Matrix34& sphere, float sphere_radius, float* point);
bool TestCylinderSphere(const Matrix34& cylinder, const float cylinder_end[3], float cylinder_radius,
                        const Matrix34& sphere, float sphere_radius, float* point);

// The world segment of a line or capsule: the matrix's translation and its rigid frame
// applied to the end vector, scaled by the length of the matrix's y axis.
void WorldSegment(const Matrix34& m, const float end[3], float start[3], float direction[3]);

}  // namespace zk
