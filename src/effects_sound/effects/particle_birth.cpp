// The birth of particles: the emission accumulator of an effect instance, and each new
// particle's lifetime, place on the emitter shape, velocity, orientation and the start
// of its tracks. The random draws keep one fixed order per particle.
#include <algorithm>
#include <cmath>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "effects_sound/effects/particle_math.h"
#include "runtime/util/thread_random.h"
#include "scene/models/model_node.h"

namespace app::system {

namespace f = instance_flags;
namespace ef = effect_flags;
using namespace particle_math;

namespace {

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

// The emitter-space start of a particle and the angles its velocity starts from.
struct BirthPlace {
  float pos[3] = {0, 0, 0};
  float phi = 0.0f;         // azimuth of the velocity
  float theta0 = 0.0f;      // lower bound of the spread
  float ring_angle = 0.0f;  // the ring shape's angle
};

// Shape 1: within a half-ellipsoid shell, denser towards the outside.
void SphereShellPlace(qor::util::ThreadRandom& random, const EffectRecord& r, BirthPlace& at) {
  const float* e = r.emitter_radii;
  const float theta = random.NextFloat() * kPi + kPi / 2;
  const float u = random.NextFloat();
  float d = 1.0f - u * u * u;
  d = d + (1.0f - d) * r.emitter_inner_ratio;
  at.pos[0] = -std::sin(at.phi) * std::cos(theta) * d * e[0];
  at.pos[1] = -std::sin(theta) * d * e[1];
  at.pos[2] = -std::cos(at.phi) * std::cos(theta) * d * e[2];
}

// Shape 2: within a cylinder about y, outside the inner ratio.
void CylinderPlace(qor::util::ThreadRandom& random, const EffectRecord& r, BirthPlace& at) {
  const float* e = r.emitter_radii;
  const float fill = r.emitter_inner_ratio;
  const float w = random.NextFloat();
  const float rad = std::sqrt(fill * fill * (1.0f - w) + w);
  at.pos[0] = std::sin(at.phi) * rad * e[0];
  at.pos[1] = (2.0f * random.NextFloat() - 1.0f) * e[1];
  at.pos[2] = std::cos(at.phi) * rad * e[2];
}

// Shape 3: near a face of a box, the face's axis drawn at random.
void BoxPlace(qor::util::ThreadRandom& random, const EffectRecord& r, BirthPlace& at) {
  const float* e = r.emitter_radii;
  const float u1 = random.NextFloat(), u2 = random.NextFloat(), u3 = random.NextFloat();
  const float t = u3 * (1.0f - r.emitter_inner_ratio);
  const uint32_t axis = random.NextU32() % 3;
  const float others[2] = {u1, u2};
  for (int i = 0, o = 0; i < 3; ++i) at.pos[i] = static_cast<uint32_t>(i) == axis ? e[i] - e[i] * t : others[o++] * e[i];
  for (float& c : at.pos) {
    if ((random.NextU32() & 1) != 0) c = -c;
  }
}

// Shape 4: evenly along x, one point per batch index.
void LinePlace(const EffectRecord& r, int32_t b, int32_t line_points, BirthPlace& at) {
  at.pos[0] = (static_cast<float>(b) / static_cast<float>(line_points - 1)) * 2.0f * r.emitter_radii[0] -
              r.emitter_radii[0];
}

// Shape 5: evenly around a ring about y.
void RingPlace(const EffectRecord& r, int32_t b, int32_t line_points, BirthPlace& at) {
  at.ring_angle = (static_cast<float>(b) / static_cast<float>(line_points)) * kTwoPi;
  at.pos[0] = std::sin(at.ring_angle) * r.emitter_radii[0];
  at.pos[2] = std::cos(at.ring_angle) * r.emitter_radii[2];
}

// Shape 6: one piece of the slot's model per batch index, leaving in its own direction.
void ModelPiecePlace(const EffectInstance& e, int32_t slot, int32_t b, BirthPlace& at) {
  at.theta0 = 0.0f;
  if (e.model_nodes == nullptr || slot >= e.model_node_count) return;
  const qor::node::ModelNode& model = e.model_nodes[slot];
  if (static_cast<int64_t>(b) >= static_cast<int64_t>(model.nodes.size()) - 1) return;
  const float* p = model.nodes[static_cast<uint32_t>(b)].position;
  std::copy(p, p + 3, at.pos);
  const float yaw = (std::fabs(at.pos[0]) <= kEpsilon && std::fabs(at.pos[2]) <= kEpsilon)
                        ? 0.0f
                        : std::atan2(at.pos[0], at.pos[2]);
  const float h = at.pos[2] * std::cos(yaw) + at.pos[0] * std::sin(yaw);
  const float pitch =
      (std::fabs(h) <= kEpsilon && std::fabs(at.pos[1]) <= kEpsilon) ? 0.0f : std::atan2(h, at.pos[1]);
  at.phi = yaw;
  at.theta0 = pitch * std::max(e.record->spread_min, e.record->spread_max) / (kPi / 2);
}

// The lifetime in hundredths of a frame: the record's less its random part, or a bound
// model's longest motion.
int32_t BirthLifetime(const EffectInstance& e, int32_t slot) {
  const EffectRecord& r = *e.record;
  double life = r.lifetime;
  if (r.lifetime_random > 0.0f) {
    life -= SaturateToInt32(static_cast<double>(r.lifetime) * e.random->NextFloat() * r.lifetime_random);
  }
  if (r.timeline_mode != 2 && e.model_nodes != nullptr && slot < e.model_node_count) {
    // A model with a bound clip lives as long as its longest motion; one without keeps
    // the record lifetime.
    const float longest = qor::motion::GetLongestMotion(e.model_nodes[slot].players);
    if (longest > 0.0f) life = SaturateToInt32(static_cast<double>(longest) * 60.0);
  }
  return SaturateToInt32(std::max(SaturateToInt32(life), 1) * 100.0);
}

// The orientation of a model particle: the record's, then the local and parent rotation
// unless the record keeps them out of births.
void BirthOrientation(const EffectInstance& e, Particle& p) {
  const uint32_t bf = e.record->behaviour_flags;
  float o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if ((e.state_flags & f::kRecordRotationIdentity) == 0) std::copy(e.record_rotation.m, e.record_rotation.m + 9, o);
  const bool local = (e.state_flags & f::kLocalRotationIdentity) == 0;
  const bool parent_on = e.parent_transform != nullptr && (bf & ef::kNoBirthRotation) == 0 &&
                         (e.state_flags & f::kParentRotationIdentity) == 0;
  if (parent_on) {
    if (local) Multiply33(o, e.local_rotation.m, o);
    Multiply33(o, e.parent_rotation.m, o);
  } else if (local && (e.parent_transform == nullptr || (bf & ef::kNoBirthRotation) == 0)) {
    Multiply33(o, e.local_rotation.m, o);
  }
  std::copy(o, o + 9, p.orientation);
}

// The size track's start, its middle time and the particle's random size factor.
void BirthSize(qor::util::ThreadRandom& random, const EffectRecord& r, Particle& p, float scale) {
  std::copy(r.size_start, r.size_start + 2, p.size);
  p.size_mid_time = ScaledTime(r.size_middle_time, p.lifetime);
  p.size_random = 1.0f - random.NextFloat() * r.size_random;
  p.scale = scale;
}

// Start rotation and spin, each with its random part, and a random spin sign.
void BirthRotation(qor::util::ThreadRandom& random, const EffectRecord& r, Particle& p) {
  const uint32_t bf = r.behaviour_flags;
  for (int i = 0; i < 3; ++i) {
    p.rotation[i] = r.start_rotation[i];
    if ((bf & (ef::kRandomRotationX << i)) != 0) {
      p.rotation[i] += (2.0f * random.NextFloat() - 1.0f) * r.start_rotation_random[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    p.rotation_speed[i] = r.rotation_speed[i];
    if (r.rotation_speed_random[i] > 0.0f) {
      p.rotation_speed[i] -= r.rotation_speed[i] * random.NextFloat() * r.rotation_speed_random[i];
    }
  }
  if ((bf & ef::kRandomSpinSign) != 0) {
    for (float& s : p.rotation_speed) {
      if ((random.NextU32() & 1) != 0) s = -s;
    }
  }
}

// The colour, brightness and light tracks' starts and middle times.
void BirthColourAndLight(const EffectRecord& r, Particle& p, bool constant) {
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
}

// Flicker depth and period (hundredths of a frame, at least 2), each less a random part.
void BirthFlicker(qor::util::ThreadRandom& random, const EffectRecord& r, Particle& p) {
  p.flicker_depth = r.flicker_depth;
  if (r.flicker_depth_random > 0.0f) p.flicker_depth -= r.flicker_depth * random.NextFloat() * r.flicker_depth_random;
  int32_t period = SaturateToInt32(static_cast<double>(r.flicker_period) * 100.0);
  if (r.flicker_period_random > 0.0f) {
    period = SaturateToInt32(static_cast<double>(period) -
                             SaturateToInt32(static_cast<double>(period) * random.NextFloat() *
                                             r.flicker_period_random));
  }
  p.flicker_period = std::max(period, 2);
}

// A random frame of the texture grid when asked for, and random scroll offsets.
void BirthTexture(qor::util::ThreadRandom& random, const EffectRecord& r, Particle& p) {
  p.texture_frame = 0;
  if ((r.grid_columns > 1 || r.grid_rows > 1) && (r.behaviour_flags & ef::kRandomFrame) != 0) {
    const int64_t cells = int64_t{r.grid_columns} * r.grid_rows;
    p.texture_frame = cells >= 2 ? static_cast<int32_t>(random.NextU32() % static_cast<uint64_t>(cells)) : 0;
  }
  for (int i = 0; i < 2; ++i) {
    if (std::fabs(r.scroll_speed[i]) > kEpsilon) p.uv_offset[i] = (2.0f * random.NextFloat() - 1.0f) * 0.5f;
  }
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
  // The whole count leaves the accumulator; one batch spawns at most what the ring holds
  // (more would only replace particles born in the same batch), and what a broken rate or
  // a long catch-up asked beyond that is dropped, not carried into later emissions.
  const float whole = std::trunc(emission_accumulator);
  emission_accumulator -= whole;
  if (!(emission_accumulator == emission_accumulator)) emission_accumulator = 0.0f;
  const int32_t n = std::min(SaturateToInt32(whole), std::max(capacity, 0));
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

namespace {

// The start on the emitter's shape (emitter space), with the angles the velocity uses.
BirthPlace EmitterPlace(const EffectInstance& e, int32_t slot, int32_t b, int32_t line_points) {
  const EffectRecord& r = *e.record;
  BirthPlace at;
  at.phi = e.random->NextFloat() * kTwoPi;
  at.theta0 = r.spread_min;
  switch (r.emitter_shape) {
    case 1:
      SphereShellPlace(*e.random, r, at);
      break;
    case 2:
      CylinderPlace(*e.random, r, at);
      break;
    case 3:
      BoxPlace(*e.random, r, at);
      break;
    case 4:
      LinePlace(r, b, line_points, at);
      break;
    case 5:
      RingPlace(r, b, line_points, at);
      break;
    case 6:
      ModelPiecePlace(e, slot, b, at);
      break;
    default:
      break;
  }
  return at;
}

// The start velocity: the inherited one, or the record's speed (less its random part)
// along (0, 1, 0) turned by the spread, the azimuth, the record's direction and the ring
// angle, then to world space.
void BirthVelocity(const EffectInstance& e, const BirthPlace& at, Particle& p) {
  const EffectRecord& r = *e.record;
  if (e.inherit_velocity != 0) {
    std::copy(e.inherited_velocity, e.inherited_velocity + 3, p.velocity);
    p.azimuth = 0.0f;
    return;
  }
  const float theta = e.random->NextFloat() * (r.spread_max - at.theta0) + at.theta0;
  p.azimuth = at.phi;
  float d[3] = {0, 1, 0};
  TurnX(d, theta);
  TurnY(d, at.phi);
  TurnX(d, r.direction_angle_a);
  TurnY(d, r.direction_angle_b);
  if (r.emitter_shape == 5) TurnY(d, at.ring_angle);
  float speed = r.speed;
  if (r.speed_random > 0.0f) speed -= e.random->NextFloat() * r.speed_random * r.speed;
  Scale3(d, speed);
  e.EmitterToWorld(d, false, true);
  std::copy(d, d + 3, p.velocity);
}

}  // namespace

void EffectInstance::SpawnParticles(int32_t n) {
  if (n <= 0 || particles == nullptr || capacity <= 0) return;
  const EffectRecord& r = *record;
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
    p.lifetime = BirthLifetime(*this, newest_particle);

    BirthPlace at = EmitterPlace(*this, newest_particle, b, line_points);
    EmitterToWorld(at.pos, true, true);
    std::copy(at.pos, at.pos + 3, p.position);
    std::copy(at.pos, at.pos + 3, p.previous_position);
    BirthVelocity(*this, at, p);
    if ((kind_bits & 4) != 0) BirthOrientation(*this, p);

    BirthSize(*random, r, p, inst_scale);
    BirthRotation(*random, r, p);
    BirthColourAndLight(r, p, constant);
    BirthFlicker(*random, r, p);
    BirthTexture(*random, r, p);
    SpawnChildren(kChildOnParticleBirth, &p);
  }
}

}  // namespace app::system
