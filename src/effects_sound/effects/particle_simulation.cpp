// One step of every live particle of an effect instance under the record's forces and
// tracks, and the expiry of particles. Everything runs on the effect manager's thread
// without a lock; changes the renderer sees (lights, scene nodes) go out as render
// commands.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "effects_sound/effects/particle_math.h"
#include "runtime/math/math_types.h"
#include "runtime/util/thread_random.h"
#include "scene/lights/light_sectors.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/nodes/scene_graph_node.h"

namespace app::system {

namespace f = instance_flags;
namespace ef = effect_flags;
using namespace particle_math;

namespace {

// What one step reads that does not change from particle to particle, worked out once
// and kept in a local so that particle stores cannot make the compiler read it again.
struct StepTerms {
  float move = 1.0f;  // the velocity factor of the step
  bool unit_move = true;
  float spin_factor = 1.0f;
  int32_t age_step = 0;
  // Motion with the emitter.
  bool follows = false;
  float delta[3] = {0, 0, 0};
  bool emitter_space = false;
  bool moves_previous = false;  // trails and lines move their previous position too
  // Forces.
  bool wrap = false;
  uint32_t wrap_axes = 0;
  float wrap_min[3], wrap_max[3];
  bool drag = false;
  float drag_factor = 1.0f;
  bool wind = false;
  float wind_step = 0.0f;
  bool jitter = false;
  int32_t jitter_mode = 0;
  float jitter_amplitude = 0.0f;
  float shared_jitter[3] = {0, 0, 0};
  bool vortex = false;
  float vortex_centre[3], vortex_rotation[9];
  bool attract = false;
  float attractor[3], pull = 0.0f;
  bool home = false;
  float homing[3] = {0, 0, 0};
  int64_t homing_start = 0;
  bool gravity = false;
  float gravity_step = 0.0f;
  bool ground_bounce = false;
  bool expire_on_ground = false;
  float restitution = 0.0f;
  float ground = 0.0f;
  float force[3];
  // Tracks.
  float size[3][2];
  float colour[3][4];
  float brightness[3];
  bool trail = false;
  bool light_track = false;
  // The timeline loop.
  int32_t timeline_mode = 0;
  int64_t loop_start = 0, loop_end = 0;
};

void PrepareForces(const EffectInstance& e, float step, StepTerms& s) {
  const EffectRecord& r = *e.record;
  const uint32_t bf = r.behaviour_flags;
  const float ts = e.time_scale;
  s.jitter = (bf & ef::kJitter) != 0;
  s.jitter_mode = r.jitter_mode;
  s.jitter_amplitude = r.jitter_amplitude;
  if (s.jitter && (r.jitter_mode == 2 || r.jitter_mode == 3)) {
    for (float& j : s.shared_jitter) j = (2.0f * e.random->NextFloat() - 1.0f) * r.jitter_amplitude;
  }
  if ((bf & ef::kVortex) != 0 && std::fabs(r.vortex_speed) > kEpsilon) {
    s.vortex = true;
    std::copy(r.vortex_centre, r.vortex_centre + 3, s.vortex_centre);
    e.EmitterToWorld(s.vortex_centre, true, false);
    float axis[3] = {r.vortex_axis[0], r.vortex_axis[1], r.vortex_axis[2]};
    e.EmitterToWorld(axis, false, false);
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len > 0.0f) {
      for (float& a : axis) a /= len;
    } else {
      axis[0] = 0, axis[1] = 1, axis[2] = 0;
    }
    qor::math::Matrix34 m;
    effect_math::AxisAngleToMatrix(m, axis, step * ts * r.vortex_speed);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) s.vortex_rotation[i * 3 + j] = m.m[i][j];
    }
  }
  if ((bf & ef::kAttractor) != 0 && r.attractor_strength > 0.0f) {
    s.attract = true;
    std::copy(r.attractor_point, r.attractor_point + 3, s.attractor);
    e.EmitterToWorld(s.attractor, true, false);
    s.pull = step * ts * r.attractor_strength;
  }
  s.home = (bf & ef::kHoming) != 0;
  if (s.home) {
    std::copy(r.homing_target, r.homing_target + 3, s.homing);
    e.EmitterToWorld(s.homing, true, false);
  }
  s.homing_start = int64_t{r.homing_start} * 100;
  s.wrap = (bf & ef::kWrap) != 0;
  s.wrap_axes = r.wrap_axes;
  for (int i = 0; i < 3; ++i) {
    s.wrap_min[i] = -r.wrap_half_extents[i];
    s.wrap_max[i] = r.wrap_half_extents[i];
    if (s.wrap && e.parent_transform != nullptr) {
      s.wrap_min[i] += e.parent_transform->m[i][3];
      s.wrap_max[i] += e.parent_transform->m[i][3];
    }
  }
  s.drag = (bf & ef::kDrag) != 0 && !NearOne(r.drag);
  s.drag_factor = s.drag ? std::pow(r.drag, step * ts) : 1.0f;
  s.wind = (bf & ef::kWind) != 0 && r.wind > 0.0f;
  s.wind_step = step * ts * r.wind;
  std::copy(e.force_direction, e.force_direction + 3, s.force);
  s.gravity = (bf & ef::kGravity) != 0 && std::fabs(r.gravity_scale) > kEpsilon;
  s.gravity_step = ts * 0.0027222224f * step * r.gravity_scale;
  s.ground_bounce = (bf & ef::kGroundBounce) != 0;
  s.expire_on_ground = r.ground_contact != 0;
  s.restitution = r.bounce_restitution;
  s.ground = e.ground_height;
}

