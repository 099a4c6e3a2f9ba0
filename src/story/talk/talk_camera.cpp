#include "story/talk/talk_camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace app::game::action {
namespace {

TalkVec3 Sub(const TalkVec3& a, const TalkVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TalkVec3 Cross(const TalkVec3& a, const TalkVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const TalkVec3& a, const TalkVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const TalkVec3& a) { return std::sqrt(Dot(a, a)); }
TalkVec3 Normalise(const TalkVec3& a) {
  const float n = Length(a);
  return n > 0 ? TalkVec3{a.x / n, a.y / n, a.z / n} : a;
}
TalkVec3 Transform(const TalkViewMatrix& m, const TalkVec3& p) {
  TalkVec3 out;
  float* o[3] = {&out.x, &out.y, &out.z};
  for (int r = 0; r < 3; ++r) *o[r] = m.row[r][0] * p.x + m.row[r][1] * p.y + m.row[r][2] * p.z + m.row[r][3];
  return out;
}

TalkVec3 Add(const TalkVec3& a, const TalkVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TalkVec3 Scale(const TalkVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float DistanceSquared(const TalkVec3& a, const TalkVec3& b) { return Dot(Sub(a, b), Sub(a, b)); }

// Rotates v about the unit axis by the angle (Rodrigues).
TalkVec3 Rotate(const TalkVec3& v, const TalkVec3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1 - c)));
}

}  // namespace

TalkShot ComposeTwoShot(const TwoShotSubject& a, const TwoShotSubject* b, const TalkLens& lens,
                        TalkSweepClear clear, void* context) {
  TalkVec3 head = a.first_point;
  const TalkVec3 a2 = a.second_point;
  const TalkVec3 b1 = b != nullptr ? b->first_point : Add(head, Scale(a.forward, 2.0f));
  const TalkVec3 b2 = b != nullptr ? b->second_point : b1;
  const float angle_degrees = TwoShotAngleDegrees(Length(Sub(head, b1)));
  if (a.has_model) head.y += 0.5f;
  const TalkVec3 mid = Add(head, Scale(Sub(b1, head), 0.5f));
  TalkShot shot;
  shot.yaw_a = std::atan2(b1.x - head.x, b1.z - head.z);
  shot.yaw_b = std::atan2(head.x - b1.x, head.z - b1.z);
  TalkVec3 v = Sub(head, mid), w = Sub(lens.eye, mid);
  v.y = 0;
  w.y = 0;
  // The rotation from w to v: its axis and the sense of the swing.
  TalkVec3 axis = Cross(Normalise(w), Normalise(v));
  if (Length(axis) <= 0.0f) axis = {0, 1, 0};
  axis = Normalise(axis);
  float radians = angle_degrees * 3.14159265f / 180.0f;
  if (Dot(Normalise(w), Normalise(v)) >= 1.0f) radians = -radians;
  const TalkVec3 points[4] = {head, a2, b1, b2};
  for (float sign : {1.0f, -1.0f}) {
    const TalkVec3 d = Rotate(v, axis, sign * radians);
    const TalkVec3 eye = Add(mid, d);
    const TalkViewMatrix view = MakeLookAtMatrix(eye, lens.up, mid);
    const TalkVec3 off = FitCameraDistance(points, 4, view, 0.8f * lens.fov, lens.aspect, lens.near_distance + 1.0f,
                                           false, true, true);
    if (clear == nullptr || (clear(context, Add(mid, off), d) && clear(context, eye, off))) {
      shot.eye = Add(eye, off);
      shot.target = Add(mid, off);
      return shot;
    }
  }
  // Blocked both ways: look at B from the current eye, or from A's head when the eye is
  // nearer B than the head is.
  shot.target = b1;
  shot.eye = DistanceSquared(lens.eye, b1) < DistanceSquared(head, b1) ? head : lens.eye;
  return shot;
}

