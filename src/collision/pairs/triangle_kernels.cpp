#include "collision/pairs/triangle_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "collision/pairs/geometry.h"

namespace zk {

using geometry::Clamp;
using geometry::IsNearZero;
using geometry::LengthSquared;
using geometry::Load;
using geometry::Store;
using qor::math::Cross;
using qor::math::Dot;
using qor::math::Vector3;

namespace {

// Front-only, back-only or both: whether a signed value s is on an accepted side.
bool FaceRejects(float s, bool back_faces, bool both_faces) {
  if (both_faces) return false;
  return back_faces ? s > 0.0f : s < 0.0f;
}

// Unit normal of abc; false when an edge from a is near zero or the normal has length 0.
bool TriangleNormal(Vector3 a, Vector3 b, Vector3 c, Vector3& n) {
  const Vector3 ab = b - a;
  const Vector3 ac = c - a;
  if (IsNearZero(ab) || IsNearZero(ac)) return false;
  n = Cross(ab, ac);
  return qor::math::NormalizeVector3(n);
}

// Closest point of segment ab to p; a itself when the segment has no length.
Vector3 ClosestOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  const Vector3 ab = b - a;
  const float len2 = Dot(ab, ab);
  if (!(len2 > 0.0f)) return a;
  return a + ab * Clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f);
}

// A triangle without area is the union of its edges: the nearest of the three.
Vector3 ClosestOnEdges(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  Vector3 best = ClosestOnSegment(p, a, b);
  float best_d2 = LengthSquared(best - p);
  for (const Vector3 x : {ClosestOnSegment(p, b, c), ClosestOnSegment(p, c, a)}) {
    const float d2 = LengthSquared(x - p);
    if (d2 < best_d2) {
      best = x;
      best_d2 = d2;
    }
  }
  return best;
}

// Region by region; a zero divisor means a zero-length edge or no area, where the
// edges decide instead.
Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  const Vector3 ab = b - a;
  const Vector3 ac = c - a;
  const Vector3 ap = p - a;
  const float d1 = Dot(ab, ap);
  const float d2 = Dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const Vector3 bp = p - b;
  const float d3 = Dot(ab, bp);
  const float d4 = Dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    const float len = d1 - d3;  // |ab|^2
    return len > 0.0f ? a + ab * (d1 / len) : ClosestOnEdges(p, a, b, c);
  }
  const Vector3 cp = p - c;
  const float d5 = Dot(ab, cp);
  const float d6 = Dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    const float len = d2 - d6;  // |ac|^2
    return len > 0.0f ? a + ac * (d2 / len) : ClosestOnEdges(p, a, b, c);
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
    const float len = (d4 - d3) + (d5 - d6);  // |bc|^2
    return len > 0.0f ? b + (c - b) * ((d4 - d3) / len) : ClosestOnEdges(p, a, b, c);
  }
  const float sum = va + vb + vc;
  if (!(sum > 0.0f)) return ClosestOnEdges(p, a, b, c);
  const float denom = 1.0f / sum;
  return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

bool TestAabbAabb(const float a_min[3], const float a_max[3], const float b_min[3], const float b_max[3]) {
  for (int i = 0; i < 3; ++i) {
    if (b_min[i] > a_max[i] || a_min[i] > b_max[i]) return false;
  }
  return true;
}

