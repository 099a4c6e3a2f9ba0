// The per-frame evaluation of an animation set: steps the layers, blends them by
// priority (highest index first, the cumulative weight capped at 1, the base pose
// filling the rest) into the figure's nodes and materials, applies the root motion to
// the entity and delivers the motion events.
#include <cmath>
#include <cstring>

#include "entity/animation/animation_set.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "scene/nodes/control_node.h"
#include "scene/motion/motion_player.h"

namespace core {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr uint32_t kAnimatedBits = 0x3FE00u;
constexpr uint32_t kHideBit = 4;

using qor::math::Quaternion;
using qor::node::TransformNode;

}  // namespace

struct EntityAnimation::AnimationSet::NodeBlendRecord {
  float translation[3];
  float translation_weight[3];
  float scale[3];
  float scale_weight[3];
  float rotation[4];
  float rotation_weight;
};

struct EntityAnimation::AnimationSet::MaterialBlendRecord {
  float value[32];
  float weight[32];
};

namespace {

using NodeBlendRecord = EntityAnimation::AnimationSet::NodeBlendRecord;
using MaterialBlendRecord = EntityAnimation::AnimationSet::MaterialBlendRecord;

// The capped priority blend of one scalar over the records, the remainder from `base`.
template <class Value, class Weight>
float BlendScalar(uint32_t count, Value value, Weight weight, float base) {
  float acc = 0.0f, total = 0.0f;
  for (uint32_t r = 0; r < count && total < 1.0f; ++r) {
    float w = weight(r);
    if (!(w > 0.0f)) continue;
    total += w;
    if (total > 1.0f) w -= total - 1.0f;
    acc += w * value(r);
  }
  if (total < 1.0f) acc += (1.0f - total) * base;
  return acc;
}

// The ends of the slerp are taken without trigonometry; they are exactly what the full
// formula gives there.
void Slerp(Quaternion& q, const float b[4], float t) {
  if (t == 0.0f) return;
  if (t == 1.0f) {
    const float sign = q.x * b[0] + q.y * b[1] + q.z * b[2] + q.w * b[3] < 0.0f ? -1.0f : 1.0f;
    q = {sign * b[0], sign * b[1], sign * b[2], sign * b[3]};
    return;
  }
  qor::math::QuaternionSlerp(q, q, Quaternion{b[0], b[1], b[2], b[3]}, t);
}

float WrapTwoPi(float x) {
  x = x - std::trunc(x / kTwoPi) * kTwoPi;
  if (x < 0.0f) x += kTwoPi;
  return x;
}

}  // namespace

using Set = EntityAnimation::AnimationSet;
using Layer = EntityAnimation::AnimationLayer;

void Set::Evaluate(EntityAnimation* component, Entity* entity, float step, bool start) {
  bool plays = false;
  for (uint32_t i = 0; i < layer_count; ++i) {
    uint32_t& word = active_bits[i / 32];
    const uint32_t bit = 1u << (i % 32);
    if (start && (word & bit) == 0) continue;
    Layer* layer = layers[i];
    const bool notify = layer->Step(entity, step);
    if (notify && component != nullptr && component->layer_notification != nullptr) {
      component->layer_notification(component->owner, i, layer->blend_weight());
    }
    if (layer->has_motion()) plays = true;
    word &= ~bit;
  }
  if (plays) play_serial = play_serial == 0xFFFFFFFFu ? 1 : play_serial + 1;
  if (!nodes_bound()) return;
  {
    // The blend records of one node or material at a time, released when the scope ends.
    qor::memory::ScratchScope scope;
    // The layers that contribute, in priority order, gathered once for every node.
    contributors_ = scope.AllocateArray<Contributor>(layer_count);
    contributor_count_ = 0;
    for (uint32_t l = layer_count; contributors_ != nullptr && l-- > 0;) {
      const Layer* layer = layers[l];
      const float w = layer->blend_weight();
      if (!layer->has_motion() || !(w > 0.0f)) continue;
      contributors_[contributor_count_++] = {w, layer->node_samples.data(), layer->material_samples.data(),
                                             static_cast<uint32_t>(layer->node_samples.size()),
                                             static_cast<uint32_t>(layer->material_samples.size())};
    }
    node_records_ = scope.AllocateArray<NodeBlendRecord>(layer_count);
    material_records_ = material_count != 0 ? scope.AllocateArray<MaterialBlendRecord>(layer_count) : nullptr;
    if (node_records_ != nullptr && contributors_ != nullptr) {
      for (uint32_t j = 0; j < node_count; ++j) BlendNodes(j);
    }
    if (material_records_ != nullptr && contributors_ != nullptr) {
      for (uint32_t j = 0; j < material_count; ++j) BlendMaterials(j);
    }
    node_records_ = nullptr;
    material_records_ = nullptr;
    contributors_ = nullptr;
    contributor_count_ = 0;
  }
  if (root_index < node_count && entity != nullptr) ApplyRootMotion(entity, start);
  DispatchEvents(entity);
}

