// The particle simulation of an effect instance: the emission accumulator, the birth of
// particles by emitter shape and randomness, and one step of every live particle under
// the record's forces and tracks. Everything runs on the effect manager's thread without
// a lock; changes the renderer sees (lights, scene nodes) go out as render commands.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "runtime/math/math_types.h"
#include "runtime/util/thread_random.h"
#include "scene/lights/light_sectors.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/nodes/scene_graph_node.h"

namespace app::system {

namespace f = instance_flags;
namespace ef = effect_flags;

namespace {

constexpr float kEpsilon = effect_math::kEpsilon;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

bool NearOne(float k) { return k >= 0.9999999f && k <= 1.0000001f; }

// A factor kept at least epsilon away from zero, sign kept.
float AwayFromZero(float k) {
  if (k >= 0.0f && k < kEpsilon) return kEpsilon;
  if (k < 0.0f && k > -kEpsilon) return -kEpsilon;
  return k;
}

void Scale3(float v[3], float k) {
  if (NearOne(k)) return;
  k = AwayFromZero(k);
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

void Multiply33(float out[9], const float a[9], const float b[9]) {
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  }
  std::copy(r, r + 9, out);
}

// Turns (about x maps y, z; about y maps x, z), skipped for a near-identity turn.
void TurnX(float v[3], float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  if (effect_math::IsIdentityRotation(s, c)) return;
  const float y = v[1], z = v[2];
  v[1] = y * c - z * s;
  v[2] = y * s + z * c;
}

void TurnY(float v[3], float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  if (effect_math::IsIdentityRotation(s, c)) return;
  const float x = v[0], z = v[2];
  v[0] = x * c + z * s;
  v[2] = z * c - x * s;
}

// Where a two-key piece of a track stands: the piece (0 first, 1 second) and its
// fraction. A middle time at or past the lifetime ends the second piece at its end key.
[[gnu::always_inline]] inline float TrackFraction(int32_t age, int32_t mid, int32_t lifetime, bool* second) {
  if (age < mid) {
    *second = false;
    return static_cast<float>(age) / static_cast<float>(mid);
  }
  *second = true;
  const int64_t span = int64_t{lifetime} - mid;
  if (span <= 0) return 1.0f;
  return static_cast<float>(int64_t{age} - mid) / static_cast<float>(span);
}

[[gnu::always_inline]] inline float Lerp(float a, float b, float t) { return (b - a) * t + a; }

[[gnu::always_inline]] inline float Track3(const float keys[3], int32_t age, int32_t mid, int32_t lifetime) {
  bool second;
  const float t = TrackFraction(age, mid, lifetime, &second);
  return second ? Lerp(keys[1], keys[2], t) : Lerp(keys[0], keys[1], t);
}

[[gnu::always_inline]] inline void TrackVector(float* out, int n, const float* start, const float* middle,
                                               const float* end, int32_t age, int32_t mid, int32_t lifetime) {
  bool second;
  const float t = TrackFraction(age, mid, lifetime, &second);
  const float* a = second ? middle : start;
  const float* b = second ? end : middle;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) out[i] = Lerp(a[i], b[i], t);
}

bool IsConstantColour(const EffectRecord& r) {
  const float* keys[3] = {r.colour_start, r.colour_middle, r.colour_end};
  for (const float* k : keys) {
    for (int i = 0; i < 4; ++i) {
      if (SaturateToInt32(static_cast<double>(k[i]) * 255.0) != 255) return false;
    }
  }
  return true;
}

int32_t ScaledTime(float fraction, int32_t lifetime) {
  return SaturateToInt32(static_cast<double>(lifetime) * fraction);
}

}  // namespace