bool IntersectRayAabb(const float p[3], const float d[3], const float box_min[3], const float box_max[3],
                      float* tmin_out) {
  float tmin = 0.0f;
  float tmax = FLT_MAX;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kCollisionEpsilon) {
      if (p[i] < box_min[i] || p[i] > box_max[i]) return false;
      continue;
    }
    const float inv = 1.0f / d[i];
    float t1 = (box_min[i] - p[i]) * inv;
    float t2 = (box_max[i] - p[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (tmin_out != nullptr) *tmin_out = tmin;
  return true;
}

void ClosestPointOnTriangle(float out[3], const float p[3], const float a[3], const float b[3], const float c[3]) {
  Store(out, ClosestOnTriangle(Load(p), Load(a), Load(b), Load(c)));
}

bool ClosestPointsSegmentSegment(const float p1_in[3], const float d1_in[3], const float p2_in[3], const float d2_in[3],
                                 float c1[3], float c2[3], float out_d2[3]) {
  const Vector3 p1 = Load(p1_in), d1 = Load(d1_in), p2 = Load(p2_in), d2 = Load(d2_in);
  if (IsNearZero(d1) || IsNearZero(d2)) return false;
  const Vector3 r = p1 - p2;
  const float a = Dot(d1, d1);
  const float e = Dot(d2, d2);
  const float b = Dot(d1, d2);
  const float c = Dot(d1, r);
  const float f = Dot(d2, r);
  const float denom = a * e - b * b;
  float s = denom != 0.0f ? Clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
  float t = (b * s + f) / e;
  if (t < 0.0f) {
    t = 0.0f;
    s = Clamp(-c / a, 0.0f, 1.0f);
  } else if (t > 1.0f) {
    t = 1.0f;
    s = Clamp((b - c) / a, 0.0f, 1.0f);
  }
  Store(c1, p1 + d1 * s);
  Store(c2, p2 + d2 * t);
  Store(out_d2, d2);
  return true;
}

bool ClosestPointsSegmentSegmentEnds(const float p1[3], const float q1[3], const float p2[3], const float q2[3],
                                     float c1[3], float c2[3], float out_d2[3]) {
  float d1[3], d2[3];
  Store(d1, Load(q1) - Load(p1));
  Store(d2, Load(q2) - Load(p2));
  return ClosestPointsSegmentSegment(p1, d1, p2, d2, c1, c2, out_d2);
}

bool SolveQuadraticInRange(float a, float b, float c, float tmax, float* t) {
  const float disc = b * b - 4.0f * a * c;
  if (disc <= 0.0f || a == 0.0f) return false;
  const float q = -0.5f * (b + (b < 0.0f ? -1.0f : 1.0f) * std::sqrt(disc));
  float r1 = q / a;
  float r2 = c / q;
  if (r1 > r2) std::swap(r1, r2);
  if (r1 >= 0.0f && r1 <= tmax) {
    *t = r1;
    return true;
  }
  if (r2 >= 0.0f && r2 <= tmax) {
    *t = r2;
    return true;
  }
  return false;
}

bool IntersectSegmentTriangle(const float a_in[3], const float b_in[3], const float c_in[3], const float p_in[3],
                              const float d_in[3], float* point, float* distance2, bool back_faces, bool both_faces,
                              bool unbounded, float max_distance2) {
  const Vector3 a = Load(a_in), b = Load(b_in), c = Load(c_in), p = Load(p_in), d = Load(d_in);
  const Vector3 pa = a - p, pb = b - p, pc = c - p;
  float u = Dot(d, Cross(pc, pb));
  float v = Dot(d, Cross(pa, pc));
  float w = Dot(d, Cross(pb, pa));
  if (!both_faces) {
    if (back_faces) {
      if (u > 0.0f || v > 0.0f || w > 0.0f) return false;
    } else if (u < 0.0f || v < 0.0f || w < 0.0f) {
      return false;
    }
  }
  const float s = u + v + w;
  if (std::fabs(s) <= kCollisionEpsilon) return false;
  u /= s;
  v /= s;
  w /= s;
  if (both_faces && (u < 0.0f || v < 0.0f || w < 0.0f)) return false;
  const Vector3 x = a * u + b * v + c * w;
  const Vector3 px = x - p;
  const float q2 = LengthSquared(px);
  if (Dot(px, d) < 0.0f) return false;
  if (!unbounded && q2 > LengthSquared(d)) return false;
  if (q2 >= max_distance2) return false;
  if (point != nullptr) Store(point, x);
  if (distance2 != nullptr) *distance2 = q2;
  return true;
}

bool TestBoxTriangle(const float a_in[3], const float b_in[3], const float c_in[3], const float centre[3],
                     const float axes[3][3], const float extents[3], float radius2, float* point, float* distance2,
                     bool back_faces, bool both_faces, float max_distance2) {
  const Vector3 a = Load(a_in), b = Load(b_in), c = Load(c_in), C = Load(centre);
  const Vector3 u[3] = {Load(axes[0]), Load(axes[1]), Load(axes[2])};
  const Vector3 w[3] = {a - C, b - C, c - C};
  const Vector3 f[3] = {b - a, c - b, a - c};
  auto reach = [&](Vector3 L) {
    return extents[0] * std::fabs(Dot(u[0], L)) + extents[1] * std::fabs(Dot(u[1], L)) +
           extents[2] * std::fabs(Dot(u[2], L));
  };
  auto distance = [&](Vector3 L) {
    const float p0 = Dot(w[0], L), p1 = Dot(w[1], L), p2 = Dot(w[2], L);
    return std::max(std::min({p0, p1, p2}), -std::max({p0, p1, p2}));
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Vector3 L = Cross(u[i], f[j]);
      if (distance(L) > reach(L) + kCollisionEpsilon) return false;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (distance(u[i]) > extents[i]) return false;
  }
  if (IsNearZero(f[0]) || IsNearZero(c - a)) return false;
  Vector3 n = Cross(b - a, c - a);
  if (!qor::math::NormalizeVector3(n)) return false;
  const float rn = reach(n);
  if (distance(n) > rn + kCollisionEpsilon) return false;
  const Vector3 x = ClosestOnTriangle(C - n * rn, a, b, c);
  const float q2 = LengthSquared(x - C);
  if (!(q2 <= radius2 && q2 < max_distance2)) return false;  // NaN misses
  if (FaceRejects(Dot(n, C) - Dot(n, x), back_faces, both_faces)) return false;
  if (point != nullptr) Store(point, x);
  if (distance2 != nullptr) *distance2 = q2;
  return true;
}

bool TestSphereTriangle(const float a_in[3], const float b_in[3], const float c_in[3], const float centre[3],
                        float radius2, float* point, float* distance2, bool back_faces, bool both_faces,
                        float max_distance2) {
  const Vector3 a = Load(a_in), b = Load(b_in), c = Load(c_in), S = Load(centre);
  const Vector3 x = ClosestOnTriangle(S, a, b, c);
  const float q2 = LengthSquared(x - S);
  if (!(q2 <= radius2 && q2 < max_distance2)) return false;  // NaN misses
  if (!both_faces) {
    Vector3 n;
    if (!TriangleNormal(a, b, c, n)) return false;
    if (FaceRejects(Dot(n, S) - Dot(n, a), back_faces, false)) return false;
  }
  if (point != nullptr) Store(point, x);
  if (distance2 != nullptr) *distance2 = q2;
  return true;
}

bool SweepSphereTriangle(const float a_in[3], const float b_in[3], const float c_in[3], const float p[3],
                         const float dir[3], float radius, float* point, float* t, bool back_faces, bool both_faces,
                         float max_t) {
  const Vector3 a = Load(a_in), b = Load(b_in), c = Load(c_in);
  Vector3 n;
  if (!TriangleNormal(a, b, c, n)) return false;
  const float plane[4] = {n.x, n.y, n.z, -Dot(n, b)};
  if (!both_faces) {
    const float k = Dot(n, Load(dir));
    if (back_faces ? k <= 0.0f : k >= 0.0f) return false;
  }
  float hit[3], time = 0.0f;
  if (!SweepSphereTrianglePlanar(plane, a_in, b_in, c_in, p, dir, radius, hit, &time)) return false;
  if (time >= max_t) return false;
  if (point != nullptr) Store(point, Load(hit));
  if (t != nullptr) *t = time;
  return true;
}

bool SphereSlabInterval(const float plane[4], const float p[3], const float dir[3], float radius, float* t0,
                        float* t1) {
  const Vector3 n{plane[0], plane[1], plane[2]};
  const float k = Dot(n, Load(dir));
  const float s0 = Dot(n, Load(p)) + plane[3];
  if (k == 0.0f) {
    if (std::fabs(s0) > radius) return false;
    *t0 = 0.0f;
    *t1 = 1.0f;
    return true;
  }
  float a = (radius - s0) / k;
  float b = (-radius - s0) / k;
  if (a > b) std::swap(a, b);
  if (a > 1.0f || b < 0.0f) return false;
  *t0 = std::max(a, 0.0f);
  *t1 = std::min(b, 1.0f);
  return true;
}

bool IsPointInConvexPolygon2D(const float (*points)[2], uint32_t count, const float p[2]) {
  for (uint32_t i = 0; i < count; ++i) {
    const float* prev = points[i == 0 ? count - 1 : i - 1];
    const float* cur = points[i];
    const float ex = prev[0] - cur[0], ey = prev[1] - cur[1];
    const float px = p[0] - cur[0], py = p[1] - cur[1];
    if (ex * py - ey * px > 0.0f) return false;
  }
  return true;
}

bool ClosestPointOnPolygon2D(const float (*points)[2], uint32_t count, const float p[2], float max_distance2,
                             float out[2]) {
  if (IsPointInConvexPolygon2D(points, count, p)) {
    out[0] = p[0];
    out[1] = p[1];
    return true;
  }
  float best = max_distance2;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const float* A = points[i];
    const float* B = points[i == 0 ? count - 1 : i - 1];
    const float ex = B[0] - A[0], ey = B[1] - A[1];
    const float t = (p[0] - A[0]) * ex + (p[1] - A[1]) * ey;
    const float len2 = ex * ex + ey * ey;
    float q[2];
    if (t < 0.0f) {
      q[0] = A[0];
      q[1] = A[1];
    } else if (t <= len2) {
      const float s = len2 != 0.0f ? t / len2 : 0.0f;
      q[0] = A[0] + ex * s;
      q[1] = A[1] + ey * s;
    } else {
      continue;
    }
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    const float d2 = dx * dx + dy * dy;
    if (d2 <= best) {
      best = d2;
      out[0] = q[0];
      out[1] = q[1];
      found = true;
    }
  }
  return found;
}