void PrepareMotionAndTracks(const EffectInstance& e, float step, StepTerms& s) {
  const EffectRecord& r = *e.record;
  const uint32_t bf = r.behaviour_flags;
  const float ts = e.time_scale;
  const float k = step * ts;
  s.age_step = SaturateToInt32(static_cast<double>(ts) * 100.0 * step);
  s.spin_factor = NearOne(k) ? 1.0f : AwayFromZero(k);
  s.unit_move = NearOne(k);
  s.move = s.unit_move ? 1.0f : AwayFromZero(k);
  const float follow = r.inherit_motion;
  s.follows = follow >= kEpsilon;
  if (s.follows) {
    for (int i = 0; i < 3; ++i) s.delta[i] = (e.origin[i] - e.previous_origin[i]) * follow;
    if (e.parent_transform != nullptr) {
      if ((e.state_flags & f::kParentRotationIdentity) == 0) effect_math::RotateBy33(s.delta, e.parent_rotation.m);
      for (int i = 0; i < 3; ++i) s.delta[i] += (e.parent_position[i] - e.previous_parent_position[i]) * follow;
    }
  }
  s.emitter_space = (bf & ef::kEmitterSpace) != 0;
  s.moves_previous = (e.kind_bits & (32 | 64)) != 0;
  s.trail = (e.kind_bits & 2) != 0;
  s.light_track = (bf & ef::kLightTrack) != 0;
  s.timeline_mode = r.timeline_mode;
  s.loop_start = int64_t{r.loop_start} * 100;
  s.loop_end = int64_t{r.loop_end} * 100;
  for (int i = 0; i < 2; ++i) {
    s.size[0][i] = r.size_start[i];
    s.size[1][i] = r.size_middle[i];
    s.size[2][i] = r.size_end[i];
  }
  for (int i = 0; i < 4; ++i) {
    s.colour[0][i] = r.colour_start[i];
    s.colour[1][i] = r.colour_middle[i];
    s.colour[2][i] = r.colour_end[i];
  }
  std::copy(r.brightness, r.brightness + 3, s.brightness);
}

// Instances using none of the rarer features take a copy of the walk without them.
bool UsesRareFeatures(const StepTerms& s) {
  return s.timeline_mode == 1 || s.follows || s.emitter_space || s.wrap || s.jitter || s.vortex || s.attract ||
         s.home || s.ground_bounce || s.trail || s.light_track;
}