void Set::BlendNodes(uint32_t j) {
  qor::node::ControlNode* node = nodes[j];
  if (node == nullptr) return;
  const NodePose& b = base_pose[j];
  node->dirty &= ~kAnimatedBits;
  auto* records = static_cast<NodeBlendRecord*>(node_records_);
  uint32_t count = 0, animated = 0;
  bool any_t = false, any_s = false, any_r = false;
  float best_visibility = 0.0f;
  bool visible = false;
  for (uint32_t l = 0; l < contributor_count_; ++l) {
    const Contributor& layer = contributors_[l];
    const float w = layer.weight;
    if (j >= layer.node_count) continue;
    const Layer::NodeSample& s = layer.nodes[j];
    const uint32_t m = s.mask;
    NodeBlendRecord& r = records[count++];
    r = {};
    r.rotation[3] = 1.0f;
    for (int c = 0; c < 3; ++c) {
      const bool t_on = (m & (1u << c)) != 0;
      r.translation[c] = t_on ? s.pose.translation[c] : b.translation[c];
      r.translation_weight[c] = t_on ? w : 0.0f;
      any_t |= t_on;
      const bool s_on = (m & (8u << c)) != 0;
      r.scale[c] = s_on ? s.pose.scale[c] : b.scale[c];
      r.scale_weight[c] = s_on ? w : 0.0f;
      any_s |= s_on;
    }
    if (m & Layer::kTranslation) animated |= 0xE00u;
    if (m & Layer::kScale) animated |= 0x38000u;
    if (m & Layer::kRotation) {
      std::memcpy(r.rotation, s.pose.rotation, sizeof r.rotation);
      r.rotation_weight = w;
      any_r = true;
      animated |= 0x7000u;
    } else {
      std::memcpy(r.rotation, b.rotation, sizeof r.rotation);
    }
    if ((m & Layer::kVisibility) && w > best_visibility) {
      visible = s.pose.visible != 0;
      best_visibility = w;
    }
  }
  if (!any_t) {
    if (std::memcmp(node->position, b.translation, sizeof node->position) != 0) {
      std::memcpy(node->position, b.translation, sizeof node->position);
      node->dirty |= TransformNode::kDirtyPosition;
    }
  } else {
    float t[3];
    for (int c = 0; c < 3; ++c) {
      t[c] = BlendScalar(
          count, [&](uint32_t r) { return records[r].translation[c]; },
          [&](uint32_t r) { return records[r].translation_weight[c]; }, b.translation[c]);
    }
    if (std::memcmp(node->position, t, sizeof t) != 0) {
      std::memcpy(node->position, t, sizeof t);
      node->dirty |= TransformNode::kDirtyPosition;
    }
  }
  float s[3];
  for (int c = 0; c < 3; ++c) {
    s[c] = !any_s ? b.scale[c]
                  : BlendScalar(
                        count, [&](uint32_t r) { return records[r].scale[c]; },
                        [&](uint32_t r) { return records[r].scale_weight[c]; }, b.scale[c]);
  }
  if (std::memcmp(node->scale, s, sizeof s) != 0) {
    std::memcpy(node->scale, s, sizeof s);
    node->dirty |= TransformNode::kDirtyScale;
    const uint32_t mode = qor::math::SelectNodeScaleMode(node->scale, node->scale_mode);
    if (mode != node->scale_mode) node->SetScaleMode(mode);
  }
  Quaternion q{b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]};
  if (any_r) {
    q = qor::math::kIdentityQuaternion;
    float used = 0.0f, total = 0.0f;
    for (uint32_t r = 0; r < count && total < 1.0f; ++r) {
      float w = records[r].rotation_weight;
      if (!(w > 0.0f)) continue;
      total += w;
      if (total > 1.0f) w -= total - 1.0f;
      used += w;
      Slerp(q, records[r].rotation, std::fabs(used) <= kEpsilon ? 0.0f : w / used);
    }
    if (total < 1.0f) {
      used += 1.0f - total;
      Slerp(q, b.rotation, (1.0f - total) / used);
    }
  }
  if (std::memcmp(&node->rotation, &q, sizeof q) != 0) {
    node->rotation = q;
    node->dirty |= TransformNode::kDirtyRotation;
  }
  const bool shown = best_visibility > 0.0f ? visible : b.visible != 0;
  if (((*node->hide_mask & kHideBit) == 0) != shown) qor::node::UpdateNodeMaskRecursive(node, shown, kHideBit);
  node->dirty |= animated;
}