bool SweepCirclePolygon2D(const float (*points)[2], uint32_t count, const float p[2], const float motion[2], float A,
                          float B, float C, float out[2], float* t_out) {
  float tmax = 1.0f;
  bool found = false;
  const float mm = motion[0] * motion[0] + motion[1] * motion[1];
  for (uint32_t i = 0; i < count; ++i) {
    const float* V = points[i];
    const float* W = points[i == 0 ? count - 1 : i - 1];
    const float gx = V[0] - p[0], gy = V[1] - p[1];
    const float mg = motion[0] * gx + motion[1] * gy;
    const float gg = gx * gx + gy * gy;
    float t = 0.0f;
    if (SolveQuadraticInRange(A - mm, B + 2.0f * mg, C - gg, tmax, &t)) {
      tmax = t;
      out[0] = V[0];
      out[1] = V[1];
      found = true;
    }
    const float ex = W[0] - V[0], ey = W[1] - V[1];
    const float m = ex * motion[0] + ey * motion[1];
    const float h = ex * gx + ey * gy;
    const float L = ex * ex + ey * ey;
    if (SolveQuadraticInRange(m * m + L * (A - mm), L * (B + 2.0f * mg) - 2.0f * h * m, h * h + L * (C - gg), tmax,
                              &t)) {
      const float s = m * t - h;
      if (s >= 0.0f && s <= L) {
        tmax = t;
        out[0] = V[0] + ex * s / L;
        out[1] = V[1] + ey * s / L;
        found = true;
      }
    }
  }
  if (found) *t_out = tmax;
  return found;
}