// The timeline loop: a running timeline sends ages past the loop end back to the loop
// start; a finishing one jumps to the loop end. The loop start and end children start
// once, and the loop end resets the loop-start children.
void StepTimeline(EffectInstance& e, Particle& p, const StepTerms& s) {
  if (e.timeline_running != 0) {
    const bool past = s.loop_end > 0 ? p.age > s.loop_end : p.age > p.lifetime;
    if (past) p.age = s.loop_start > 0 ? static_cast<int32_t>(s.loop_start) : 100;
  } else if (e.finish_now != 0) {
    p.age = s.loop_end > 0 ? static_cast<int32_t>(std::max<int64_t>(p.age, s.loop_end)) : p.lifetime;
  }
  if ((e.timeline_running != 0 || e.finish_now == 0) && e.loop_start_fired == 0 && p.age > s.loop_start) {
    e.loop_start_fired = 1;
    e.SpawnChildren(kChildOnLoopStart, &p);
  }
  if (e.timeline_running == 0 && e.loop_end_fired == 0 && p.age > s.loop_end) {
    e.loop_end_fired = 1;
    e.SpawnChildren(kChildOnLoopEnd, &p);
    for (int32_t c = 0; c < e.child_capacity; ++c) {
      EffectInstance* child = e.manager->ValidChild(e.children[c]);
      if (child != nullptr && child->child_trigger == kChildOnLoopStart) e.manager->ResetInstanceTree(*child);
    }
  }
}

[[gnu::always_inline]] inline void Move(Particle& p, const StepTerms& s) {
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) {
    p.previous_position[a] = p.position[a];
    p.position[a] += s.unit_move ? p.velocity[a] : p.velocity[a] * s.move;
  }
}

// The emitter's motion since the last step, by the record's inherit factor.
[[gnu::always_inline]] inline void FollowEmitter(Particle& p, const StepTerms& s) {
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) p.position[a] += s.delta[a];
  if (s.moves_previous) {
#pragma GCC unroll 4
    for (int a = 0; a < 3; ++a) p.previous_position[a] += s.delta[a];
  }
}

// Turns a point (or, with `velocity`, a vector) with the emitter about its position.
void TurnWithEmitter(const EffectInstance& e, float v[3], bool velocity) {
  const bool parent_on = e.parent_transform != nullptr;
  if (parent_on) {
    if (!velocity) {
      for (int i = 0; i < 3; ++i) v[i] -= e.parent_position[i];
    }
    if ((e.state_flags & f::kPreviousParentIdentity) == 0) effect_math::RotateBy33(v, e.previous_parent_inverse.m);
    if (velocity && (e.state_flags & f::kParentScaleOne) == 0) effect_math::UnscaleSafe(v, e.parent_scale);
  }
  if (!velocity) {
    for (int i = 0; i < 3; ++i) v[i] -= e.origin[i];
  }
  if ((e.state_flags & f::kPreviousLocalIdentity) == 0) effect_math::RotateBy33(v, e.previous_local_inverse.m);
  if ((e.state_flags & f::kLocalRotationIdentity) == 0) effect_math::RotateBy33(v, e.local_rotation.m);
  if (!velocity) {
    for (int i = 0; i < 3; ++i) v[i] += e.origin[i];
  }
  if (parent_on) {
    if (velocity && (e.state_flags & f::kParentScaleOne) == 0) effect_math::ScaleSafe(v, e.parent_scale);
    if ((e.state_flags & f::kParentRotationIdentity) == 0) effect_math::RotateBy33(v, e.parent_rotation.m);
    if (!velocity) {
      for (int i = 0; i < 3; ++i) v[i] += e.parent_position[i];
    }
  }
}

