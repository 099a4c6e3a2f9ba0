#include "entity/animation/animation_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/animation/animation_set.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/quaternion.h"
#include "scene/nodes/control_node.h"

namespace core {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kFramesPerSecond = 60.0f;

using qor::math::Quaternion;

Quaternion Q(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }
void Store(float out[4], const Quaternion& q) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

void Slerp(float out[4], const float a[4], const float b[4], float t) {
  Quaternion r;
  qor::math::QuaternionSlerp(r, Q(a), Q(b), t);
  Store(out, r);
}

}  // namespace

using Layer = EntityAnimation::AnimationLayer;

Layer::AnimationLayer(AnimationSet* owner, void* image, uint64_t size, uint32_t count)
    : set(owner),
      motion_data(image, size),
      motion_image(image),
      players(new FigureAnimationPlayer[count]),
      player_clips(new PlayerClip[count]),
      player_count(count) {}

Layer::~AnimationLayer() { Unbind(); }

void Layer::BindNodes(EntityFigure* figure, const NodePose* base_pose) {
  const uint32_t n = set->node_count;
  base_pose_ = base_pose;
  node_blender.Initialize(n, player_count);
  node_blender.rest = base_pose;
  for (uint32_t k = 0; k < player_count; ++k) {
    FigureAnimationPlayer& p = players[k];
    p.BindNodes(&motion_data, figure, base_pose);
    player_clips[k] = {};
    qor::motion::BlendLayer layer;
    layer.element_count = std::min(n, p.node_count);
    layer.cursors = p.node_cursors.data();
    layer.flags = p.node_masks.data();
    layer.rest = base_pose;
    qor::motion::SetBlendLayer(node_blender, k, layer);
  }
  clip_states.assign(set->clip_slot_count, kClipFree);
  if (set->root_index < n) {
    root = std::make_unique<RootMotionRecord>();
    *root = {};
    std::fill(root->scale, root->scale + 3, 1.0f);
  }
  snapshot_pose.assign(n, NodePose{});
  node_samples.resize(n);
  for (uint32_t j = 0; j < n; ++j) node_samples[j] = {base_pose[j], 0, 0};
  nodes_bound_ = true;
}

void Layer::BindMaterials(const float* material_base) {
  const uint32_t m = set->material_count;
  if (m == 0 || !nodes_bound_) return;
  material_base_ = material_base;
  material_blender.Initialize(m, player_count);
  material_blender.rest = material_base;
  for (uint32_t k = 0; k < player_count; ++k) {
    FigureAnimationPlayer& p = players[k];
    p.PrepareMaterials(material_base);
    p.materials_bound = 0;
    qor::motion::MaterialBlendLayer layer;
    layer.element_count = std::min(m, p.material_count);
    layer.cursors = p.material_cursors.data();
    layer.masks = p.material_masks.data();
    layer.rest = material_base;
    qor::motion::SetBlendLayer(material_blender, k, layer);
  }
  // A motion already playing keeps its players' weights: the materials blend with them
  // from this step on, not only after the next re-weighting.
  if (node_blender.weights != nullptr && material_blender.weights != nullptr) {
    for (uint32_t k = 0; k < player_count && k < node_blender.layer_count; ++k) {
      material_blender.weights[k] = node_blender.weights[k];
      material_blender.times[k] = node_blender.times[k];
    }
  }
  snapshot_materials.assign(uint64_t{m} * 32, 0.0f);
  material_samples.resize(m);
  for (uint32_t j = 0; j < m; ++j) {
    std::memcpy(material_samples[j].values, material_base + uint64_t{j} * 32, sizeof material_samples[j].values);
    material_samples[j].mask = material_samples[j].new_mask = 0;
  }
  materials_bound_ = true;
}

void Layer::Unbind() {
  StopMotion();
  for (uint32_t k = 0; k < player_count; ++k) {
    players[k].Release();
    players[k].SetClipByIndex(-1, false);
  }
  material_blender.Release();
  node_blender.Release();
  node_samples = {};
  material_samples = {};
  snapshot_pose = {};
  snapshot_materials = {};
  clip_states = {};
  root.reset();
  base_pose_ = nullptr;
  material_base_ = nullptr;
  nodes_bound_ = materials_bound_ = false;
  idle = 1;
}