TalkShot ComposeGroupShot(const std::vector<GroupSubject>& subjects, const GroupSubject* player,
                          const TalkLens& lens, TalkSweepClear clear, void* context, std::vector<GroupTurn>* turns) {
  TalkShot shot;
  shot.eye = lens.eye;
  TalkVec3 c;
  float h = 0;
  for (const GroupSubject& s : subjects) {
    c = Add(c, s.position);
    h += s.height;
  }
  if (subjects.empty()) return shot;
  c = Scale(c, 1.0f / static_cast<float>(subjects.size()));
  h /= static_cast<float>(subjects.size());
  // The anchor: the first-list subject nearest the centre, else the player.
  const GroupSubject* anchor = nullptr;
  for (const GroupSubject& s : subjects)
    if (s.in_first && (anchor == nullptr || DistanceSquared(s.position, c) < DistanceSquared(anchor->position, c)))
      anchor = &s;
  if (anchor == nullptr) anchor = player;
  // Who faces whom: the flag-A group's centre for the others, the flag-B centre for group A.
  auto centre = [&](bool flag_b, TalkVec3* at, float* height) {
    TalkVec3 sum;
    float hs = 0;
    uint32_t n = 0;
    for (const GroupSubject& s : subjects)
      if (flag_b ? s.flag_b : s.flag_a) {
        sum = Add(sum, s.position);
        hs += s.height;
        ++n;
      }
    *at = n != 0 ? Scale(sum, 1.0f / static_cast<float>(n)) : c;
    *height = n != 0 ? hs / static_cast<float>(n) : h;
  };
  TalkVec3 ca, cb;
  float ha = 0, hb = 0;
  centre(false, &ca, &ha);
  centre(true, &cb, &hb);
  if (turns != nullptr) {
    turns->clear();
    for (uint32_t i = 0; i < subjects.size(); ++i) {
      const GroupSubject& s = subjects[i];
      const TalkVec3& goal = s.flag_a ? cb : ca;
      if (DistanceSquared(s.position, goal) > 0.0001f)
        turns->push_back({i, std::atan2(goal.x - s.position.x, goal.z - s.position.z), goal, s.flag_a ? hb : ha});
    }
  }
  // The two second-list subjects nearest the centre.
  const GroupSubject* pick1 = nullptr;
  const GroupSubject* pick2 = nullptr;
  for (const GroupSubject& s : subjects) {
    if (s.in_first) continue;
    if (pick1 == nullptr) pick1 = &s;
    else if (pick2 == nullptr) pick2 = &s;
    else if (DistanceSquared(s.position, c) < DistanceSquared(pick1->position, c)) pick1 = &s;
    else if (DistanceSquared(s.position, c) < DistanceSquared(pick2->position, c)) pick2 = &s;
  }
  if (pick1 != nullptr && pick2 != nullptr &&
      DistanceSquared(pick2->position, c) < DistanceSquared(pick1->position, c))
    std::swap(pick1, pick2);
  const TalkVec3 p0 = anchor != nullptr ? anchor->first_point : lens.eye;
  const TalkVec3 p0b = anchor != nullptr ? anchor->second_point : lens.eye;
  const TalkVec3 p1 = pick1 != nullptr ? pick1->first_point : p0;
  const TalkVec3 p1b = pick1 != nullptr ? pick1->second_point : p0b;
  const TalkVec3 p2 = pick2 != nullptr ? pick2->first_point : p1;
  const TalkVec3 p2b = pick2 != nullptr ? pick2->second_point : p1b;
  const TalkVec3 t{c.x, (p1.y + p2.y) / 2, c.z};
  TalkVec3 d = Sub(p2, p1), v = Sub(p0, c);
  d.y = 0;
  v.y = 0;
  const float m = std::max(Length(v), Length(d));
  const float k = 2.0f + std::min(std::max((m - 1.0f) / 3.0f, 0.0f), 1.0f);
  const TalkVec3 lengthened = LengthenAnchor(v, k, Sub(lens.eye, t));
  TalkVec3 axis{0, 1, 0};
  float a = 0;
  if (Length(d) > 0) {
    const TalkVec3 cross = Cross(lengthened, d);
    if (Length(cross) > 0) axis = Normalise(cross);
    a = std::acos(std::min(std::max(Dot(Normalise(lengthened), Normalise(d)), -1.0f), 1.0f));
  }
  const float half_pi = 1.57079633f;
  const float f = (5.0f + 55.0f * std::fabs(a - half_pi) / half_pi) * 3.14159265f / 180.0f;
  const float r = (a <= half_pi ? half_pi - f : half_pi + f) - a;
  const TalkVec3 points[6] = {p0, p0b, p1, p1b, p2, p2b};
  const TalkVec3 minus = Scale(axis, -1.0f);
  const std::pair<TalkVec3, float> candidates[4] = {{axis, r}, {minus, r}, {axis, -r}, {minus, -r}};
  for (const auto& [around, angle] : candidates) {
    const TalkVec3 swing = Rotate(lengthened, around, angle);
    const TalkVec3 eye = Add(t, swing);
    const TalkViewMatrix view = MakeLookAtMatrix(eye, lens.up, t);
    const TalkVec3 off =
        FitCameraDistance(points, 6, view, 0.8f * lens.fov, lens.aspect, lens.near_distance + 1.0f, true, true, true);
    if (clear == nullptr || (clear(context, Add(t, off), swing) && clear(context, eye, off))) {
      shot.eye = Add(eye, off);
      shot.target = Add(t, off);
      return shot;
    }
  }
  shot.target = Scale(Add(p1, p2), 0.5f);
  shot.eye = DistanceSquared(lens.eye, shot.target) < DistanceSquared(p0, shot.target) ? p0 : lens.eye;
  return shot;
}

