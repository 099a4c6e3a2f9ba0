#include "entity/move/terrain_collision_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/collision_checker.h"
#include "collision/collision_shape_mesh.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/move_vector.h"
#include "entity/move/terrain_contacts.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace core {

using namespace move_vector;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kRayLength = 1000.0f;
constexpr float kOpposite = -0.9986295f;

bool Live(const TerrainContact& c) { return c.kind != TerrainContact::kDiscarded; }

// The point of the capsule axis [centre, centre + h] nearest a contact, and the distance.
float AxisDistance(TerrainContact& c, const float centre[3], float h) {
  Set(c.body, centre[0], std::clamp(c.point[1], centre[1], centre[1] + h), centre[2]);
  c.distance = std::sqrt(Distance2(c.point, c.body));
  return c.distance;
}

// Two contacts whose normals oppose and that squeeze the body between them.
bool Squeezes(const TerrainContact& a, const TerrainContact& b) {
  if (!(Dot(a.normal, b.normal) < 0.0f)) return false;
  float pa[3], pb[3], ma[3], mb[3];
  for (int i = 0; i < 3; ++i) {
    pa[i] = a.point[i] + a.normal[i];
    pb[i] = b.point[i] + b.normal[i];
    ma[i] = a.point[i] - a.normal[i];
    mb[i] = b.point[i] - b.normal[i];
  }
  return Distance2(pa, pb) + 0.001f < Distance2(ma, mb);
}

}  // namespace


TerrainCollisionWorker::TerrainCollisionWorker() { meshes.reserve(64); }

void TerrainCollisionWorker::PickTerrainMeshes(const float p[3], const float q[3]) {
  meshes.clear();
  float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
  const auto add = [&](const float v[3]) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
  };
  const auto add_motion = [&](const float v[3]) {
    float e[3];
    for (int a = 0; a < 3; ++a) e[a] = v[a] + capsule_offset[a] + sweep_delta[a];
    add(v);
    add(e);
    lo[1] = std::min(lo[1], std::min(v[1], e[1]) - kRayLength);
  };
  add_motion(p);
  if (q != nullptr) add_motion(q);
  if ((mode_flags & (kModeNoGround | kModeNoSlide)) != 0) add(previous_position);
  for (int a = 0; a < 3; ++a) {
    bounds_min[a] = lo[a] - 2.0f * radius;
    bounds_max[a] = hi[a] + 2.0f * radius;
  }
  CollisionMeshWorld* world = TerrainCollisionWorld();
  if (world == nullptr) return;
  qor::memory::ScratchScope scope;
  CollisionMeshList list;
  world->CollectCollisionMeshesInBox(bounds_min, bounds_max, 0xFFFFFFFFu, 0, &list, scope.allocator());
  meshes.assign(list.items, list.items + list.count);
}