bool Layer::Play(uint32_t id, bool force, uint32_t transition_flags, uint32_t loop_mode, float fade_in_frames,
                 float start_position) {
  if (motion.valid() && id == motion_id && !force) return false;
  MotionDefinition def;
  if (!set->FindMotion(id, &def)) {
    flags |= kStopRequested;
    return true;
  }
  float fade_frames = fade_in_frames;
  float start = start_position;
  if (transition_flags != 0 && def.row_count() > 0) {
    int32_t row = def.FindRow(motion_id);
    if (row < 0 && def.SourceId(0) == 0) row = 0;
    if (row >= 0) {
      if (transition_flags & 1) fade_frames = static_cast<float>(def.RowFade(static_cast<uint32_t>(row)));
      if (transition_flags & 2) start = def.RowStart(static_cast<uint32_t>(row));
    }
  }
  if (start < 0.0f) start = motion.valid() ? position : 0.0f;
  cross_fade_elapsed = 0.0f;
  cross_fade_duration = idle ? 0.0f : fade_frames;
  StopMotion();
  motion_id = id;
  motion = def;
  speed = weight = fade = 1.0f;
  position = start;
  fade_out_start = fade_out_duration = 0.0f;
  fade_out_start_known = 0;
  idle = 0;
  root_mode = 0;
  if (default_root_mode != 3) {
    if (def.root_mode() < 3) {
      root_mode = def.root_mode();
    } else if (default_root_mode < 3) {
      root_mode = default_root_mode;
    }
    if (root_mode == 2) root_flags |= 1;
  }
  if (loop_mode == 1) {
    flags &= static_cast<uint8_t>(~kLoop);
  } else if (loop_mode == 2 || def.loops()) {
    flags |= kLoop;
  } else {
    flags &= static_cast<uint8_t>(~kLoop);
  }
  for (uint32_t k = 0; k < def.param_count(); ++k) {
    params[k] = {def.ParamIndex(k), def.ParamMinimum(k), def.ParamMaximum(k), 0.0f};
  }
  for (uint32_t k = def.param_count(); k < kMaxBlendParams; ++k) params[k] = {};
  std::fill(clip_states.begin(), clip_states.begin() + std::min<size_t>(def.clip_count(), clip_states.size()),
            kClipFree);
  for (uint32_t k = 0; k < player_count; ++k) player_clips[k].clip = -1;
  return true;
}

void Layer::FadeOut(float frames) {
  if (frames < kEpsilon) flags |= kStopRequested;
  fade_elapsed = 0.0f;
  fade_duration = -frames;
}

void Layer::ReleasePlayer(uint32_t k) {
  PlayerClip& pc = player_clips[k];
  if (pc.clip >= 0 && static_cast<size_t>(pc.clip) < clip_states.size()) clip_states[pc.clip] = kClipFree;
  pc.clip = -1;
  if (node_blender.weights != nullptr) node_blender.weights[k] = 0.0f;
  if (material_blender.weights != nullptr) material_blender.weights[k] = 0.0f;
}

void Layer::StopMotion() {
  if (motion.valid()) {
    for (uint32_t k = 0; k < player_count; ++k) {
      if (player_clips[k].clip >= 0) ReleasePlayer(k);
    }
  }
  flags = 0;
  root_flags = static_cast<uint8_t>((root_flags & 1) << 1);
  motion_id = 0;
  motion = {};
  max_loops = loop_count = 0;
  fade = position = 0.0f;
  fade_out_start = fade_out_duration = fade_elapsed = fade_duration = 0.0f;
  fade_out_start_known = 0;
}

void Layer::ResetToBase(uint32_t* mask) {
  uint32_t m = 0;
  const uint32_t r = set->root_index;
  if (root != nullptr && (root_flags & 2) != 0 && r < node_samples.size()) {
    for (int c = 0; c < 3; ++c) {
      root->delta_translation[c] = node_samples[r].pose.translation[c] - base_pose_[r].translation[c];
    }
    m = kTranslation;
  }
  for (size_t j = 0; j < node_samples.size(); ++j) {
    snapshot_pose[j] = node_samples[j].pose;
    node_samples[j] = {base_pose_[j], 0, 0};
  }
  for (size_t j = 0; j < material_samples.size(); ++j) {
    std::memcpy(&snapshot_materials[j * 32], material_samples[j].values, sizeof material_samples[j].values);
    std::memcpy(material_samples[j].values, material_base_ + j * 32, sizeof material_samples[j].values);
    material_samples[j].mask = material_samples[j].new_mask = 0;
  }
  if (mask != nullptr) *mask = m;
}