void TalkCamera::AddParticipant(uint32_t actor_id, uint32_t placement) {
  if (placement > 5) return;
  const bool to_first = placement <= 2;
  std::vector<TalkParticipant>& list = to_first ? first : second;
  bool& started = to_first ? first_started : second_started;
  if (!started) {
    list.clear();
    started = true;
  }
  for (const TalkParticipant& p : list)
    if (p.actor_id == actor_id) return;
  list.push_back({actor_id, placement == 1 || placement == 4, placement == 2 || placement == 5});
}

void TalkCamera::ClearSaved() {
  saved_count = 0;
  for (SavedParticipant& s : saved) s = SavedParticipant{};
}

void TalkCamera::Save(const uint32_t* ids, uint32_t count) {
  ClearSaved();
  saved_count = std::min(count, kMaxSavedParticipants);
  for (uint32_t i = 0; i < saved_count; ++i) saved[i].actor_id = ids[i];
}

TalkViewMatrix MakeLookAtMatrix(const TalkVec3& eye, const TalkVec3& up, const TalkVec3& target) {
  const TalkVec3 forward = Normalise(Sub(eye, target));
  const TalkVec3 right = Normalise(Cross(up, forward));
  const TalkVec3 up2 = Cross(forward, right);
  TalkViewMatrix m;
  const TalkVec3 rows[3] = {right, up2, forward};
  for (int r = 0; r < 3; ++r) {
    m.row[r][0] = rows[r].x;
    m.row[r][1] = rows[r].y;
    m.row[r][2] = rows[r].z;
    m.row[r][3] = -Dot(rows[r], eye);
  }
  return m;
}

float ProjectMaxAlongAxis(const TalkVec3* points, uint32_t count, const TalkViewMatrix& view, const TalkVec3& axis) {
  float best = -FLT_MAX;
  for (uint32_t i = 0; i < count; ++i) best = std::max(best, Dot(Transform(view, points[i]), axis));
  return best;
}

TalkVec3 FitCameraDistance(const TalkVec3* points, uint32_t count, const TalkViewMatrix& view, float fov,
                           float aspect, float margin, bool centre_x, bool centre_y, bool fit_depth) {
  const float s = std::sin(fov / 2), c = std::cos(fov / 2);
  const float h = std::atan(s / c * aspect);
  const float sh = std::sin(h), ch = std::cos(h);
  const TalkVec3 bottom{0, -c, s}, top{0, c, s}, left{-ch, 0, sh}, right{ch, 0, sh}, forward{0, 0, 1};
  const float x =
      centre_x ? (ProjectMaxAlongAxis(points, count, view, right) - ProjectMaxAlongAxis(points, count, view, left)) *
                     0.5f / ch
               : 0.0f;
  const float y =
      centre_y ? (ProjectMaxAlongAxis(points, count, view, top) - ProjectMaxAlongAxis(points, count, view, bottom)) *
                     0.5f / c
               : 0.0f;
  TalkViewMatrix moved = view;
  moved.row[0][3] -= x;
  moved.row[1][3] -= y;
  float z = 0.0f;
  if (fit_depth) {
    z = std::max({ProjectMaxAlongAxis(points, count, moved, left) / sh,
                  ProjectMaxAlongAxis(points, count, moved, right) / sh,
                  ProjectMaxAlongAxis(points, count, moved, bottom) / s,
                  ProjectMaxAlongAxis(points, count, moved, top) / s,
                  ProjectMaxAlongAxis(points, count, moved, forward) + margin});
  }
  TalkVec3 out;
  out.x = x * view.row[0][0] + y * view.row[1][0] + z * view.row[2][0];
  out.y = x * view.row[0][1] + y * view.row[1][1] + z * view.row[2][1];
  out.z = x * view.row[0][2] + y * view.row[1][2] + z * view.row[2][2];
  return out;
}

float TwoShotAngleDegrees(float distance) {
  const float t = std::min((std::min(std::max(distance + 1.0f, 1.0f), 4.0f) - 1.0f) / 3.0f, 1.0f);
  return 10.0f + (40.0f - 10.0f) * (1.0f - t);
}

TalkVec3 LengthenAnchor(const TalkVec3& v, float k, const TalkVec3& eye_side) {
  TalkVec3 base = v;
  if (Length(base) <= 0.0f) base = {eye_side.x, 0.0f, eye_side.z};
  if (Length(base) <= 0.0f) base = {0.0f, 0.0f, 1.0f};
  const float n = Length(base);
  const float scale = (k + n) / n;
  return {base.x * scale, base.y * scale, base.z * scale};
}

}  // namespace app::game::action