void TerrainCollisionWorker::Step(float dt, const float target[3], const float caller[3], float yaw_in,
                                  bool grounded, qor::node::ControlNode*) {
  const TerrainGroundHit previous_ground = ground;
  const uint32_t previous_mesh_id = ground_mesh_id;
  const uint8_t previous_results = result_flags;
  const bool had_ground = (previous_results & kResultOnGround) != 0;
  state_flags[1] = static_cast<uint8_t>(state_flags[1] & ~(kStateSqueezed | kStateBlocked));
  ground_mesh_id = 0;
  result_flags = 0;
  // The wall contact describes this step's solve only: a wall met earlier is not reported.
  wall_categories = 0;
  Set(wall_normal, 0.0f, 1.0f, 0.0f);
  Set(wall_point, 0.0f, 0.0f, 0.0f);
  previous_ground_height = ground.point[1];
  const bool crushed_before = (state_flags[0] & kStateCrushed) != 0;
  state_flags[0] = static_cast<uint8_t>(
      (state_flags[0] & ~(kStateGrounded | kStateByLedge | kStateCrushed | kStateWasCrushed)) |
      (crushed_before ? kStateWasCrushed : 0) | (grounded ? kStateGrounded : 0));
  Copy(position, target);
  yaw = yaw_in;
  float motion[3];
  Sub(motion, target, caller);

  qor::memory::ScratchScope scope;
  PickTerrainMeshes(target, caller);
  if ((mode_flags & kModeNoSlide) == 0) {
    Set(capsule_offset, 0.0f, radius, 0.0f);
    Solve solve;
    solve.scope = &scope;
    Move(dt, caller, solve);
  }
  const auto blocked = [&] { return (state_flags[1] & kStateBlocked) != 0; };
  if ((mode_flags & kModeNoGround) == 0 && !blocked()) FollowGround(dt, caller, motion);
  if (blocked()) {
    zk::CollisionShape* mesh = previous_mesh_id != 0 ? zk::CollisionChecker::FindShape(previous_mesh_id) : nullptr;
    if ((mesh == nullptr || !mesh->IsEnabled()) && (mode_flags & kModeNoGround) == 0 && had_ground) {
      state_flags[1] = static_cast<uint8_t>(state_flags[1] & ~kStateBlocked);
      Copy(position, caller);
      const float still[3] = {0, 0, 0};
      FollowGround(dt, caller, still);
      if ((result_flags & kResultOnGround) == 0 || blocked()) {
        Copy(position, caller);
        result_flags = static_cast<uint8_t>(result_flags & ~kResultOnGround);
      }
    } else {
      Copy(position, caller);
      ground = previous_ground;
      ground_mesh_id = previous_mesh_id;
      result_flags = static_cast<uint8_t>((result_flags & ~(kResultNoGround | kResultClearGround)) |
                                          (previous_results & (kResultNoGround | kResultClearGround)));
      if (grounded && (mode_flags & kModeNoGround) == 0 && had_ground) result_flags |= kResultOnGround;
    }
  }
  if ((mode_flags & (kModeNoGround | kModeNoSlide)) == 0 || !BackTestKeepsPrevious()) {
    Copy(previous_position, position);
  }
  mode_flags = static_cast<uint8_t>(mode_flags & ~kModeTakeGround);
  PickTerrainMeshes(position, caller);

  probe_timer += dt;
  if (probe_timer > probe_interval) {
    probe_timer = 0.0f;
    bool done = true;
    if (probe_kind == 0) {
      if ((mode_flags & kModeRingProbe) != 0) done = ProbeRing();
    } else if ((mode_flags & kModeGroundProbe) != 0) {
      done = ProbeGroundBelow();
    }
    if (done) probe_kind ^= 1u;
  }
}

bool TerrainCollisionWorker::BackTestKeepsPrevious() {
  const float lift[2] = {2.0f * radius + height, capsule_offset[1]};
  for (float up : lift) {
    const float from[3] = {position[0], position[1] + up, position[2]};
    const float to[3] = {previous_position[0], previous_position[1] + up, previous_position[2]};
    float d[3];
    Sub(d, to, from);
    if (Dot(d, d) <= kEpsilon) continue;
    zk::CollisionHitRecord hit;
    if (terrain::CastSegment(meshes.data(), meshes.size(), ground_mask | wall_mask, exclude_mask, from, d, true,
                             &hit) &&
        Dot(d, hit.normal) >= 0.0f) {
      return true;
    }
  }
  // Without the slide step nothing resolved the capsule at the new position: it is tested
  // for overlap whether or not a segment back met anything, so that the kept position is
  // never one inside a wall.
  if ((mode_flags & kModeNoSlide) != 0) {
    const float centre[3] = {position[0], position[1] + capsule_offset[1], position[2]};
    const float up[3] = {0.0f, height, 0.0f};
    if (terrain::SphereTouches(meshes.data(), meshes.size(), wall_mask, exclude_mask, centre, up, 0.999f * radius,
                               nullptr)) {
      return true;
    }
  }
  return false;
}

