#include "collision/pairs/primitive_tests.h"

#include <algorithm>
#include <cmath>

#include "collision/pairs/geometry.h"
#include "collision/pairs/primitive_frames.h"
#include "collision/pairs/triangle_kernels.h"
#include "runtime/math/bounds_ops.h"

namespace zk {

using geometry::Clamp;
using geometry::Column;
using geometry::IsNearZero;
using geometry::LengthSquared;
using geometry::Load;
using geometry::Rotate;
using geometry::RotateInverse;
using geometry::Store;
using geometry::Translation;
using qor::math::Dot;
using qor::math::Vector3;

namespace {

float AxisLength(const Matrix34& m, int c) { return std::sqrt(LengthSquared(Column(m, c))); }

// max(sx, sz): the radius scale of capsules and cylinders.
float RadiusScale(const Matrix34& m) { return std::max(AxisLength(m, 0), AxisLength(m, 2)); }

struct Segment {
  Vector3 start;
  Vector3 direction;
};

Segment SegmentOf(const Matrix34& m, const float end[3]) {
  geometry::Frame f;
  geometry::MakeFrame(m, f);
  Segment seg;
  SegmentOfFrame(f, end, seg.start, seg.direction);
  return seg;
}

}  // namespace

void WorldSegment(const Matrix34& m, const float end[3], float start[3], float direction[3]) {
  const Segment seg = SegmentOf(m, end);
  Store(start, seg.start);
  Store(direction, seg.direction);
}

bool TestSphereSphere(const Matrix34& a, float radius_a, const Matrix34& b, float radius_b, float* point) {
  const Vector3 ca = Translation(a);
  const Vector3 cb = Translation(b);
  const Vector3 d = ca - cb;
  const float r = radius_a * Matrix34::MaxAxisScale(a) + radius_b * Matrix34::MaxAxisScale(b);
  // Each test is written as "hit when within reach" so a NaN distance or radius misses.
  if (!(LengthSquared(d) <= r * r)) return false;
  if (point != nullptr) Store(point, cb + d * 0.5f);
  return true;
}

bool TestBoxSphere(const Matrix34& box_frame, const float half_extents[3], const Matrix34& sphere, float radius,
                   float* point) {
  geometry::Frame f;
  geometry::MakeFrame(box_frame, f);
  return TestBoxSphereFrame(f, half_extents, Translation(sphere), radius * Matrix34::MaxAxisScale(sphere), point);
}

bool TestBoxBoxFrames(const geometry::Frame& fa, const float half_a[3], const geometry::Frame& fb,
                      const float half_b[3], float* point) {
  Vector3 ua[3], ub[3];
  float ea[3], eb[3];
  for (int i = 0; i < 3; ++i) {
    ua[i] = Column(fa.rigid, i);
    ub[i] = Column(fb.rigid, i);
    ea[i] = half_a[i] * fa.scale[i];
    eb[i] = half_b[i] * fb.scale[i];
  }
  const Vector3 ca = Translation(fa.rigid);
  const Vector3 cb = Translation(fb.rigid);
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Dot(ua[i], ub[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + kCollisionEpsilon;
    }
  }
  const Vector3 tw = cb - ca;
  const float t[3] = {Dot(tw, ua[0]), Dot(tw, ua[1]), Dot(tw, ua[2])};
  for (int i = 0; i < 3; ++i) {
    const float ra = ea[i];
    const float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (!(std::fabs(t[i]) <= ra + rb)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const float ra = ea[0] * AbsR[0][i] + ea[1] * AbsR[1][i] + ea[2] * AbsR[2][i];
    const float rb = eb[i];
    if (!(std::fabs(t[0] * R[0][i] + t[1] * R[1][i] + t[2] * R[2][i]) <= ra + rb)) return false;
  }
  // The nine edge-edge axes A_i x B_j.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (!(std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) <= ra + rb)) return false;
    }
  }
  if (point != nullptr) Store(point, (ca + cb) * 0.5f);
  return true;
}

bool TestBoxBox(const Matrix34& frame_a, const float half_a[3], const Matrix34& frame_b, const float half_b[3],
                float* point) {
  geometry::Frame fa, fb;
  geometry::MakeFrame(frame_a, fa);
  geometry::MakeFrame(frame_b, fb);
  return TestBoxBoxFrames(fa, half_a, fb, half_b, point);
}

bool TestBoxSegmentFrame(const geometry::Frame& box, const float half_extents[3], Vector3 start, Vector3 direction,
                         float* point) {
  const Matrix34& f = box.rigid;
  const Vector3 p = RotateInverse(f, start - Translation(f));
  const Vector3 d = RotateInverse(f, direction);
  const float len2 = LengthSquared(d);
  const float len = std::sqrt(len2);
  const Vector3 n = len2 != 0.0f ? d * (1.0f / len) : Vector3{0.0f, 0.0f, 0.0f};
  float e[3];
  for (int i = 0; i < 3; ++i) e[i] = half_extents[i] * box.scale[i];
  const float pv[3] = {p.x, p.y, p.z};
  const float nv[3] = {n.x, n.y, n.z};
  auto inside_others = [&](const float q[3], int k) {
    for (int i = 0; i < 3; ++i) {
      if (i != k && !(q[i] >= -e[i] && q[i] <= e[i])) return false;
    }
    return true;
  };
  for (int k = 2; k >= 0; --k) {
    float t = -1.0f;
    if (pv[k] > e[k] && nv[k] < 0.0f) {
      t = (e[k] - pv[k]) / nv[k];
    } else if (pv[k] < -e[k] && nv[k] > 0.0f) {
      t = (-e[k] - pv[k]) / nv[k];
    } else if (pv[k] >= -e[k] && pv[k] <= e[k]) {
      if (inside_others(pv, k)) {
        if (point != nullptr) Store(point, Translation(f) + Rotate(f, p));
        return true;
      }
      continue;
    } else {
      continue;
    }
    if (t <= len) {
      const float q[3] = {pv[0] + nv[0] * t, pv[1] + nv[1] * t, pv[2] + nv[2] * t};
      if (inside_others(q, k)) {
        if (point != nullptr) Store(point, Translation(f) + Rotate(f, Load(q)));
        return true;
      }
    }
  }
  return false;
}