float Layer::FractionOfMotion(float frames) const {
  if (!motion.valid() || reference_player >= player_count) return 0.0f;
  const float r = player_clips[reference_player].rate;
  if (!(r > 0.0f)) return 0.0f;
  const FigureAnimationPlayer& p = players[reference_player];
  const float length = player_clips[reference_player].clip >= 0 && p.clip != nullptr ? p.clip->length : 0.0f;
  const float total = length * kFramesPerSecond / r;
  if (!(total > 0.0f)) return 1.0f;
  return std::min(frames / total, 1.0f);
}

bool Layer::Step(Entity* entity, float step) {
  if (motion.valid()) {
    if (fade_out_start_known != 0 && position >= fade_out_start) {
      const float d = fade_out_duration;
      if (d < kEpsilon) flags |= kStopRequested;
      fade_out_duration = fade_elapsed = 0.0f;
      fade_duration = -d;
      fade_out_start = 0.0f;
      fade_out_start_known = 0;
    }
    if (fade_duration != 0.0f) {
      fade_elapsed += step;
      float f = fade_elapsed / fade_duration;
      if (fade_duration > 0.0f) {
        if (f >= 1.0f) {
          f = 1.0f;
          fade_duration = 0.0f;
        }
      } else {
        f += 1.0f;
        if (f <= 0.0f) flags |= kStopRequested;
      }
      fade = f;
    }
    if (flags & kStopRequested) {
      StopMotion();
      ResetToBase(nullptr);
      flags |= kStarted;
      return true;
    }
    bool first = false;
    uint32_t mask = 0;
    if ((flags & kStarted) == 0) {
      ResetToBase(&mask);
      first = true;
    }
    const bool has_materials = set->material_count != 0 && materials_bound_;
    if (nodes_bound_) {
      UpdateClips(step, has_materials);
      if (fade_out_start_known == 0 && fade_out_duration > 0.0f) {
        fade_out_start = FractionOfMotion(14.0f) == 0.0f ? position : 1.0f - FractionOfMotion(fade_out_duration);
        fade_out_start_known = 1;
      }
      for (uint32_t k = 0; k < player_count; ++k) {
        if (player_clips[k].clip < 0) continue;
        players[k].Update(players[k].clock.time);
        node_blender.times[k] = players[k].clock.time;
        if (has_materials) material_blender.times[k] = players[k].clock.time;
      }
      const int32_t only = SolePlayer();
      if (only >= 0) {
        SampleSolePlayer(static_cast<uint32_t>(only));
      } else {
        node_blender.Blend();
      }
      if (has_materials) material_blender.Blend();
      for (size_t j = 0; only < 0 && j < node_samples.size(); ++j) {
        NodeSample& s = node_samples[j];
        const uint8_t m = node_blender.result_flags[j];
        s.new_mask = m;
        if (m == 0) continue;
        const NodePose& o = node_blender.output[j];
        for (int c = 0; c < 3; ++c) {
          if (m & (1u << c)) s.pose.translation[c] = o.translation[c];
          if (m & (8u << c)) s.pose.scale[c] = o.scale[c];
        }
        if (m & kRotation) std::memcpy(s.pose.rotation, o.rotation, sizeof o.rotation);
        if (m & kVisibility) s.pose.visible = o.visible;
      }
      if (has_materials) {
        for (size_t j = 0; j < material_samples.size(); ++j) {
          MaterialSample& s = material_samples[j];
          const uint32_t m = material_blender.result_masks[j];
          s.new_mask = m;
          const float* o = material_blender.output + j * 32;
          for (int c = 0; c < 32; ++c) {
            if (m & (1u << c)) s.values[c] = o[c];
          }
        }
      }
      CrossFade(entity, (flags & (kEnded | kPaused)) != 0 ? 0.0f : step, first, mask);
      for (NodeSample& s : node_samples) {
        s.mask |= s.new_mask;
        s.new_mask = 0;
      }
      for (MaterialSample& s : material_samples) {
        s.mask |= s.new_mask;
        s.new_mask = 0;
      }
    }
  }
  const bool notify = (flags & kStarted) == 0;
  flags |= kStarted;
  return notify;
}

int32_t Layer::SolePlayer() const {
  int32_t only = -1;
  for (uint32_t k = 0; k < player_count; ++k) {
    const float w = node_blender.weights[k];
    if (!(w > 0.0f)) continue;
    if (only >= 0 || w < 1.0f) return -1;
    only = static_cast<int32_t>(k);
  }
  return only;
}