void TerrainCollisionWorker::Move(float dt, const float caller[3], Solve& solve) {
  if ((mode_flags & kModeNoGround) == 0 && (option_flags & kOptionLedges) != 0) {
    solve.ledges = solve.scope->AllocateArray<TerrainLedgeEdge>(kMaxLedgeEdges);
  }
  solve.contacts = solve.scope->AllocateArray<TerrainContact>(kMaxContacts);
  if (solve.contacts == nullptr) return;
  SolveMotion(dt, caller, solve);

  // Tunnel test: the body's lower centre and top must not pass through a wall.
  const float lifts[2] = {capsule_offset[1], 2.0f * radius + height - 0.001f};
  for (float up : lifts) {
    const float from[3] = {caller[0], caller[1] + up, caller[2]};
    float d[3] = {position[0] - caller[0], position[1] - caller[1], position[2] - caller[2]};
    if (Dot(d, d) <= kEpsilon) break;
    zk::CollisionHitRecord hit;
    if (terrain::CastSegment(meshes.data(), meshes.size(), wall_mask, exclude_mask, from, d, false, &hit)) {
      state_flags[1] |= kStateBlocked;
      break;
    }
  }
  for (uint32_t i = 0; i < solve.ledge_count; ++i) {
    const TerrainLedgeEdge& e = solve.ledges[i];
    float to[3];
    Sub(to, position, e.start);
    const float t = std::clamp(Dot(to, e.direction), 0.0f, e.length);
    float p[3];
    AddScaled(p, e.start, e.direction, t);
    const float dx = caller[0] - p[0], dz = caller[2] - p[2];
    float from[3];
    Sub(from, caller, p);
    if (dx * dx + dz * dz <= radius * radius && Dot(from, e.normal) < 0.0f) state_flags[0] |= kStateByLedge;
  }
}

namespace {

// Where along start + t u (t in [0, length]) a sphere of radius r first touches the
// contact's point; false when it never comes within r.
bool TouchParameter(const float start[3], const float u[3], float length, const TerrainContact& c, float r,
                    float* t) {
  float w[3];
  Sub(w, start, c.point);
  const float b = Dot(u, w);
  const float disc = b * b - (Dot(w, w) - r * r);
  if (disc < 0.0f) return false;
  *t = std::clamp(-b - std::sqrt(disc), 0.0f, length);
  return true;
}

}  // namespace