bool TestBoxSegment(const Matrix34& box_frame, const float half_extents[3], const Matrix34& line, const float end[3],
                    float* point) {
  geometry::Frame f;
  geometry::MakeFrame(box_frame, f);
  const Segment seg = SegmentOf(line, end);
  return TestBoxSegmentFrame(f, half_extents, seg.start, seg.direction, point);
}

bool IntersectSegmentSphere(const float centre[3], float radius, const float start[3], const float direction[3],
                            float* point) {
  const Vector3 c = Load(centre), p = Load(start), d = Load(direction);
  const Vector3 m = p - c;
  const float m2 = LengthSquared(m);
  const float cc = m2 - radius * radius;
  const float d2 = LengthSquared(d);
  if (radius * radius >= m2) {
    if (point != nullptr) {
      const Vector3 u = d2 != 0.0f ? d * (1.0f / std::sqrt(d2)) : d;
      const float b = Dot(u, m);
      Store(point, b > 0.0f ? p + u * b : p);
    }
    return true;
  }
  if (d2 == 0.0f) return false;
  const float len = std::sqrt(d2);
  const Vector3 u = d * (1.0f / len);
  const float b = Dot(u, m);
  if (!(b <= 0.0f)) return false;
  const float disc = b * b - cc;
  if (!(disc >= 0.0f)) return false;
  const float t = -b - std::sqrt(disc);
  if (!(t >= 0.0f && t <= len)) return false;
  if (point != nullptr) Store(point, p + u * t);
  return true;
}

bool TestSphereSegment(const Matrix34& sphere, float radius, const Matrix34& line, const float end[3], float* point) {
  float c[3], s[3], d[3];
  Store(c, Translation(sphere));
  WorldSegment(line, end, s, d);
  return IntersectSegmentSphere(c, radius * Matrix34::MaxAxisScale(sphere), s, d, point);
}

bool TestCapsuleSegment(const Matrix34& capsule, const float capsule_end[3], float capsule_radius, const Matrix34& line,
                        const float line_end[3], float* point) {
  if (capsule_radius <= kCollisionZero || IsNearZero(Load(capsule_end)) || IsNearZero(Load(line_end))) return false;
  float cs[3], cd[3], ls[3], ld[3];
  WorldSegment(capsule, capsule_end, cs, cd);
  WorldSegment(line, line_end, ls, ld);
  const float r = capsule_radius * RadiusScale(capsule);
  float x[3], y[3], unused[3];
  if (!ClosestPointsSegmentSegment(cs, cd, ls, ld, x, y, unused)) return false;
  if (!(LengthSquared(Load(x) - Load(y)) <= r * r)) return false;
  if (point != nullptr) Store(point, Load(y));
  return true;
}

bool TestCapsuleSphere(const Matrix34& capsule, const float capsule_end[3], float capsule_radius,
                       const Matrix34& sphere, float sphere_radius, float* point) {
  if (IsNearZero(Load(capsule_end))) return TestSphereSphere(capsule, capsule_radius, sphere, sphere_radius, point);
  if (capsule_radius <= kCollisionZero) return TestSphereSegment(sphere, sphere_radius, capsule, capsule_end, point);
  const float r = sphere_radius * Matrix34::MaxAxisScale(sphere) + capsule_radius * RadiusScale(capsule);
  float c[3], s[3], d[3];
  Store(c, Translation(sphere));
  WorldSegment(capsule, capsule_end, s, d);
  return IntersectSegmentSphere(c, r, s, d, point);
}

bool TestCylinderSphere(const Matrix34& cylinder, const float cylinder_end[3], float cylinder_radius,
                        const Matrix34& sphere, float sphere_radius, float* point) {
  if (cylinder_radius <= kCollisionZero) return TestSphereSegment(sphere, sphere_radius, cylinder, cylinder_end, point);
  const float rk = cylinder_radius * RadiusScale(cylinder);
  const Segment axis = SegmentOf(cylinder, cylinder_end);
  const float dd = LengthSquared(axis.direction);
  if (dd == 0.0f) return false;
  const Vector3 s = Translation(sphere);
  const float rs = std::max(sphere_radius * Matrix34::MaxAxisScale(sphere), kCollisionZero);  // NaN stays NaN
  const float t = Dot(s - axis.start, axis.direction) / dd;
  const Vector3 foot = axis.start + axis.direction * t;
  const Vector3 on_axis = axis.start + axis.direction * Clamp(t, 0.0f, 1.0f);
  Vector3 w = s - foot;
  const float w2 = LengthSquared(w);
  if (w2 > rk * rk) w = w * (rk / std::sqrt(w2));
  const Vector3 nearest = on_axis + w;
  if (!(LengthSquared(nearest - s) <= rs * rs)) return false;
  if (point != nullptr) Store(point, nearest);
  return true;
}

}  // namespace zk