void EffectInstance::EmitterToWorld(float v[3], bool point, bool birth) const {
  const uint32_t bf = record->behaviour_flags;
  const bool keep_scale = !(birth && (bf & ef::kNoBirthScale) != 0);
  const bool keep_rotation = !(birth && (bf & ef::kNoBirthRotation) != 0);
  if ((state_flags & f::kRecordScaleOne) == 0) effect_math::ScaleSafe(v, record->scale);
  if ((state_flags & f::kRecordRotationIdentity) == 0) effect_math::RotateBy33(v, record_rotation.m);
  if (point && (state_flags & f::kRecordOffsetZero) == 0) {
    for (int i = 0; i < 3; ++i) v[i] += record->offset[i];
  }
  if (keep_scale && (state_flags & f::kLocalScaleOne) == 0) effect_math::ScaleSafe(v, local_scale);
  if (keep_rotation && (state_flags & f::kLocalRotationIdentity) == 0) effect_math::RotateBy33(v, local_rotation.m);
  if (point && (state_flags & f::kOriginZero) == 0) {
    for (int i = 0; i < 3; ++i) v[i] += origin[i];
  }
  if (parent_transform == nullptr) return;
  if (keep_scale && (state_flags & f::kParentScaleOne) == 0) effect_math::ScaleSafe(v, parent_scale);
  if (keep_rotation && (state_flags & f::kParentRotationIdentity) == 0) effect_math::RotateBy33(v, parent_rotation.m);
  if (point) {
    for (int i = 0; i < 3; ++i) v[i] += parent_position[i];
  }
}

void EffectInstance::UpdateEmission() {
  const EffectRecord& r = *record;
  const float rate = r.emission_rate;
  if (emitting == 0 || !(rate >= kEpsilon) || time < 0) return;
  const int64_t elapsed = int64_t{time} - last_emission_time;
  if (elapsed < emission_interval) return;
  float n_rate = rate;
  if (r.emission_rate_random > 0.0f) n_rate -= random->NextFloat() * r.emission_rate_random * rate;
  if (emission_interval > 0) {
    const float q = static_cast<float>(elapsed) / static_cast<float>(emission_interval);
    if (q > 1.0f) n_rate *= q;
  }
  emission_accumulator += n_rate * emission_scale;
  if (first_emission_pending != 0) {
    emission_accumulator = std::max(emission_accumulator, 1.0f);
    std::copy(parent_position, parent_position + 3, previous_parent_position);
    std::copy(origin, origin + 3, previous_origin);
    if (ground_height_locked == 0) ground_height = origin[1] + parent_position[1];
    first_emission_pending = 0;
  }
  if ((kind_bits & 2) != 0) emission_accumulator = std::min(emission_accumulator, 1.0f);
  // A broken rate cannot ask for more than the ring holds in one batch.
  const int32_t n = std::min(SaturateToInt32(emission_accumulator), std::max(capacity, 0));
  emission_accumulator -= static_cast<float>(n);
  if (!(emission_accumulator == emission_accumulator)) emission_accumulator = 0.0f;
  if (n <= 0) return;
  SpawnParticles(n);
  last_emission_time = time;
  const int64_t frames = int64_t{r.emission_interval} + 1;
  double next = static_cast<double>(frames);
  if (r.emission_interval_random > 0.0f) {
    next += SaturateToInt32(static_cast<double>(frames) * random->NextFloat() * r.emission_interval_random);
  }
  emission_interval = SaturateToInt32(next * 100.0);
}