void Set::BlendMaterials(uint32_t j) {
  if (figure == nullptr) return;
  const float* base = &material_base[uint64_t{j} * 32];
  auto* records = static_cast<MaterialBlendRecord*>(material_records_);
  uint32_t count = 0, animated = 0;
  for (uint32_t l = 0; l < contributor_count_; ++l) {
    const Contributor& layer = contributors_[l];
    const float w = layer.weight;
    if (j >= layer.material_count) continue;
    const Layer::MaterialSample& s = layer.materials[j];
    MaterialBlendRecord& r = records[count++];
    for (int c = 0; c < 32; ++c) {
      const bool on = (s.mask & (1u << c)) != 0;
      r.value[c] = on ? s.values[c] : base[c];
      r.weight[c] = on ? w : 0.0f;
      if (on) animated |= 1u << (c / 4);
    }
  }
  if (animated == 0) return;
  for (uint32_t p = 0; p < 8; ++p) {
    if ((animated & (1u << p)) == 0) continue;
    float v[4];
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t c = 4 * p + k;
      v[k] = BlendScalar(
          count, [&](uint32_t r) { return records[r].value[c]; }, [&](uint32_t r) { return records[r].weight[c]; },
          base[c]);
    }
    if (qor::gfxt::Material* material = figure->GetMaterial(0, j)) {
      qor::motion::SetMaterialParameterCommand::Post(material, p, v, figure->GetMaterialsChanged(0));
    }
  }
}

