#include "effects_sound/effects/effect_instance.h"

#include <algorithm>
#include <cmath>

#include "effects_sound/effects/effect_file.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "renderer/math_operations.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/util/thread_random.h"

namespace app::system {

namespace f = instance_flags;

namespace {

constexpr float kEpsilon = effect_math::kEpsilon;

bool AllZero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

void RotationFromEuler(Matrix33& out, const float euler[3]) {
  qor::math::Matrix34 m;
  qor::math::EulerToMatrix34(m, {euler[0], euler[1], euler[2]}, {0, 0, 0});
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r * 3 + c] = m.m[r][c];
  }
}

void Transpose(Matrix33& out, const Matrix33& in) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r * 3 + c] = in.m[c * 3 + r];
  }
}

// The inverse of a rotation: its transpose at unit scale, else the full inverse (left
// unchanged for a singular matrix).
void InverseRotation(Matrix33& out, const Matrix33& in, bool unit_scale) {
  if (unit_scale) {
    Transpose(out, in);
  } else {
    mirra::InvertMatrix33(out.m, in.m);
  }
}

// The previous rotation takes the current one's place: its identity bit, or its inverse.
void SavePrevious(uint32_t& flags, uint32_t identity, uint32_t previous_identity, const Matrix33& inverse,
                  Matrix33& previous) {
  if ((flags & identity) != 0) {
    flags |= previous_identity;
  } else {
    flags &= ~previous_identity;
    previous = inverse;
  }
}

// The identity bit for angles that are all zero, else the rotation and its inverse.
void BuildRotation(uint32_t& flags, uint32_t identity, bool zero, const float euler[3], bool unit_scale,
                   Matrix33& rotation, Matrix33& inverse) {
  if (zero) {
    flags |= identity;
    return;
  }
  flags &= ~identity;
  RotationFromEuler(rotation, euler);
  InverseRotation(inverse, rotation, unit_scale);
}

}  // namespace