// A particle in emitter space turns with the emitter: position, previous position of
// trails and lines, and velocity.
void TurnParticleWithEmitter(const EffectInstance& e, Particle& p, const StepTerms& s) {
  TurnWithEmitter(e, p.position, false);
  if (s.moves_previous) TurnWithEmitter(e, p.previous_position, false);
  TurnWithEmitter(e, p.velocity, true);
}

// Wraps the position into the box on the record's axes (about the parent's position).
[[gnu::always_inline]] inline void Wrap(Particle& p, const StepTerms& s) {
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) {
    if ((s.wrap_axes & (1u << a)) == 0) continue;
    if (p.position[a] < s.wrap_min[a]) {
      p.position[a] = s.wrap_max[a] - (s.wrap_min[a] - p.position[a]);
    } else if (p.position[a] > s.wrap_max[a]) {
      p.position[a] = s.wrap_min[a] + (p.position[a] - s.wrap_max[a]);
    }
  }
}

[[gnu::always_inline]] inline void Drag(Particle& p, const StepTerms& s) {
#pragma GCC unroll 4
  for (float& v : p.velocity) v *= s.drag_factor;
}

[[gnu::always_inline]] inline void Wind(Particle& p, const StepTerms& s) {
  const float w = s.wind_step * p.scale;
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) p.position[a] += s.force[a] * w;
}

// Modes 0 and 1 draw a jitter per particle, 2 and 3 share the step's; 0 and 2 move the
// position, 1 and 3 the velocity.
[[gnu::always_inline]] inline void Jitter(qor::util::ThreadRandom& random, Particle& p, const StepTerms& s) {
  float j[3] = {s.shared_jitter[0], s.shared_jitter[1], s.shared_jitter[2]};
  if (s.jitter_mode <= 1) {
    for (float& c : j) c = (2.0f * random.NextFloat() - 1.0f) * s.jitter_amplitude;
  }
  float* target = (s.jitter_mode == 0 || s.jitter_mode == 2) ? p.position : p.velocity;
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) target[a] += j[a] * p.scale;
}

// Turns the position about the vortex axis through its centre.
[[gnu::always_inline]] inline void Vortex(Particle& p, const StepTerms& s) {
  float d[3] = {p.position[0] - s.vortex_centre[0], p.position[1] - s.vortex_centre[1],
                p.position[2] - s.vortex_centre[2]};
  effect_math::RotateBy33(d, s.vortex_rotation);
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) p.position[a] = d[a] + s.vortex_centre[a];
}

// Pulls the velocity towards the attractor, by the inverse distance.
[[gnu::always_inline]] inline void Attract(Particle& p, const StepTerms& s) {
  const float d[3] = {s.attractor[0] - p.position[0], s.attractor[1] - p.position[1], s.attractor[2] - p.position[2]};
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (l > kEpsilon) {
#pragma GCC unroll 4
    for (int a = 0; a < 3; ++a) p.velocity[a] += d[a] / l * s.pull / l;
  }
}

// Moves the position towards the homing target, quadratically in the time since the
// homing start.
[[gnu::always_inline]] inline void Home(Particle& p, const StepTerms& s) {
  const float t = static_cast<float>(p.age - s.homing_start) / static_cast<float>(p.lifetime - s.homing_start);
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) p.position[a] += (s.homing[a] - p.position[a]) * t * t;
}

[[gnu::always_inline]] inline void Gravity(Particle& p, const StepTerms& s) { p.velocity[1] -= s.gravity_step * p.scale; }

// A falling particle at the ground: expires with ground contact set, else bounces with
// the restitution (and comes to rest once the bounce is too small).
[[gnu::always_inline]] inline void GroundBounce(Particle& p, const StepTerms& s) {
  if (s.expire_on_ground) {
    p.age = p.lifetime;
    return;
  }
  const float e = s.restitution;
  p.velocity[0] *= e;
  p.velocity[2] *= e;
  p.velocity[1] = -p.velocity[1] * e;
#pragma GCC unroll 4
  for (float& v : p.rotation_speed) v *= e;
  if (p.velocity[1] < 0.01f) {
    std::fill(p.velocity, p.velocity + 3, 0.0f);
    std::fill(p.rotation_speed, p.rotation_speed + 3, 0.0f);
  }
}