// One player at full weight: its samples are the blend, taken without the blender.
void Layer::SampleSolePlayer(uint32_t k) {
  FigureAnimationPlayer& p = players[k];
  const float time = node_blender.times[k];
  const uint32_t n = std::min<uint32_t>(p.node_count, static_cast<uint32_t>(node_samples.size()));
  for (NodeSample& s : node_samples) s.new_mask = 0;
  for (uint32_t j : p.active_nodes) {
    if (j >= n) continue;
    const uint8_t m = p.node_masks[j];
    NodeSample& s = node_samples[j];
    s.new_mask = m;
    if (m == 0) continue;
    qor::motion::TrackCursor* c = &p.node_cursors[uint64_t{j} * FigureAnimationPlayer::kNodeChannels];
    // A channel's bit is set only when its track has keys.
    for (int x = 0; x < 3; ++x) {
      if (m & (1u << x)) c[x].EvaluateScalar(&s.pose.translation[x], time);
      if (m & (8u << x)) c[3 + x].EvaluateScalar(&s.pose.scale[x], time);
    }
    if (m & kRotation) {
      float q[4];
      c[6].EvaluateQuaternion(q, time);
      const float sign = q[3] < 0.0f ? -1.0f : 1.0f;  // as a slerp from the identity picks it
      for (int x = 0; x < 4; ++x) s.pose.rotation[x] = sign * q[x];
    }
    if (m & kVisibility) s.pose.visible = static_cast<int32_t>(qor::motion::FindStepKey(c[7], time)) >= 1 ? 1 : 0;
  }
}

bool Layer::InRange(uint32_t c) const {
  for (uint32_t k = 0; k < motion.param_count(); ++k) {
    const ClipRange r = motion.Range(c, k);
    if (params[k].value < r.low || params[k].value > r.high) return false;
  }
  return true;
}