int32_t SaturateToInt32(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

uint8_t KindBitsFor(int32_t k) {
  if (k < 0 || k > 11) return 0;
  uint8_t bits = 0;
  if (k == 1 || k == 7) bits |= 1;
  if (k >= 8) bits |= 2;
  if (k == 0 || k == 1 || k == 8) bits |= 4;
  if (k == 2 || k == 4 || k == 9) bits |= 8;
  if (k == 3 || k == 5 || k == 10) bits |= 16;
  if (k == 4 || k == 5 || k == 9 || k == 10) bits |= 32;
  if (k == 6 || k == 7 || k == 11) bits |= 64;
  return bits;
}

int32_t ComputeCapacity(const EffectRecord& r) {
  float life = static_cast<float>(r.duration != 0 && r.duration < r.lifetime ? r.duration : r.lifetime);
  if (r.emission_interval > 0) life = std::ceil(life / (static_cast<float>(r.emission_interval) + 1.0f));
  float c = std::ceil(r.emission_rate) * std::max(1.0f, life);
  c = std::min(2.0f * c, 6144.0f);
  // A rate that is not a number bounds nothing: one particle.
  if (!(c >= 1.0f)) return 1;
  return static_cast<int32_t>(c);
}

void ParentEulerAngles(const float m[3][4], float e[3]) {
  qor::math::Matrix34 matrix;
  std::copy(&m[0][0], &m[0][0] + 12, &matrix.m[0][0]);
  effect_math::MatrixToEuler(matrix, e);
}

bool EffectInstance::Init(EffectManager& owner, qor::gfxt::SceneGraph* graph, EffectFile* in_file,
                          uint32_t effect_id, qor::util::ThreadRandom* generator) {
  *this = EffectInstance();
  manager = &owner;
  depth = owner.next_child_depth;
  random = generator != nullptr ? generator : &qor::util::ThreadRandom::Get();
  scene_graph = graph;
  file = in_file;
  record = file != nullptr ? file->FindRecord(effect_id) : nullptr;
  if (record == nullptr) record = owner.FindRecord(effect_id, &file);
  if (record == nullptr) return false;
  allocator = file->allocator();
  priority = 255;
  kind_bits = KindBitsFor(record->particle_kind);

  if (AllZero(record->rotation)) {
    state_flags |= f::kRecordRotationIdentity;
  } else {
    state_flags &= ~f::kRecordRotationIdentity;
    RotationFromEuler(record_rotation, record->rotation);
  }
  if (AllZero(record->offset)) {
    state_flags |= f::kRecordOffsetZero;
  } else {
    state_flags &= ~f::kRecordOffsetZero;
  }
  const float* s = record->scale;
  if (s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f) {
    state_flags |= f::kRecordScaleOne;
  } else {
    state_flags &= ~f::kRecordScaleOne;
    record_scale = std::max(s[0], std::max(s[1], s[2]));
  }
  ends_by_itself = record->timeline_mode != 1 && record->duration != 0 ? 1 : 0;
  CreateBody();
  return true;
}

void EffectInstance::Kill() {
  timeline_running = 0;
  emitting = 0;
  for (int32_t i = 0; i < capacity && particles != nullptr; ++i) particles[i].alive = 0;
  live_particles = 0;
  RetireChildren();
}

void EffectInstance::RetireChildren() {
  for (int32_t k = 0; k < child_capacity && live_children > 0; ++k) {
    if (children[k] == 0) continue;
    if (manager->ValidChild(children[k]) != nullptr) {
      manager->RetireHandle(children[k]);
      --live_children;
    }
    children[k] = 0;
  }
  for (int32_t k = 0; k < child_capacity; ++k) children[k] = 0;
  live_children = 0;
}

void EffectInstance::Start() {
  if (!idle()) Kill();
  // Times are hundredths of a frame; records with huge or broken values saturate.
  const EffectRecord& r = *record;
  double t = -static_cast<double>(r.start_delay);
  if (r.start_delay_random > 0.0f) {
    t += SaturateToInt32(static_cast<double>(r.start_delay) * random->NextFloat() * r.start_delay_random);
  }
  time = SaturateToInt32(static_cast<double>(SaturateToInt32(t)) * 100.0);
  if (r.duration < 1) {
    duration = 0;
  } else {
    double d = r.duration;
    if (r.duration_random > 0.0f) d -= SaturateToInt32(d * random->NextFloat() * r.duration_random);
    duration = SaturateToInt32(std::max(SaturateToInt32(d), 1) * 100.0);
  }
  newest_particle = capacity - 1;
  emission_interval = 0;
  last_emission_time = 0;
  live_particles = 0;
  emission_accumulator = 0.0f;
  parent = nullptr;
  parent_particle = nullptr;
  for (uint32_t i = 0; i < kEffectChildEntries; ++i) {
    const EffectChildEntry& e = r.children[i];
    if (e.trigger == kChildOnStart && e.effect_id != kNoEffectId) CreateChild(i, nullptr);
  }
  previous_invalid = 1;
  drawn_this_frame = 0;
  timeline_running = 1;
  finish_now = loop_start_fired = loop_end_fired = 0;
  emitting = 1;
  first_emission_pending = 1;
}

void EffectInstance::SpawnChildren(uint32_t trigger, Particle* particle) {
  for (uint32_t i = 0; i < kEffectChildEntries; ++i) {
    const EffectChildEntry& e = record->children[i];
    if (e.trigger != trigger || e.effect_id == kNoEffectId) continue;
    CreateChild(i, particle);
    if (trigger > kChildOnEmissionEnd) break;
  }
}

void EffectInstance::CreateChild(uint32_t entry_index, Particle* particle) {
  const EffectChildEntry& e = record->children[entry_index];
  const bool per_particle = e.trigger == kChildOnParticleBirth || e.trigger == kChildOnParticleDeath;
  if (per_particle && particle == nullptr) return;
  const int64_t s = per_particle ? 8 + (particle - particles) : entry_index;
  if (s < 0 || s >= child_capacity) return;
  if (children[s] != 0) {
    if (manager->ValidChild(children[s]) != nullptr) {
      manager->RetireHandle(children[s]);
      --live_children;
    }
    children[s] = 0;
  }
  // A chain of children ends at a fixed depth, so a record that names itself cannot
  // fill the table.
  if (depth >= EffectManager::kMaxChildDepth) return;
  manager->next_child_depth = static_cast<uint8_t>(depth + 1);
  const EffectInstanceHandle handle =
      manager->CreateInstance(scene_graph, file, e.effect_id, 0, 0, 0, random, priority, true);
  manager->next_child_depth = 0;
  children[s] = handle;
  EffectInstance* child = manager->GetInstance(handle);
  if (child == nullptr) return;
  child->parent = this;
  child->child_trigger = e.trigger;
  if (s >= 8) {
    child->parent_particle = particle;
    child->inherit_velocity = e.inherit_velocity;
  }
  if (ground_height_locked != 0) manager->SetGroundHeight(*child, ground_height);
  manager->SetRenderFlags(*child, render_flag_a, render_flag_b);
  ++live_children;
  if (e.trigger == kChildOnParticleDeath) child->SetOrigin(particle->position);
  manager->SetRotation(*child, local_euler);
  manager->SetScale(*child, local_scale);
  manager->SetTimeScale(*child, time_scale);
  manager->SetEmissionScale(*child, emission_scale);
  if ((state_flags & f::kColourSet) != 0) manager->SetColor(*child, colour);
}

void EffectInstance::SetOrigin(const float value[3]) {
  std::copy(value, value + 3, origin);
  if (AllZero(value)) {
    state_flags |= f::kOriginZero;
  } else {
    state_flags &= ~f::kOriginZero;
  }
}

void EffectInstance::UpdateParentTerms() {
  if (parent_transform != nullptr) {
    float m[3][4];
    std::copy(&parent_transform->m[0][0], &parent_transform->m[0][0] + 12, &m[0][0]);
    float len[3];
    for (int c = 0; c < 3; ++c) len[c] = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
    if (std::fabs(len[0] - 1.0f) <= kEpsilon && std::fabs(len[1] - 1.0f) <= kEpsilon &&
        std::fabs(len[2] - 1.0f) <= kEpsilon) {
      state_flags |= f::kParentScaleOne;
      parent_scale[0] = parent_scale[1] = parent_scale[2] = 1.0f;
      parent_scale_max = 1.0f;
    } else {
      state_flags &= ~f::kParentScaleOne;
      for (int c = 0; c < 3; ++c) {
        parent_scale[c] = len[c];
        const float d = std::max(len[c], kEpsilon);
        for (int r = 0; r < 3; ++r) m[r][c] /= d;
      }
      parent_scale_max = std::max(len[0], std::max(len[1], len[2]));
    }
    ParentEulerAngles(m, parent_euler);
    for (int r = 0; r < 3; ++r) parent_position[r] = m[r][3];
  } else if ((state_flags & f::kParentLost) != 0) {
    parent_scale[0] = parent_scale[1] = parent_scale[2] = 1.0f;
    parent_scale_max = 1.0f;
    std::fill(parent_euler, parent_euler + 3, 0.0f);
    std::fill(parent_position, parent_position + 3, 0.0f);
    state_flags = (state_flags & ~f::kParentLost) | f::kParentRotationIdentity | f::kPreviousParentIdentity |
                  f::kParentScaleOne;
  }
  if (parent_transform == nullptr) return;
  if (first_emission_pending == 0) {
    SavePrevious(state_flags, f::kParentRotationIdentity, f::kPreviousParentIdentity, parent_inverse,
                 previous_parent_inverse);
  }
  BuildRotation(state_flags, f::kParentRotationIdentity, AllZero(parent_euler), parent_euler,
                (state_flags & f::kParentScaleOne) != 0, parent_rotation, parent_inverse);
}

void EffectInstance::UpdateLocalRotation() {
  if ((state_flags & (f::kLocalRotationChanged | f::kLocalRotationRebuilt)) == 0) return;
  if (previous_invalid == 0) {
    SavePrevious(state_flags, f::kLocalRotationIdentity, f::kPreviousLocalIdentity, local_inverse,
                 previous_local_inverse);
  }
  if ((state_flags & f::kLocalRotationChanged) == 0) {
    state_flags &= ~f::kLocalRotationRebuilt;
    return;
  }
  BuildRotation(state_flags, f::kLocalRotationIdentity, (state_flags & f::kLocalEulerZero) != 0, local_euler,
                (state_flags & f::kLocalScaleOne) != 0, local_rotation, local_inverse);
  state_flags = (state_flags & ~f::kLocalRotationChanged) | f::kLocalRotationRebuilt;
}

void EffectInstance::UpdateChildren() {
  int32_t seen = 0;
  for (int32_t k = 0; k < child_capacity && seen < live_children; ++k) {
    EffectInstance* child = manager->ValidChild(children[k]);
    if (child == nullptr) continue;
    ++seen;
    if (child->idle()) {
      manager->RetireHandle(children[k]);
      children[k] = 0;
      --live_children;
      --seen;
      continue;
    }
    if (k < 8) {
      if (child->parent_transform != parent_transform) {
        child->parent_transform = parent_transform;
        if (parent_transform == nullptr) child->state_flags |= f::kParentLost;
      }
    } else if (child->inherit_velocity != 0 && child->parent_particle != nullptr) {
      std::copy(child->parent_particle->velocity, child->parent_particle->velocity + 3, child->inherited_velocity);
    }
    if (child->child_trigger != kChildOnParticleDeath) {
      if (k < 8) {
        child->SetOrigin(origin);
      } else if (child->parent_particle != nullptr) {
        child->SetOrigin(child->parent_particle->position);
      }
    }
    child->Update();
  }
}

void EffectInstance::Update() {
  if (idle()) return;
  UpdateParentTerms();
  UpdateLocalRotation();
  // Emission end.
  if (emitting != 0 && (record->emission_rate < kEpsilon || first_emission_pending == 0) && duration > 0 &&
      duration <= time) {
    emitting = 0;
    SpawnChildren(kChildOnEmissionEnd, nullptr);
  }
  UpdateEmission();
  if (live_particles > 0) UpdateParticles();
  UpdateChildren();
  if (parent_transform != nullptr) std::copy(parent_position, parent_position + 3, previous_parent_position);
  std::copy(origin, origin + 3, previous_origin);
  previous_invalid = 0;
  drawn_this_frame = 0;
  time = SaturateToInt32(static_cast<double>(time) + SaturateToInt32(time_scale * 100.0 * manager->frame_step));
}

}  // namespace app::system