void TerrainCollisionWorker::SolveMotion(float dt, const float caller[3], Solve& solve) {
  const float r = radius;
  const bool grounded = (state_flags[0] & kStateGrounded) != 0;
  float m[3];
  Sub(m, position, caller);
  const float length = Length(m);
  terrain::ContactCollector collector;
  collector.filter = contact_filter;
  collector.classifier = contact_classifier;
  collector.context = callback_context;
  const auto collect = [&](const float start[3], const float delta[3], float radius_used) {
    collector.items = solve.contacts + solve.count;
    collector.capacity = kMaxContacts - solve.count;
    collector.count = 0;
    for (zk::CollisionShapeMesh* mesh : meshes) {
      if (terrain::Takes(*mesh, wall_mask, exclude_mask)) {
        terrain::CollectSweepContacts(*mesh, start, delta, radius_used, &collector);
      }
    }
    return collector.count;
  };

  // Pre-sweep along a long motion, so that nothing is skipped between two frames.
  bool stop = false;
  if (length > r && (option_flags & kOptionNoPreSweep) == 0) {
    float u[3] = {m[0] / length, m[1] / length, m[2] / length};
    const float sweep_length = length + r;
    float sweep[3];
    for (int i = 0; i < 3; ++i) sweep[i] = u[i] * sweep_length;
    float best = -1.0f;
    for (float up : {capsule_offset[1], capsule_offset[1] + height}) {
      const float start[3] = {caller[0], caller[1] + up, caller[2]};
      const uint32_t n = collect(start, sweep, r);
      float nearest = INFINITY;
      for (uint32_t k = 0; k < n; ++k) {
        const TerrainContact& c = collector.items[k];
        const bool counts = c.kind == TerrainContact::kSurface ||
                            (c.kind == TerrainContact::kLedge && (mode_flags & (kModeAtLedge | kModeAirborne)) == 0);
        float t = 0.0f;
        if (counts && TouchParameter(start, u, sweep_length, c, r, &t)) nearest = std::min(nearest, t);
      }
      if (nearest != INFINITY) best = std::max(best, std::max(0.0f, nearest - 0.999f * r));
    }
    if (best >= 0.0f && best < length) {
      AddScaled(position, caller, u, best);
      result_flags |= kResultStopped;
      stop = true;
    }
  }

  const float centre[3] = {position[0] + capsule_offset[0], position[1] + capsule_offset[1],
                           position[2] + capsule_offset[2]};
  if (solve.ledges != nullptr) {
    const float caller_centre[3] = {caller[0] + capsule_offset[0], caller[1] + capsule_offset[1],
                                    caller[2] + capsule_offset[2]};
    GatherLedges(centre, caller_centre, solve);
  }
  // Overlap test at the target.
  Copy(sweep_origin, centre);
  Set(sweep_delta, 0.0f, height, 0.0f);
  sweep_radius = r + skin;
  solve.count += collect(centre, sweep_delta, r + skin);
  bool surface = false, ledge = false;
  for (uint32_t k = 0; k < solve.count; ++k) {
    TerrainContact& c = solve.contacts[k];
    if (c.kind != TerrainContact::kLedge) AxisDistance(c, centre, height);
    surface |= c.kind == TerrainContact::kSurface;
    ledge |= c.kind == TerrainContact::kLedge;
  }
  if (ledge) result_flags |= kResultLedge;
  if (!surface && !ledge) {
    if (!stop) mode_flags = static_cast<uint8_t>(mode_flags & ~kModeAtLedge);
    return;
  }
  if (surface) {
    const TerrainContact* nearest = nullptr;
    uint64_t categories = 0;
    for (uint32_t k = 0; k < solve.count; ++k) {
      const TerrainContact& c = solve.contacts[k];
      categories |= c.category;
      const bool counts = c.kind == TerrainContact::kSurface || (mode_flags & (kModeAtLedge | kModeAirborne)) == 0;
      if (counts && (nearest == nullptr || c.distance < nearest->distance)) nearest = &c;
    }
    wall_categories = static_cast<uint32_t>(categories);
    Copy(wall_normal, nearest->normal);
    Copy(wall_point, nearest->point);
    result_flags |= kResultStopped;
    if (nearest->distance > r && !ledge) return;
  }

  // Nearest first; a contact hidden behind a nearer surface, or repeating a nearer
  // contact's point, goes.
  std::sort(solve.contacts, solve.contacts + solve.count,
            [](const TerrainContact& a, const TerrainContact& b) { return a.distance < b.distance; });
  for (uint32_t j = 1; j < solve.count; ++j) {
    TerrainContact& later = solve.contacts[j];
    for (uint32_t i = 0; i < j && Live(later); ++i) {
      const TerrainContact& earlier = solve.contacts[i];
      if (!Live(earlier)) continue;
      float d[3];
      Sub(d, later.point, earlier.point);
      if (Dot(d, d) <= 1e-10f || Dot(d, earlier.normal) < -0.001f) later.kind = TerrainContact::kDiscarded;
    }
  }

  // Crushing between opposite surfaces.
  bool crushed = false, ledge_squeeze = false;
  for (uint32_t i = 0; i < solve.count; ++i) {
    for (uint32_t j = i + 1; j < solve.count; ++j) {
      const TerrainContact& a = solve.contacts[i];
      const TerrainContact& b = solve.contacts[j];
      if (!Live(a) || !Live(b) || a.distance > r || b.distance > r || !Squeezes(a, b)) continue;
      if (a.kind == TerrainContact::kLedge || b.kind == TerrainContact::kLedge) {
        ledge_squeeze = true;
        if (Dot(a.normal, b.normal) <= kOpposite) state_flags[1] |= kStateSqueezed;
      } else {
        crushed = true;
      }
    }
  }
  if (crushed) {
    state_flags[0] |= kStateCrushed;
    if ((option_flags & kOptionNoEscape) == 0) EscapeCrush(caller);
    return;
  }
  float original[3];
  Copy(original, position);
  if (ledge_squeeze && (mode_flags & (kModeAtLedge | kModeAirborne)) == 0) {
    PushOut(caller, solve.contacts, solve.count);
    return;
  }
  if ((option_flags & kOptionPushOut) != 0) {
    PushOut(caller, solve.contacts, solve.count);
  } else {
    float push[3];
    Slide(dt, caller, solve.contacts, solve.count, grounded, push);
    for (int i = 0; i < 3; ++i) position[i] += push[i];
  }

  // The resolved position may meet surfaces the target did not.
  if ((option_flags & kOptionNoRepick) != 0) return;
  float moved[3];
  Sub(moved, position, original);
  if (Dot(moved, moved) <= kEpsilon) return;
  bool outside = false;
  for (int a = 0; a < 3; ++a) {
    outside |= position[a] - 2.0f * r < bounds_min[a] || position[a] + capsule_offset[a] + height + 2.0f * r > bounds_max[a];
  }
  if (outside) PickTerrainMeshes(position, nullptr);
  const float resolved[3] = {position[0] + capsule_offset[0], position[1] + capsule_offset[1],
                             position[2] + capsule_offset[2]};
  const uint32_t old_count = solve.count;
  const uint32_t added = collect(resolved, sweep_delta, r);
  TerrainContact* fresh = solve.contacts + old_count;
  uint32_t live = 0;
  for (uint32_t k = 0; k < added; ++k) {
    if (AxisDistance(fresh[k], resolved, height) <= r) ++live;
  }
  if (live == 0) return;
  bool new_surface = false, new_ledge = false, old_ledge = false;
  for (uint32_t i = 0; i < old_count; ++i) {
    if (!Live(solve.contacts[i])) continue;
    for (uint32_t k = 0; k < added; ++k) {
      if (!Squeezes(solve.contacts[i], fresh[k])) continue;
      if (solve.contacts[i].kind == TerrainContact::kLedge) {
        old_ledge = true;
      } else if (fresh[k].kind == TerrainContact::kSurface) {
        new_surface = true;
      } else {
        new_ledge = true;
      }
    }
  }
  if (new_ledge && !new_surface && !old_ledge && (mode_flags & (kModeAtLedge | kModeAirborne)) == 0) {
    solve.count = old_count + added;
    PushOut(caller, solve.contacts, solve.count);
    return;
  }
  const bool slide_on = new_surface && !old_ledge;
  if (!slide_on) state_flags[1] |= kStateSqueezed;
  float push[3];
  Slide(dt, caller, fresh, added, grounded, push);
  if (slide_on) {
    // Squeezed between what the target met and a new surface: slide on with the rest of
    // the motion toward the target, merged with the push.
    float rest[3];
    Sub(rest, original, position);
    if (grounded || rest[1] >= 0.0f) rest[1] = 0.0f;
    float push_normal[3], rest_normal[3];
    Copy(push_normal, push);
    Copy(rest_normal, rest);
    if (Normalize(push_normal) > 0.0f && Normalize(rest_normal) > 0.0f) {
      float merged[3];
      CombineCorrections(push, rest, rest_normal, push_normal, merged);
      Copy(push, merged);
    } else if (Normalize(rest_normal) > 0.0f) {
      Copy(push, rest);
    }
  }
  for (int i = 0; i < 3; ++i) position[i] += push[i];
}