void Layer::UpdateClips(float step, bool has_materials) {
  bool reselect = (flags & kStarted) == 0;
  bool reweight = reselect || (flags & kReweight) != 0;
  flags &= static_cast<uint8_t>(~kReweight);
  const uint32_t pc = motion.param_count();
  for (uint32_t k = 0; k < pc; ++k) {
    ParamSlot& slot = params[k];
    if (slot.index == kNoParam) continue;
    float v = set->ParamValue(slot.index);
    v = std::max(slot.minimum, std::min(v, slot.maximum));
    if (std::fabs(v - slot.value) >= 1e-5f) {
      slot.value = v;
      reselect = reweight = true;
    }
  }
  const uint32_t clips = motion.clip_count();
  const bool loop = (flags & kLoop) != 0;
  if (reselect) {
    for (uint32_t k = 0; k < player_count; ++k) {
      const int32_t c = player_clips[k].clip;
      if (c >= 0 && !InRange(static_cast<uint32_t>(c))) clip_states[c] = kClipLeaving;
    }
    for (uint32_t c = 0; c < clips; ++c) {
      if (clip_states[c] != kClipFree || !InRange(c)) continue;
      const uint32_t id = motion.ClipId(c);
      int32_t taken = -1;
      for (uint32_t k = 0; k < player_count && taken < 0; ++k) {
        const int32_t held = player_clips[k].clip;
        if (held >= 0 && clip_states[held] == kClipLeaving && motion.ClipId(static_cast<uint32_t>(held)) == id) {
          clip_states[held] = kClipFree;
          taken = static_cast<int32_t>(k);
        }
      }
      bool start = false;
      if (taken < 0) {
        for (uint32_t k = 0; k < player_count && taken < 0; ++k) {
          const int32_t held = player_clips[k].clip;
          if (held < 0 || clip_states[held] == kClipLeaving) {
            if (held >= 0) ReleasePlayer(k);
            taken = static_cast<int32_t>(k);
            start = true;
          }
        }
      }
      if (taken < 0) continue;
      player_clips[taken].clip = static_cast<int32_t>(c);
      clip_states[c] = kClipPlaying;
      reweight = true;
      if (start) {
        FigureAnimationPlayer& p = players[taken];
        if (!p.SetClipById(id, loop)) p.SetClipByIndex(-1, loop);
      }
    }
    for (uint32_t k = 0; k < player_count; ++k) {
      const int32_t held = player_clips[k].clip;
      if (held >= 0 && clip_states[held] == kClipLeaving) ReleasePlayer(k);
    }
  }
  if (reweight) {
    for (uint32_t k = 0; k < player_count; ++k) {
      const int32_t held = player_clips[k].clip;
      if (held < 0) continue;
      float rate = speed, w = 1.0f;
      for (uint32_t p = 0; p < pc; ++p) {
        const ClipRange r = motion.Range(static_cast<uint32_t>(held), p);
        if (r.low == r.high) {
          w *= r.weight_low;
          rate *= r.rate_low;
        } else {
          const float f = (params[p].value - r.low) / (r.high - r.low);
          w *= r.weight_low + (r.weight_high - r.weight_low) * f;
          rate *= r.rate_low + (r.rate_high - r.rate_low) * f;
        }
      }
      if (std::fabs(w) >= 1e-5f) {
        FigureAnimationPlayer& pl = players[k];
        const uint32_t id = motion.ClipId(static_cast<uint32_t>(held));
        if (pl.clip_id != id && !pl.SetClipById(id, loop)) pl.SetClipByIndex(-1, loop);
        player_clips[k].rate = rate;
        node_blender.weights[k] = w;
        if (has_materials) material_blender.weights[k] = w;
      } else {
        node_blender.weights[k] = 0.0f;
        if (has_materials) material_blender.weights[k] = 0.0f;
      }
    }
  }
  int32_t main = -1;
  for (uint32_t k = 0; k < player_count && main < 0; ++k) {
    if (player_clips[k].clip >= 0 && node_blender.weights[k] > 0.0f) main = static_cast<int32_t>(k);
  }
  if ((flags & (kEnded | kPaused)) == 0 && main >= 0) {
    const FigureAnimationPlayer& m = players[main];
    const float length = m.clip != nullptr ? m.clip->length : 0.0f;
    const float rate = player_clips[main].rate;
    if (length > 0.0f && std::fabs(rate) > kEpsilon) position += step / (length * kFramesPerSecond / rate);
    if ((flags & kLoop) == 0) {
      flags &= static_cast<uint8_t>(~kWrapped);
      if (position >= 1.0f) {
        position = 1.0f;
        flags |= kEnded;
      } else {
        flags &= static_cast<uint8_t>(~(kWrapped | kEnded));
      }
    } else if (position >= 1.0f) {
      position -= std::floor(position);
      flags |= kWrapped;
      if (loop_count != 255) ++loop_count;
      if (max_loops != 0 && loop_count >= max_loops) {
        flags &= static_cast<uint8_t>(~kLoop);
        for (uint32_t k = 0; k < player_count; ++k) {
          if (player_clips[k].clip >= 0) players[k].clock.loop = 0;
        }
      }
    } else {
      flags &= static_cast<uint8_t>(~kWrapped);
    }
  }
  for (uint32_t k = 0; k < player_count; ++k) {
    if (player_clips[k].clip < 0) continue;
    FigureAnimationPlayer& p = players[k];
    p.clock.time = position * (p.clip != nullptr ? p.clip->length : 0.0f);
  }
}

void Layer::CrossFade(Entity* entity, float step, bool first, uint32_t mask) {
  const bool fading = cross_fade_duration > 0.0f;
  float t = 1.0f;
  if (fading) {
    cross_fade_elapsed += step * speed;
    if (cross_fade_elapsed < cross_fade_duration) {
      t = cross_fade_elapsed / cross_fade_duration;
    } else {
      cross_fade_duration = 0.0f;
    }
  }
  ExtractRootMotion(entity, first, mask, t);
  if (!fading) return;
  const uint32_t r = set->root_index;
  for (size_t j = 0; j < node_samples.size(); ++j) {
    NodeSample& s = node_samples[j];
    const NodePose& p = snapshot_pose[j];
    const NodePose& b = base_pose_[j];
    const bool is_root = j == r;
    if (!(is_root && root_mode == 1)) {
      for (int c = 0; c < 3; ++c) {
        const float v = (s.new_mask & (1u << c)) ? s.pose.translation[c] : b.translation[c];
        s.pose.translation[c] = p.translation[c] + (v - p.translation[c]) * t;
      }
    }
    if (!(is_root && root_mode != 0)) {
      for (int c = 0; c < 3; ++c) {
        const float v = (s.new_mask & (8u << c)) ? s.pose.scale[c] : b.scale[c];
        s.pose.scale[c] = p.scale[c] + (v - p.scale[c]) * t;
      }
      const float* q = (s.new_mask & kRotation) ? s.pose.rotation : b.rotation;
      float out[4];
      Slerp(out, p.rotation, q, t);
      std::memcpy(s.pose.rotation, out, sizeof out);
    }
  }
  for (size_t j = 0; j < material_samples.size(); ++j) {
    MaterialSample& s = material_samples[j];
    const float* p = &snapshot_materials[j * 32];
    const float* b = material_base_ + j * 32;
    for (int c = 0; c < 32; ++c) {
      const float v = (s.new_mask & (1u << c)) ? s.values[c] : b[c];
      s.values[c] = p[c] + (v - p[c]) * t;
    }
  }
}