void EffectInstance::SpawnParticles(int32_t n) {
  if (n <= 0 || particles == nullptr || capacity <= 0) return;
  const EffectRecord& r = *record;
  const uint32_t bf = r.behaviour_flags;
  const bool constant = IsConstantColour(r);
  const float inst_scale =
      record_scale * local_scale_max * (parent_transform != nullptr ? parent_scale_max : 1.0f);
  const int32_t line_points = SaturateToInt32(std::ceil(std::max(2.0f, r.emission_rate)));
  for (int32_t b = 0; b < n; ++b) {
    if (++newest_particle >= capacity) newest_particle -= capacity;
    if (newest_particle < 0) newest_particle = 0;
    Particle& p = particles[newest_particle];
    if (p.alive != 0) {
      // The ring is full: the oldest particle makes room and starts its death child.
      SpawnChildren(kChildOnParticleDeath, &p);
    } else {
      ++live_particles;
    }
    qor::gfxt::DynamicLightNode* light = p.light;
    p = Particle();
    p.light = light;
    p.alive = 1;
    p.batch_index = static_cast<uint8_t>(b);
    p.age = -1;
    double life = r.lifetime;
    if (r.lifetime_random > 0.0f) {
      life -= SaturateToInt32(static_cast<double>(r.lifetime) * random->NextFloat() * r.lifetime_random);
    }
    if (r.timeline_mode != 2 && model_nodes != nullptr && newest_particle < model_node_count) {
      // A model with a bound clip lives as long as its longest motion; one without keeps
      // the record lifetime.
      const float longest = qor::motion::GetLongestMotion(model_nodes[newest_particle].players);
      if (longest > 0.0f) life = SaturateToInt32(static_cast<double>(longest) * 60.0);
    }
    p.lifetime = SaturateToInt32(std::max(SaturateToInt32(life), 1) * 100.0);

    float phi = random->NextFloat() * kTwoPi;
    float pos[3] = {0, 0, 0};
    float theta0 = r.spread_min;
    float ring_angle = 0.0f;
    const float* e = r.emitter_radii;
    const float fill = r.emitter_inner_ratio;
    switch (r.emitter_shape) {
      case 1: {
        const float theta = random->NextFloat() * kPi + kPi / 2;
        const float u = random->NextFloat();
        float d = 1.0f - u * u * u;
        d = d + (1.0f - d) * fill;
        pos[0] = -std::sin(phi) * std::cos(theta) * d * e[0];
        pos[1] = -std::sin(theta) * d * e[1];
        pos[2] = -std::cos(phi) * std::cos(theta) * d * e[2];
        break;
      }
      case 2: {
        const float w = random->NextFloat();
        const float rad = std::sqrt(fill * fill * (1.0f - w) + w);
        pos[0] = std::sin(phi) * rad * e[0];
        pos[1] = (2.0f * random->NextFloat() - 1.0f) * e[1];
        pos[2] = std::cos(phi) * rad * e[2];
        break;
      }
      case 3: {
        const float u1 = random->NextFloat(), u2 = random->NextFloat(), u3 = random->NextFloat();
        const float t = u3 * (1.0f - fill);
        const uint32_t axis = random->NextU32() % 3;
        const float others[2] = {u1, u2};
        for (int i = 0, o = 0; i < 3; ++i) pos[i] = static_cast<uint32_t>(i) == axis ? e[i] - e[i] * t : others[o++] * e[i];
        for (float& c : pos) {
          if ((random->NextU32() & 1) != 0) c = -c;
        }
        break;
      }
      case 4:
        pos[0] = (static_cast<float>(b) / static_cast<float>(line_points - 1)) * 2.0f * e[0] - e[0];
        break;
      case 5:
        ring_angle = (static_cast<float>(b) / static_cast<float>(line_points)) * kTwoPi;
        pos[0] = std::sin(ring_angle) * e[0];
        pos[2] = std::cos(ring_angle) * e[2];
        break;
      case 6: {
        // One piece of the slot's model per batch index, leaving in its own direction.
        theta0 = 0.0f;
        if (model_nodes == nullptr || newest_particle >= model_node_count) break;
        const qor::node::ModelNode& model = model_nodes[newest_particle];
        if (static_cast<int64_t>(b) >= static_cast<int64_t>(model.nodes.size()) - 1) break;
        std::copy(model.nodes[static_cast<uint32_t>(b)].position, model.nodes[static_cast<uint32_t>(b)].position + 3, pos);
        const float yaw = (std::fabs(pos[0]) <= kEpsilon && std::fabs(pos[2]) <= kEpsilon) ? 0.0f
                                                                                         : std::atan2(pos[0], pos[2]);
        const float h = pos[2] * std::cos(yaw) + pos[0] * std::sin(yaw);
        const float pitch = (std::fabs(h) <= kEpsilon && std::fabs(pos[1]) <= kEpsilon) ? 0.0f : std::atan2(h, pos[1]);
        phi = yaw;
        theta0 = pitch * std::max(r.spread_min, r.spread_max) / (kPi / 2);
        break;
      }
      default:
        break;
    }
    EmitterToWorld(pos, true, true);
    std::copy(pos, pos + 3, p.position);
    std::copy(pos, pos + 3, p.previous_position);

    if (inherit_velocity != 0) {
      std::copy(inherited_velocity, inherited_velocity + 3, p.velocity);
      p.azimuth = 0.0f;
    } else {
      const float theta = random->NextFloat() * (r.spread_max - theta0) + theta0;
      p.azimuth = phi;
      float d[3] = {0, 1, 0};
      TurnX(d, theta);
      TurnY(d, phi);
      TurnX(d, r.direction_angle_a);
      TurnY(d, r.direction_angle_b);
      if (r.emitter_shape == 5) TurnY(d, ring_angle);
      float speed = r.speed;
      if (r.speed_random > 0.0f) speed -= random->NextFloat() * r.speed_random * r.speed;
      Scale3(d, speed);
      EmitterToWorld(d, false, true);
      std::copy(d, d + 3, p.velocity);
    }

    if ((kind_bits & 4) != 0) {
      float o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      if ((state_flags & f::kRecordRotationIdentity) == 0) std::copy(record_rotation.m, record_rotation.m + 9, o);
      const bool local = (state_flags & f::kLocalRotationIdentity) == 0;
      const bool parent_on = parent_transform != nullptr && (bf & ef::kNoBirthRotation) == 0 &&
                             (state_flags & f::kParentRotationIdentity) == 0;
      if (parent_on) {
        if (local) Multiply33(o, local_rotation.m, o);
        Multiply33(o, parent_rotation.m, o);
      } else if (local && (parent_transform == nullptr || (bf & ef::kNoBirthRotation) == 0)) {
        Multiply33(o, local_rotation.m, o);
      }
      std::copy(o, o + 9, p.orientation);
    }

    std::copy(r.size_start, r.size_start + 2, p.size);
    p.size_mid_time = ScaledTime(r.size_middle_time, p.lifetime);
    p.size_random = 1.0f - random->NextFloat() * r.size_random;
    p.scale = inst_scale;

    for (int i = 0; i < 3; ++i) {
      p.rotation[i] = r.start_rotation[i];
      if ((bf & (ef::kRandomRotationX << i)) != 0) {
        p.rotation[i] += (2.0f * random->NextFloat() - 1.0f) * r.start_rotation_random[i];
      }
    }
    for (int i = 0; i < 3; ++i) {
      p.rotation_speed[i] = r.rotation_speed[i];
      if (r.rotation_speed_random[i] > 0.0f) {
        p.rotation_speed[i] -= r.rotation_speed[i] * random->NextFloat() * r.rotation_speed_random[i];
      }
    }
    if ((bf & ef::kRandomSpinSign) != 0) {
      for (float& s : p.rotation_speed) {
        if ((random->NextU32() & 1) != 0) s = -s;
      }
    }

    std::copy(r.colour_start, r.colour_start + 4, p.colour);
    p.colour_mid_time = ScaledTime(r.colour_middle_time, p.lifetime);
    p.constant_colour = constant ? 1 : 0;
    p.brightness = r.brightness[0];
    p.brightness_mid_time = ScaledTime(r.brightness_middle_time, p.lifetime);
    p.light_mid_time = ScaledTime(r.light_middle_time, p.lifetime);
    std::copy(r.light_colour_start, r.light_colour_start + 3, p.light_colour);
    p.light_range = r.light_range[0];
    p.light_intensity = r.light_intensity[0];
    p.light_outer_angle = r.spot_outer[0];
    p.light_inner_angle = r.spot_inner[0];

    p.flicker_depth = r.flicker_depth;
    if (r.flicker_depth_random > 0.0f) p.flicker_depth -= r.flicker_depth * random->NextFloat() * r.flicker_depth_random;
    int32_t period = SaturateToInt32(static_cast<double>(r.flicker_period) * 100.0);
    if (r.flicker_period_random > 0.0f) {
      period = SaturateToInt32(static_cast<double>(period) -
                               SaturateToInt32(static_cast<double>(period) * random->NextFloat() *
                                               r.flicker_period_random));
    }
    p.flicker_period = std::max(period, 2);

    p.texture_frame = 0;
    if ((r.grid_columns > 1 || r.grid_rows > 1) && (bf & ef::kRandomFrame) != 0) {
      const int64_t cells = int64_t{r.grid_columns} * r.grid_rows;
      p.texture_frame = cells >= 2 ? static_cast<int32_t>(random->NextU32() % static_cast<uint64_t>(cells)) : 0;
    }
    for (int i = 0; i < 2; ++i) {
      if (std::fabs(r.scroll_speed[i]) > kEpsilon) p.uv_offset[i] = (2.0f * random->NextFloat() - 1.0f) * 0.5f;
    }
    SpawnChildren(kChildOnParticleBirth, &p);
  }
}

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
  const EffectRecord& r = *record;
  const uint32_t bf = r.behaviour_flags;
  const float step = manager->frame_step;
  const float ts = time_scale;
  const float k = step * ts;
  const int32_t age_step = SaturateToInt32(static_cast<double>(ts) * 100.0 * step);
  const float spin_factor = NearOne(k) ? 1.0f : AwayFromZero(k);

  float shared_jitter[3] = {0, 0, 0};
  const bool jitter = (bf & ef::kJitter) != 0;
  if (jitter && (r.jitter_mode == 2 || r.jitter_mode == 3)) {
    for (float& j : shared_jitter) j = (2.0f * random->NextFloat() - 1.0f) * r.jitter_amplitude;
  }
  bool vortex = false;
  float vortex_centre[3], vortex_rotation[9];
  if ((bf & ef::kVortex) != 0 && std::fabs(r.vortex_speed) > kEpsilon) {
    vortex = true;
    std::copy(r.vortex_centre, r.vortex_centre + 3, vortex_centre);
    EmitterToWorld(vortex_centre, true, false);
    float axis[3] = {r.vortex_axis[0], r.vortex_axis[1], r.vortex_axis[2]};
    EmitterToWorld(axis, false, false);
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len > 0.0f) {
      for (float& a : axis) a /= len;
    } else {
      axis[0] = 0, axis[1] = 1, axis[2] = 0;
    }
    qor::math::Matrix34 m;
    effect_math::AxisAngleToMatrix(m, axis, step * ts * r.vortex_speed);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) vortex_rotation[i * 3 + j] = m.m[i][j];
    }
  }
  bool attract = false;
  float attractor[3], pull = 0.0f;
  if ((bf & ef::kAttractor) != 0 && r.attractor_strength > 0.0f) {
    attract = true;
    std::copy(r.attractor_point, r.attractor_point + 3, attractor);
    EmitterToWorld(attractor, true, false);
    pull = step * ts * r.attractor_strength;
  }
  float homing[3] = {0, 0, 0};
  const bool home = (bf & ef::kHoming) != 0;
  if (home) {
    std::copy(r.homing_target, r.homing_target + 3, homing);
    EmitterToWorld(homing, true, false);
  }
  const float follow = r.inherit_motion;
  const bool follows = follow >= kEpsilon;
  float delta[3] = {0, 0, 0};
  if (follows) {
    for (int i = 0; i < 3; ++i) delta[i] = (origin[i] - previous_origin[i]) * follow;
    if (parent_transform != nullptr) {
      if ((state_flags & f::kParentRotationIdentity) == 0) effect_math::RotateBy33(delta, parent_rotation.m);
      for (int i = 0; i < 3; ++i) delta[i] += (parent_position[i] - previous_parent_position[i]) * follow;
    }
  }
  const bool wrap = (bf & ef::kWrap) != 0;
  float wrap_min[3], wrap_max[3];
  for (int i = 0; i < 3; ++i) {
    wrap_min[i] = -r.wrap_half_extents[i];
    wrap_max[i] = r.wrap_half_extents[i];
    if (wrap && parent_transform != nullptr) {
      wrap_min[i] += parent_transform->m[i][3];
      wrap_max[i] += parent_transform->m[i][3];
    }
  }
  const bool emitter_space = (bf & ef::kEmitterSpace) != 0;
  const bool moves_previous = (kind_bits & (32 | 64)) != 0;
  const bool drag = (bf & ef::kDrag) != 0 && !NearOne(r.drag);
  const float drag_factor = drag ? std::pow(r.drag, step * ts) : 1.0f;
  const bool wind = (bf & ef::kWind) != 0 && r.wind > 0.0f;
  const bool gravity = (bf & ef::kGravity) != 0 && std::fabs(r.gravity_scale) > kEpsilon;
  const bool trail = (kind_bits & 2) != 0;
  const bool light_track = (bf & ef::kLightTrack) != 0;
  const int64_t loop_start = int64_t{r.loop_start} * 100, loop_end = int64_t{r.loop_end} * 100;
  const int64_t homing_start = int64_t{r.homing_start} * 100;
  // The keys and factors the visits read, copied once so that particle stores cannot
  // make the compiler read them again.
  struct Keys {
    float size[3][2];
    float colour[3][4];
    float brightness[3];
    float force[3];
    float wind, restitution, ground, gravity, jitter;
  } keys;
  for (int i = 0; i < 2; ++i) {
    keys.size[0][i] = r.size_start[i];
    keys.size[1][i] = r.size_middle[i];
    keys.size[2][i] = r.size_end[i];
  }
  for (int i = 0; i < 4; ++i) {
    keys.colour[0][i] = r.colour_start[i];
    keys.colour[1][i] = r.colour_middle[i];
    keys.colour[2][i] = r.colour_end[i];
  }
  std::copy(r.brightness, r.brightness + 3, keys.brightness);
  std::copy(force_direction, force_direction + 3, keys.force);
  keys.wind = step * ts * r.wind;
  keys.restitution = r.bounce_restitution;
  keys.ground = ground_height;
  keys.gravity = ts * 0.0027222224f * step * r.gravity_scale;
  keys.jitter = r.jitter_amplitude;
  const bool unit_move = NearOne(k);
  const float move = unit_move ? 1.0f : AwayFromZero(k);
  const int32_t jitter_mode = r.jitter_mode;
  const bool ground_bounce = (bf & ef::kGroundBounce) != 0;
  const bool expire_on_ground = r.ground_contact != 0;
  const int32_t timeline_mode = r.timeline_mode;

  // Turns a point (or, with `velocity`, a vector) with the emitter about its position.
  auto turn = [&](float v[3], bool velocity) {
    const bool parent_on = parent_transform != nullptr;
    if (parent_on) {
      if (!velocity) {
        for (int i = 0; i < 3; ++i) v[i] -= parent_position[i];
      }
      if ((state_flags & f::kPreviousParentIdentity) == 0) effect_math::RotateBy33(v, previous_parent_inverse.m);
      if (velocity && (state_flags & f::kParentScaleOne) == 0) effect_math::UnscaleSafe(v, parent_scale);
    }
    if (!velocity) {
      for (int i = 0; i < 3; ++i) v[i] -= origin[i];
    }
    if ((state_flags & f::kPreviousLocalIdentity) == 0) effect_math::RotateBy33(v, previous_local_inverse.m);
    if ((state_flags & f::kLocalRotationIdentity) == 0) effect_math::RotateBy33(v, local_rotation.m);
    if (!velocity) {
      for (int i = 0; i < 3; ++i) v[i] += origin[i];
    }
    if (parent_on) {
      if (velocity && (state_flags & f::kParentScaleOne) == 0) effect_math::ScaleSafe(v, parent_scale);
      if ((state_flags & f::kParentRotationIdentity) == 0) effect_math::RotateBy33(v, parent_rotation.m);
      if (!velocity) {
        for (int i = 0; i < 3; ++i) v[i] += parent_position[i];
      }
    }
  };

  const int32_t live_at_start = live_particles;
  // Locals: particle stores could otherwise alias the instance's own counters.
  Particle* const ring = particles;
  const int32_t ring_size = capacity, newest = newest_particle;
  // Instances using none of the rarer features take a copy of the walk without them;
  // both copies do the same arithmetic in the same order.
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

      if (full && timeline_mode == 1) {
        if (timeline_running != 0) {
          const bool past = loop_end > 0 ? p.age > loop_end : p.age > p.lifetime;
          if (past) p.age = loop_start > 0 ? static_cast<int32_t>(loop_start) : 100;
        } else if (finish_now != 0) {
          p.age = loop_end > 0 ? static_cast<int32_t>(std::max<int64_t>(p.age, loop_end)) : p.lifetime;
        }
        if ((timeline_running != 0 || finish_now == 0) && loop_start_fired == 0 && p.age > loop_start) {
          loop_start_fired = 1;
          SpawnChildren(kChildOnLoopStart, &p);
        }
        if (timeline_running == 0 && loop_end_fired == 0 && p.age > loop_end) {
          loop_end_fired = 1;
          SpawnChildren(kChildOnLoopEnd, &p);
          for (int32_t c = 0; c < child_capacity; ++c) {
            EffectInstance* child = manager->ValidChild(children[c]);
            if (child != nullptr && child->child_trigger == kChildOnLoopStart) manager->ResetInstanceTree(*child);
          }
        }
      }

      if (p.age > p.lifetime) {
        ExpireParticle(p);
        continue;
      }

      #pragma GCC unroll 4
      for (int a = 0; a < 3; ++a) {
        p.previous_position[a] = p.position[a];
        p.position[a] += unit_move ? p.velocity[a] : p.velocity[a] * move;
      }

      if (full && !first) {
        if (follows) {
          #pragma GCC unroll 4
          for (int a = 0; a < 3; ++a) p.position[a] += delta[a];
          if (moves_previous) {
            #pragma GCC unroll 4
            for (int a = 0; a < 3; ++a) p.previous_position[a] += delta[a];
          }
        }
        if (emitter_space) {
          turn(p.position, false);
          if (moves_previous) turn(p.previous_position, false);
          turn(p.velocity, true);
        }
      }

      if (full && wrap) {
        #pragma GCC unroll 4
        for (int a = 0; a < 3; ++a) {
          if ((r.wrap_axes & (1u << a)) == 0) continue;
          if (p.position[a] < wrap_min[a]) {
            p.position[a] = wrap_max[a] - (wrap_min[a] - p.position[a]);
          } else if (p.position[a] > wrap_max[a]) {
            p.position[a] = wrap_min[a] + (p.position[a] - wrap_max[a]);
          }
        }
      }

      if (drag) {
        #pragma GCC unroll 4
        for (float& v : p.velocity) v *= drag_factor;
      }
      if (wind) {
        const float w = keys.wind * p.scale;
        #pragma GCC unroll 4
        for (int a = 0; a < 3; ++a) p.position[a] += keys.force[a] * w;
      }
      if (full && jitter && jitter_mode >= 0 && jitter_mode <= 3) {
        float j[3] = {shared_jitter[0], shared_jitter[1], shared_jitter[2]};
        if (jitter_mode <= 1) {
          for (float& c : j) c = (2.0f * random->NextFloat() - 1.0f) * keys.jitter;
        }
        float* target = (jitter_mode == 0 || jitter_mode == 2) ? p.position : p.velocity;
        #pragma GCC unroll 4
        for (int a = 0; a < 3; ++a) target[a] += j[a] * p.scale;
      }
      if (full && vortex) {
        float d[3] = {p.position[0] - vortex_centre[0], p.position[1] - vortex_centre[1],
                      p.position[2] - vortex_centre[2]};
        effect_math::RotateBy33(d, vortex_rotation);
        #pragma GCC unroll 4
        for (int a = 0; a < 3; ++a) p.position[a] = d[a] + vortex_centre[a];
      }
      if (full && attract) {
        const float d[3] = {attractor[0] - p.position[0], attractor[1] - p.position[1], attractor[2] - p.position[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (l > kEpsilon) {
          #pragma GCC unroll 4
          for (int a = 0; a < 3; ++a) p.velocity[a] += d[a] / l * pull / l;
        }
      }
      if (full && home && p.age > homing_start) {
        const float t = static_cast<float>(p.age - homing_start) / static_cast<float>(p.lifetime - homing_start);
        #pragma GCC unroll 4
        for (int a = 0; a < 3; ++a) p.position[a] += (homing[a] - p.position[a]) * t * t;
      }
      if (gravity) p.velocity[1] -= keys.gravity * p.scale;
      if (full && ground_bounce && p.velocity[1] < 0.0f && p.position[1] <= keys.ground) {
        if (expire_on_ground) {
          p.age = p.lifetime;
        } else {
          const float e = keys.restitution;
          p.velocity[0] *= e;
          p.velocity[2] *= e;
          p.velocity[1] = -p.velocity[1] * e;
          #pragma GCC unroll 4
          for (float& s : p.rotation_speed) s *= e;
          if (p.velocity[1] < 0.01f) {
            std::fill(p.velocity, p.velocity + 3, 0.0f);
            std::fill(p.rotation_speed, p.rotation_speed + 3, 0.0f);
          }
        }
      }
      if (full && emitter_space && (kind_bits & 4) != 0) {
        float o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if ((state_flags & f::kRecordRotationIdentity) == 0) std::copy(record_rotation.m, record_rotation.m + 9, o);
        const bool local = (state_flags & f::kLocalRotationIdentity) == 0;
        if (local) Multiply33(o, local_rotation.m, o);
        if (parent_transform != nullptr && (state_flags & f::kParentRotationIdentity) == 0) {
          Multiply33(o, parent_rotation.m, o);
        }
        std::copy(o, o + 9, p.orientation);
      }

      TrackVector(p.size, 2, keys.size[0], keys.size[1], keys.size[2], p.age, p.size_mid_time, p.lifetime);
      p.size[0] *= p.size_random;
      p.size[1] *= p.size_random;
      #pragma GCC unroll 4
      for (int a = 0; a < 3; ++a) p.rotation[a] += p.rotation_speed[a] * spin_factor;
      if (p.constant_colour == 0) {
        if (full && trail && p.age >= p.colour_mid_time) {
          const int64_t span = std::max<int64_t>(1, int64_t{p.lifetime} - emission_interval - p.colour_mid_time);
          const float t =
              std::min(1.0f, static_cast<float>(int64_t{p.age} - p.colour_mid_time) / static_cast<float>(span));
          effect_math::Lerp4(p.colour, keys.colour[1], keys.colour[2], t);
        } else {
          TrackVector(p.colour, 4, keys.colour[0], keys.colour[1], keys.colour[2], p.age, p.colour_mid_time,
                      p.lifetime);
        }
      }
      p.brightness = Track3(keys.brightness, p.age, p.brightness_mid_time, p.lifetime);
      if (p.flicker_depth > 0.0f && p.flicker_period > 1) {
        if (p.constant_colour != 0) p.colour[3] = 1.0f;
        const float phase = static_cast<float>(p.age % p.flicker_period) / static_cast<float>(p.flicker_period);
        const float c = std::cos(phase * kTwoPi + kPi);
        p.colour[3] = std::clamp(p.colour[3] - (c + 1.0f) * 0.5f * p.flicker_depth * p.colour[3], 0.0f, 1.0f);
      }
      if (full && light_track) {
        TrackVector(p.light_colour, 3, r.light_colour_start, r.light_colour_middle, r.light_colour_end, p.age,
                    p.light_mid_time, p.lifetime);
        p.light_range = Track3(r.light_range, p.age, p.light_mid_time, p.lifetime);
        p.light_intensity = Track3(r.light_intensity, p.age, p.light_mid_time, p.lifetime);
        p.light_outer_angle = Track3(r.spot_outer, p.age, p.light_mid_time, p.lifetime);
        p.light_inner_angle = Track3(r.spot_inner, p.age, p.light_mid_time, p.lifetime);
      }
      p.age = static_cast<int32_t>(std::min<int64_t>(int64_t{p.age} + age_step, 2147483647));
    }
  };
  const bool rare = timeline_mode == 1 || follows || emitter_space || wrap || jitter || vortex || attract || home ||
                    ground_bounce || trail || light_track;
  if (rare) {
    walk(std::true_type{});
  } else {
    walk(std::false_type{});
  }

  if (live_particles == 0 && scene_nodes != nullptr && scene_graph != nullptr) {
    for (int32_t i = 0; i < scene_node_count; ++i) {
      if (scene_node_registered[i] != 0 && scene_nodes[i] != nullptr) {
        qor::gfxt::PostRemoveNode(scene_graph, scene_nodes[i]);
        scene_node_registered[i] = 0;
      }
    }
  }
}

}  // namespace app::system
