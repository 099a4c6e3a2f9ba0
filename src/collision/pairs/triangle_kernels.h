#pragma once
// Geometric kernels of the mesh queries and the routines they share with the pair tests.
// Pure functions over floats in whatever space the caller chose; optional outputs may be
// null and are written only on success.
#include <cstdint>

namespace zk {

// Overlap of two boxes; touching counts.
bool TestAabbAabb(const float a_min[3], const float a_max[3], const float b_min[3], const float b_max[3]);
// Slab test of the ray p + t d (t >= 0, no upper limit); tmin is the entry parameter.
bool IntersectRayAabb(const float p[3], const float d[3], const float box_min[3], const float box_max[3], float* tmin);
// Nearest point of triangle abc to p (Voronoi regions).
void ClosestPointOnTriangle(float out[3], const float p[3], const float a[3], const float b[3], const float c[3]);
// Closest points c1 on p1 + s d1 and c2 on p2 + t d2 (s, t in [0, 1]); out_d2 receives d2.
// False for a near-zero direction.
bool ClosestPointsSegmentSegment(const float p1[3], const float d1[3], const float p2[3], const float d2[3],
                                 float c1[3], float c2[3], float out_d2[3]);
bool ClosestPointsSegmentSegmentEnds(const float p1[3], const float q1[3], const float p2[3], const float q2[3],
                                     float c1[3], float c2[3], float out_d2[3]);
// Smallest root of a t^2 + b t + c = 0 in [0, tmax]; a double root counts as none.
bool SolveQuadraticInRange(float a, float b, float c, float tmax, float* t);
bool IntersectSegmentTriangle(const float a[3], const float b[3], const float c[3], const float p[3], const float d[3],
                              float* point, float* distance2, bool back_faces, bool both_faces, bool unbounded,
                              float max_distance2);
bool TestBoxTriangle(const float a[3], const float b[3], const float c[3], const float centre[3],
                     const float axes[3][3], const float extents[3], float radius2, float* point, float* distance2,
                     bool back_faces, bool both_faces, float max_distance2);
bool TestSphereTriangle(const float a[3], const float b[3], const float c[3], const float centre[3], float radius2,
                        float* point, float* distance2, bool back_faces, bool both_faces, float max_distance2);
bool SweepSphereTriangle(const float a[3], const float b[3], const float c[3], const float p[3], const float dir[3],
                         float radius, float* point, float* t, bool back_faces, bool both_faces, float max_t);
// Plane {n, d}: n . X + d = 0 with n of unit length.
bool SphereSlabInterval(const float plane[4], const float p[3], const float dir[3], float radius, float* t0, float* t1);
// 2-D polygons are count points (x, y); the first edge runs from the last point to the first.
bool IsPointInConvexPolygon2D(const float (*points)[2], uint32_t count, const float p[2]);
bool ClosestPointOnPolygon2D(const float (*points)[2], uint32_t count, const float p[2], float max_distance2,
                             float out[2]);
// Circle centre p + t motion with squared radius A t^2 + B t + C; earliest contact in [0, 1].
bool SweepCirclePolygon2D(const float (*points)[2], uint32_t count, const float p[2], const float motion[2], float A,
                          float B, float C, float out[2], float* t);
bool SweepSphereTrianglePlanar(const float plane[4], const float a[3], const float b[3], const float c[3],
                               const float p[3], const float dir[3], float radius, float* point, float* t);

}  // namespace zk