void TerrainCollisionWorker::EscapeCrush(const float caller[3]) {
  float back[3];
  Sub(back, caller, position);
  const float length = Length(back);
  if (length <= kEpsilon) {
    Copy(position, caller);
    return;
  }
  const float u[3] = {back[0] / length, back[1] / length, back[2] / length};
  const float up[3] = {0.0f, height, 0.0f};
  const auto blocked = [&](float t) {
    const float centre[3] = {position[0] + u[0] * t + capsule_offset[0], position[1] + u[1] * t + capsule_offset[1],
                             position[2] + u[2] * t + capsule_offset[2]};
    return terrain::SphereTouches(meshes.data(), meshes.size(), wall_mask, exclude_mask, centre, up, radius, nullptr);
  };
  // March back in quarter radii so that no thin gap between two walls is stepped over,
  // then narrow the first free step down to a thousandth of the radius.
  const float step = std::max(0.25f * radius, kEpsilon);
  float inside = 0.0f;
  for (float t = std::min(step, length);; t = std::min(t + step, length)) {
    if (!blocked(t)) {
      float clear = t;
      while (clear - inside > 0.001f * radius) {
        const float mid = 0.5f * (inside + clear);
        if (blocked(mid)) {
          inside = mid;
        } else {
          clear = mid;
        }
      }
      AddScaled(position, position, u, clear);
      return;
    }
    inside = t;
    if (t >= length) break;
  }
  Copy(position, caller);
}