void Layer::ExtractRootMotion(Entity* entity, bool first, uint32_t mask, float t) {
  const uint32_t r = set->root_index;
  if (root == nullptr || r >= node_samples.size()) return;
  NodeSample& s = node_samples[r];
  const NodePose& b = base_pose_[r];
  const NodePose& p = snapshot_pose[r];
  RootMotionRecord& R = *root;
  if (first) {
    for (int c = 0; c < 3; ++c) {
      const float x = s.pose.translation[c];
      R.previous_translation[c] = t < 1.0f ? b.translation[c] + (x - b.translation[c]) * t : x;
    }
    if ((mask & kTranslation) == 0) std::fill(R.delta_translation, R.delta_translation + 3, 0.0f);
    if ((mask & kScale) == 0) std::memcpy(R.scale, b.scale, sizeof R.scale);
    if (t < 1.0f) {
      Slerp(R.previous_rotation, b.rotation, s.pose.rotation, t);
    } else {
      std::memcpy(R.previous_rotation, s.pose.rotation, sizeof R.previous_rotation);
    }
    if ((mask & kRotation) == 0) {
      const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      std::memcpy(R.delta_rotation, identity, sizeof identity);
    }
    return;
  }
  if (root_mode == 0) {
    // An offset handed over from a previous motion moves the entity once, not every step.
    std::fill(R.delta_translation, R.delta_translation + 3, 0.0f);
  } else if (root_mode == 1) {
    for (int c = 0; c < 3; ++c) {
      float x = s.pose.translation[c];
      if (t < 1.0f) x = b.translation[c] + (x - b.translation[c]) * t;
      R.delta_translation[c] = x - R.previous_translation[c];
      R.previous_translation[c] = x;
    }
    s.mask &= static_cast<uint16_t>(~kTranslation);
    s.new_mask &= static_cast<uint16_t>(~kTranslation);
  } else if (root_mode != 0) {
    const float* x = s.pose.translation;
    const bool inside = std::fabs(x[0]) <= kEpsilon && std::fabs(x[1]) <= kEpsilon && std::fabs(x[2]) <= kEpsilon;
    if (!inside) {
      float v[3];
      for (int c = 0; c < 3; ++c) v[c] = (s.new_mask & (1u << c)) ? x[c] : 0.0f;
      float parent[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      const qor::node::ControlNode* node = set->nodes[r];
      if (node != nullptr && node->parent != nullptr) {
        const qor::math::Matrix34& w = *node->parent->world;
        for (int i = 0; i < 3; ++i) {
          for (int k = 0; k < 3; ++k) parent[i * 3 + k] = w.m[k][i];  // transposed
        }
      }
      float body[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      if (entity != nullptr) GetRotationMatrix(entity, body, false);
      for (int i = 0; i < 3; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
          float m = 0.0f;
          for (int l = 0; l < 3; ++l) m += parent[i * 3 + l] * body[l * 3 + k];
          sum += m * v[k];
        }
        s.pose.translation[i] = sum;
      }
      s.new_mask |= kTranslation;
    }
  }
  if (root_mode != 0) {
    std::memcpy(R.scale, s.pose.scale, sizeof R.scale);
    if (t < 1.0f) {
      for (int c = 0; c < 3; ++c) R.scale[c] = p.scale[c] + (R.scale[c] - p.scale[c]) * t;
    }
    s.mask &= static_cast<uint16_t>(~kScale);
    s.new_mask &= static_cast<uint16_t>(~kScale);
    float q[4];
    std::memcpy(q, s.pose.rotation, sizeof q);
    if (t < 1.0f) Slerp(q, b.rotation, s.pose.rotation, t);
    Quaternion conj{-R.previous_rotation[0], -R.previous_rotation[1], -R.previous_rotation[2], R.previous_rotation[3]};
    Store(R.delta_rotation, qor::math::Multiply(conj, Q(q)));
    std::memcpy(R.previous_rotation, q, sizeof q);
    s.mask &= static_cast<uint16_t>(~kRotation);
    s.new_mask &= static_cast<uint16_t>(~kRotation);
  }
}

}  // namespace core