// A model particle in emitter space takes the record, local and parent rotation.
void EmitterOrientation(const EffectInstance& e, Particle& p) {
  float o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if ((e.state_flags & f::kRecordRotationIdentity) == 0) std::copy(e.record_rotation.m, e.record_rotation.m + 9, o);
  if ((e.state_flags & f::kLocalRotationIdentity) == 0) Multiply33(o, e.local_rotation.m, o);
  if (e.parent_transform != nullptr && (e.state_flags & f::kParentRotationIdentity) == 0) {
    Multiply33(o, e.parent_rotation.m, o);
  }
  std::copy(o, o + 9, p.orientation);
}

[[gnu::always_inline]] inline void TrackSize(Particle& p, const StepTerms& s) {
  TrackVector(p.size, 2, s.size[0], s.size[1], s.size[2], p.age, p.size_mid_time, p.lifetime);
  p.size[0] *= p.size_random;
  p.size[1] *= p.size_random;
}

[[gnu::always_inline]] inline void Spin(Particle& p, const StepTerms& s) {
#pragma GCC unroll 4
  for (int a = 0; a < 3; ++a) p.rotation[a] += p.rotation_speed[a] * s.spin_factor;
}

// A trail's colour past the middle time reaches the end key one emission interval
// before the end of the particle's life.
[[gnu::always_inline]] inline void TrackTrailColour(Particle& p, const StepTerms& s, int32_t emission_interval) {
  const int64_t span = std::max<int64_t>(1, int64_t{p.lifetime} - emission_interval - p.colour_mid_time);
  const float t = std::min(1.0f, static_cast<float>(int64_t{p.age} - p.colour_mid_time) / static_cast<float>(span));
  effect_math::Lerp4(p.colour, s.colour[1], s.colour[2], t);
}

[[gnu::always_inline]] inline void TrackColour(Particle& p, const StepTerms& s) {
  TrackVector(p.colour, 4, s.colour[0], s.colour[1], s.colour[2], p.age, p.colour_mid_time, p.lifetime);
}

[[gnu::always_inline]] inline void TrackBrightness(Particle& p, const StepTerms& s) {
  p.brightness = Track3(s.brightness, p.age, p.brightness_mid_time, p.lifetime);
}

// Lowers the alpha by the flicker depth along a cosine over the flicker period.
[[gnu::always_inline]] inline void Flicker(Particle& p) {
  if (p.constant_colour != 0) p.colour[3] = 1.0f;
  const float phase = static_cast<float>(p.age % p.flicker_period) / static_cast<float>(p.flicker_period);
  const float c = std::cos(phase * kTwoPi + kPi);
  p.colour[3] = std::clamp(p.colour[3] - (c + 1.0f) * 0.5f * p.flicker_depth * p.colour[3], 0.0f, 1.0f);
}

// The light's colour, range, intensity and spot angles.
void TrackLight(const EffectRecord& r, Particle& p) {
  TrackVector(p.light_colour, 3, r.light_colour_start, r.light_colour_middle, r.light_colour_end, p.age,
              p.light_mid_time, p.lifetime);
  p.light_range = Track3(r.light_range, p.age, p.light_mid_time, p.lifetime);
  p.light_intensity = Track3(r.light_intensity, p.age, p.light_mid_time, p.lifetime);
  p.light_outer_angle = Track3(r.spot_outer, p.age, p.light_mid_time, p.lifetime);
  p.light_inner_angle = Track3(r.spot_inner, p.age, p.light_mid_time, p.lifetime);
}

[[gnu::always_inline]] inline void Age(Particle& p, const StepTerms& s) {
  p.age = static_cast<int32_t>(std::min<int64_t>(int64_t{p.age} + s.age_step, 2147483647));
}

}  // namespace