void Set::ApplyRootMotion(Entity* entity, bool start) {
  float d[3] = {0.0f, 0.0f, 0.0f};
  float S[3] = {0.0f, 0.0f, 0.0f};
  Quaternion q = qor::math::kIdentityQuaternion;
  float total = 0.0f;
  for (uint32_t l = layer_count; l-- > 0 && total < 1.0f;) {
    const Layer* layer = layers[l];
    float w = layer->blend_weight();
    if (!layer->has_motion() || !(w > 0.0f) || layer->root == nullptr) continue;
    const Layer::RootMotionRecord& R = *layer->root;
    total += w;
    if (total > 1.0f) w -= total - 1.0f;
    for (int c = 0; c < 3; ++c) {
      d[c] += w * R.delta_translation[c];
      S[c] += w * R.scale[c];
    }
    Slerp(q, R.delta_rotation, std::fabs(total) <= kEpsilon ? 0.0f : w / total);
  }
  if (total < 1.0f) {
    for (int c = 0; c < 3; ++c) S[c] += (1.0f - total) * base_pose[root_index].scale[c];
  }
  if (start) {
    root_rotation[0] = root_rotation[1] = root_rotation[2] = 0.0f;
    root_rotation[3] = 1.0f;
  }
  qor::node::ControlNode& control = entity->control_node;
  const bool moves = std::fabs(d[0]) > kEpsilon || std::fabs(d[1]) > kEpsilon || std::fabs(d[2]) > kEpsilon;
  if (moves) {
    float a[9], e[9], m[9];
    qor::math::QuaternionToMatrix3x3(a, Quaternion{root_rotation[0], root_rotation[1], root_rotation[2], root_rotation[3]});
    GetRotationMatrix(entity, e, false);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r * 3 + c] = a[r * 3] * e[c] + a[r * 3 + 1] * e[3 + c] + a[r * 3 + 2] * e[6 + c];
    }
    float v[3];
    for (int r = 0; r < 3; ++r) v[r] = m[r * 3] * d[0] + m[r * 3 + 1] * d[1] + m[r * 3 + 2] * d[2];
    if (auto* move = static_cast<EntityMove*>(entity->move)) {
      std::memcpy(move->root_motion, v, sizeof v);
    } else {
      bool changed = false;
      for (int c = 0; c < 3; ++c) {
        const float x = control.position[c] + v[c];
        changed |= x != control.position[c];
        control.position[c] = x;
      }
      if (changed) control.dirty |= TransformNode::kDirtyPosition;
      if ((control.dirty & TransformNode::kDirtyPosition) != 0) entity->RequestHierarchyUpdateOnce();
    }
  }
  if (std::fabs(root_scale[0] - S[0]) > kEpsilon || std::fabs(root_scale[1] - S[1]) > kEpsilon ||
      std::fabs(root_scale[2] - S[2]) > kEpsilon) {
    float s[3];
    for (int c = 0; c < 3; ++c) {
      const float inverse = std::fabs(root_scale[c]) <= kEpsilon ? 0.0f : 1.0f / root_scale[c];
      s[c] = inverse * control.scale[c] * S[c];
    }
    if (std::memcmp(s, control.scale, sizeof s) != 0) {
      std::memcpy(control.scale, s, sizeof s);
      control.dirty |= TransformNode::kDirtyScale;
      const uint32_t mode = qor::math::SelectNodeScaleMode(control.scale, control.scale_mode);
      if (mode != control.scale_mode) control.SetScaleMode(mode);
    }
    if ((control.dirty & TransformNode::kDirtyScale) != 0) entity->RequestHierarchyUpdateOnce();
    std::memcpy(root_scale, S, sizeof S);
  }
  if (!Quaternion::IsIdentity(q, kEpsilon)) {
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f) n = 1.0f;
    const Quaternion inverse{-q.x / n, -q.y / n, -q.z / n, q.w / n};
    const Quaternion rr = qor::math::Multiply(
        Quaternion{root_rotation[0], root_rotation[1], root_rotation[2], root_rotation[3]}, inverse);
    root_rotation[0] = rr.x;
    root_rotation[1] = rr.y;
    root_rotation[2] = rr.z;
    root_rotation[3] = rr.w;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float k = 2.0f * (w * y - x * z) - 1.0f;
    const float a1 = std::atan2((2.0f * (y * z - w * x) + 2.0f * (x * y - w * z)) * k,
                                (2.0f * (x * z + w * y) - (1.0f - 2.0f * (x * x + z * z))) * k);
    const float a2 = std::atan2(2.0f * (w * y - x * z), 1.0f - 2.0f * (y * y + z * z));
    const float angles[3] = {WrapTwoPi(entity->root_angles[0] + a1), WrapTwoPi(entity->root_angles[1] + a2),
                             entity->root_angles[2]};
    SetActorEulerAnglesV(entity, angles);
  }
}

}  // namespace core