void TerrainCollisionWorker::PushOut(const float caller[3], const TerrainContact* contacts, uint32_t count) {
  float m[3];
  Sub(m, position, caller);
  const float length = Length(m);
  if (length <= kEpsilon) return;
  const float u[3] = {m[0] / length, m[1] / length, m[2] / length};
  float amount = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    const TerrainContact& c = contacts[k];
    const float d = radius - c.distance;
    if (!Live(c) || !(d > 0.0f)) continue;
    float towards[3];
    Sub(towards, c.point, c.body);
    if (Normalize(towards) <= 0.0f) Set(towards, -c.normal[0], -c.normal[1], -c.normal[2]);
    const float cosine = Dot(u, towards);
    if (cosine > kEpsilon) amount = std::max(amount, d / cosine);
  }
  AddScaled(position, position, u, -std::min(amount, length));
}

namespace {

// Accumulates pushes with CombineCorrections, keeping the running push's direction as
// its normal.
struct PushSum {
  float value[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  bool any = false;
  void Add(const float p[3], const float n[3]) {
    if (!any) {
      Copy(value, p);
      Copy(normal, n);
      any = true;
      return;
    }
    float out[3];
    CombineCorrections(value, p, n, normal, out);
    Copy(value, out);
    float u[3];
    Copy(u, out);
    if (Normalize(u) > 0.0f) Copy(normal, u);
  }
  bool zero() const { return NearZero(value, kEpsilon); }
};

}  // namespace

void TerrainCollisionWorker::Slide(float dt, const float caller[3], const TerrainContact* contacts, uint32_t count,
                                   bool grounded, float push[3]) {
  float m[3];
  Sub(m, position, caller);
  const bool at_ledge = (mode_flags & kModeAtLedge) != 0;
  const bool airborne = (mode_flags & kModeAirborne) != 0;
  const bool was_crushed = (state_flags[0] & kStateWasCrushed) != 0;
  PushSum surface, ledge;
  for (uint32_t k = 0; k < count; ++k) {
    const TerrainContact& c = contacts[k];
    const float d = radius - c.distance;
    if (!Live(c) || d < 0.0f) continue;
    float n[3];
    Copy(n, c.normal);
    float amount = d;
    if (grounded) {
      // Horizontal only, and lengthened by 1 / (horizontal part of the normal): a push of
      // d alone would leave a sloped wall still reaching d (1 - horizontal) into the body.
      // Surfaces that face almost straight up or down are the ground following's.
      n[1] = 0.0f;
      const float horizontal = Normalize(n);
      if (horizontal <= 0.1f) continue;
      amount = d / horizontal;
    } else if (Normalize(n) <= 0.0f) {
      continue;
    }
    if (c.kind == TerrainContact::kLedge) {
      if (at_ledge && was_crushed) amount = airborne ? 0.0f : std::clamp(-Dot(m, n), 0.0f, d);
      float p[3] = {n[0] * amount, n[1] * amount, n[2] * amount};
      ledge.Add(p, n);
    } else {
      float p[3] = {n[0] * amount, n[1] * amount, n[2] * amount};
      surface.Add(p, n);
    }
  }
  if (ledge.zero()) {
    mode_flags = static_cast<uint8_t>(mode_flags & ~kModeAtLedge);
    Copy(push, surface.value);
    return;
  }
  if (!at_ledge) {
    CombineCorrections(surface.value, ledge.value, ledge.normal, surface.normal, push);
    return;
  }
  if ((state_flags[1] & kStateSqueezed) != 0) {
    Copy(push, surface.value);
    return;
  }
  const float creep = ledge_creep_rate * dt;
  float l[3];
  Copy(l, ledge.value);
  const float length = Length(l);
  if (length > creep) {
    float cut = length;
    if (airborne) {
      cut = creep;
    } else if (!was_crushed) {
      float ahead[3] = {surface.value[0] + m[0], surface.value[1] + m[1], surface.value[2] + m[2]};
      cut = std::max(creep, std::max(0.0f, -Dot(ahead, ledge.normal)));
    }
    if (cut < length) {
      for (float& v : l) v *= cut / length;
    }
  } else {
    mode_flags = static_cast<uint8_t>(mode_flags & ~kModeAtLedge);
  }
  CombineCorrections(surface.value, l, ledge.normal, surface.normal, push);
}

}  // namespace core