void EffectInstance::ExpireParticle(Particle& p) {
  p.alive = 0;
  --live_particles;
  if (p.light != nullptr) {
    qor::gfxt::RemoveDynamicLight(p.light);
    p.light = nullptr;
  }
  if (record->render_kind == 1 && scene_graph != nullptr && scene_nodes != nullptr) {
    const int64_t i = &p - particles;
    if (i < scene_node_count && scene_node_registered[i] != 0 && scene_nodes[i] != nullptr) {
      qor::gfxt::PostRemoveNode(scene_graph, scene_nodes[i]);
      scene_node_registered[i] = 0;
    }
  }
  SpawnChildren(kChildOnParticleDeath, &p);
}

void EffectInstance::UpdateParticles() {
  if (particles == nullptr || capacity <= 0 || live_particles <= 0) return;
  StepTerms s;
  PrepareForces(*this, manager->frame_step, s);
  PrepareMotionAndTracks(*this, manager->frame_step, s);

  const int32_t live_at_start = live_particles;
  // Locals: particle stores could otherwise alias the instance's own counters.
  Particle* const ring = particles;
  const int32_t ring_size = capacity, newest = newest_particle;
  // Both copies of the walk (with and without the rarer features) do the same
  // arithmetic in the same order.
  auto walk = [&](auto full) {
    int32_t visited = 0;
    for (int32_t i = 0; i < ring_size && visited < live_at_start; ++i) {
      int32_t index = newest - i;
      if (index < 0) index += ring_size;
      Particle& p = ring[index];
      if (p.alive == 0) continue;
      ++visited;
      const bool first = p.age < 0;
      if (first) p.age = 0;
      if (full && s.timeline_mode == 1) StepTimeline(*this, p, s);
      if (p.age > p.lifetime) {
        ExpireParticle(p);
        continue;
      }
      Move(p, s);
      if (full && !first) {
        if (s.follows) FollowEmitter(p, s);
        if (s.emitter_space) TurnParticleWithEmitter(*this, p, s);
      }
      if (full && s.wrap) Wrap(p, s);
      if (s.drag) Drag(p, s);
      if (s.wind) Wind(p, s);
      if (full && s.jitter && s.jitter_mode >= 0 && s.jitter_mode <= 3) Jitter(*random, p, s);
      if (full && s.vortex) Vortex(p, s);
      if (full && s.attract) Attract(p, s);
      if (full && s.home && p.age > s.homing_start) Home(p, s);
      if (s.gravity) Gravity(p, s);
      if (full && s.ground_bounce && p.velocity[1] < 0.0f && p.position[1] <= s.ground) GroundBounce(p, s);
      if (full && s.emitter_space && (kind_bits & 4) != 0) EmitterOrientation(*this, p);
      TrackSize(p, s);
      Spin(p, s);
      if (p.constant_colour == 0) {
        if (full && s.trail && p.age >= p.colour_mid_time) {
          TrackTrailColour(p, s, emission_interval);
        } else {
          TrackColour(p, s);
        }
      }
      TrackBrightness(p, s);
      if (p.flicker_depth > 0.0f && p.flicker_period > 1) Flicker(p);
      if (full && s.light_track) TrackLight(*record, p);
      Age(p, s);
    }
  };
  if (UsesRareFeatures(s)) {
    walk(std::true_type{});
  } else {
    walk(std::false_type{});
  }
  if (live_particles == 0) RemoveSceneNodes();
}

void EffectInstance::RemoveSceneNodes() {
  if (scene_nodes == nullptr || scene_graph == nullptr) return;
  for (int32_t i = 0; i < scene_node_count; ++i) {
    if (scene_node_registered[i] != 0 && scene_nodes[i] != nullptr) {
      qor::gfxt::PostRemoveNode(scene_graph, scene_nodes[i]);
      scene_node_registered[i] = 0;
    }
  }
}

}  // namespace app::system