bool SweepSphereTrianglePlanar(const float plane[4], const float a[3], const float b[3], const float c[3],
                               const float p[3], const float dir[3], float radius, float* point, float* t_out) {
  float t0 = 0.0f, t1 = 0.0f;
  if (!SphereSlabInterval(plane, p, dir, radius, &t0, &t1)) return false;
  const Vector3 n{plane[0], plane[1], plane[2]};
  const float d = plane[3];
  Vector3 u;
  if (std::fabs(n.x) <= std::fabs(n.y)) {
    const float len = std::sqrt(n.y * n.y + n.z * n.z);
    u = Vector3{0.0f, n.z, -n.y} * (1.0f / len);
  } else {
    const float len = std::sqrt(n.x * n.x + n.z * n.z);
    u = Vector3{n.z, 0.0f, -n.x} * (1.0f / len);
  }
  const Vector3 v = Cross(n, u);
  auto project = [&](Vector3 x, float out[2]) {
    out[0] = Dot(x, u);
    out[1] = Dot(x, v);
  };
  float tri[3][2], p2[2], dir2[2];
  project(Load(a), tri[0]);
  project(Load(b), tri[1]);
  project(Load(c), tri[2]);
  project(Load(p), p2);
  project(Load(dir), dir2);
  const float k = Dot(n, Load(dir));
  const float s0 = Dot(n, Load(p)) + d;
  const float A = -k * k;
  const float B = -2.0f * k * s0;
  const float C = radius * radius - s0 * s0;
  const float start[2] = {p2[0] + t0 * dir2[0], p2[1] + t0 * dir2[1]};
  float hit[2];
  float t = t0;
  if (!ClosestPointOnPolygon2D(tri, 3, start, A * t0 * t0 + B * t0 + C, hit)) {
    if (!SweepCirclePolygon2D(tri, 3, p2, dir2, A, B, C, hit, &t)) return false;
  }
  if (point != nullptr) Store(point, u * hit[0] + v * hit[1] - n * d);
  if (t_out != nullptr) *t_out = t;
  return true;
}

}  // namespace zk
