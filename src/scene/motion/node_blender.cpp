#include "scene/motion/node_blender.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "scene/models/model_node.h"

namespace qor::motion {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

template <class T>
T* Zeroed(uint64_t n) {
  if (n == 0) return nullptr;
  auto* p = static_cast<T*>(memory::Allocate(n * sizeof(T)));
  std::memset(static_cast<void*>(p), 0, n * sizeof(T));
  return p;
}

// Spherical step towards b by `factor`, as the progressive blend needs it.
void SlerpInto(math::Quaternion& q, const float b[4], float factor) {
  math::Quaternion target{b[0], b[1], b[2], b[3]};
  math::QuaternionSlerp(q, q, target, factor);
}

}  // namespace

BlendLayer::~BlendLayer() {
  if (!owns_arrays) return;
  memory::Free(cursors);
  memory::Free(values);
  memory::Free(flags);
}

bool NodeBlender::Allocate(uint32_t elements, uint32_t layer_count_in, bool with_output) {
  Release();
  element_count = elements;
  layer_count = layer_count_in;
  layers = layer_count ? static_cast<BlendLayer*>(memory::Allocate(uint64_t{layer_count} * sizeof(BlendLayer))) : nullptr;
  for (uint32_t l = 0; l < layer_count; ++l) ::new (layers + l) BlendLayer();
  weights = Zeroed<float>(layer_count);
  times = Zeroed<float>(layer_count);
  if (with_output) {
    output = Zeroed<NodePose>(elements);
    result_flags = Zeroed<uint8_t>(elements);
  }
  set_up = 1;
  return true;
}

void NodeBlender::Release() {
  if (!set_up) return;
  for (uint32_t l = 0; l < layer_count; ++l) layers[l].~BlendLayer();
  memory::Free(layers);
  memory::Free(weights);
  memory::Free(times);
  memory::Free(output);
  memory::Free(result_flags);
  layers = nullptr;
  weights = times = nullptr;
  output = nullptr;
  result_flags = nullptr;
  set_up = 0;
}

BlendLayer NodeBlender::MakeLayer() const {
  BlendLayer layer;
  layer.element_count = element_count;
  layer.values = output;
  layer.flags = result_flags;
  layer.rest = rest;
  return layer;
}

void SetBlendLayer(NodeBlender& blender, uint32_t index, const BlendLayer& layer) {
  if (index >= blender.layer_count) return;
  BlendLayer& slot = blender.layers[index];
  slot.element_count = layer.element_count;
  slot.cursors = layer.cursors;
  slot.values = layer.values;
  slot.flags = layer.flags;
  slot.rest = layer.rest;
  slot.owns_arrays = 0;
}

void NodeBlender::Blend() {
  if (!set_up || rest == nullptr || (output == nullptr && target == nullptr)) return;
  for (uint32_t i = 0; i < element_count; ++i) {
    float sum[6] = {0, 0, 0, 0, 0, 0};
    float weight[6] = {0, 0, 0, 0, 0, 0};
    math::Quaternion rotation = math::kIdentityQuaternion;
    float r_sum = 0.0f, v_sum = 0.0f, v_weight = 0.0f;
    uint8_t flags = 0;
    float total = 0.0f;
    for (uint32_t l = 0; l < layer_count; ++l) {
      float w = weights[l];
      total += w;
      if (total > 1.0f) w -= total - 1.0f;
      const BlendLayer& layer = layers[l];
      if (layer.flags == nullptr || i >= layer.element_count) continue;
      const uint8_t f = layer.flags[i];
      if (f == 0 || !(w > 0.0f)) continue;
      if (layer.values != nullptr) {
        const NodePose& p = layer.values[i];
        for (int k = 0; k < 6; ++k) {
          if (f & (1u << k)) {
            sum[k] += w * (k < 3 ? p.translation[k] : p.scale[k - 3]);
            weight[k] += w;
          }
        }
        if (f & kTrackRotate) {
          r_sum += w;
          SlerpInto(rotation, p.rotation, std::fabs(r_sum) <= kEpsilon ? 0.0f : w / r_sum);
        }
        if (f & kTrackVisibility) {
          v_weight += w;
          v_sum += w * static_cast<float>(p.visible);
        }
      } else if (layer.cursors != nullptr) {
        TrackCursor* c = layer.cursors + uint64_t{i} * kNodeTrackCount;
        const float t = times[l];
        for (int k = 0; k < 6; ++k) {
          if (c[k].track) {
            float v;
            sum[k] += w * *c[k].EvaluateScalar(&v, t);
            weight[k] += w;
          }
        }
        if (c[6].track) {
          float q[4];
          c[6].EvaluateQuaternion(q, t);
          r_sum += w;
          SlerpInto(rotation, q, std::fabs(r_sum) <= kEpsilon ? 0.0f : w / r_sum);
        }
        if (c[7].track) {
          v_weight += w;
          v_sum += w * static_cast<float>(static_cast<int32_t>(FindStepKey(c[7], t)));
        }
      }
      flags |= f;
    }
    if (result_flags != nullptr) result_flags[i] = flags;
    if (flags == 0) continue;  // no layer animates this node: left untouched
    const NodePose& r = rest[i];
    for (int k = 0; k < 6; ++k) {
      if (weight[k] < 1.0f) sum[k] += (1.0f - weight[k]) * (k < 3 ? r.translation[k] : r.scale[k - 3]);
    }
    if (r_sum < 1.0f) SlerpInto(rotation, r.rotation, 1.0f - r_sum);
    if (v_weight < 1.0f) v_sum += (1.0f - v_weight) * static_cast<float>(r.visible);
    const bool visible = v_sum >= 0.5f;
    if (output != nullptr) {
      NodePose& o = output[i];
      std::memcpy(o.translation, sum, sizeof o.translation);
      std::memcpy(o.scale, sum + 3, sizeof o.scale);
      std::memcpy(o.rotation, &rotation, sizeof o.rotation);
      o.visible = visible ? 1 : 0;
      continue;
    }
    node::ControlNode& n = target->nodes[i];
    if ((flags & 0x7) && std::memcmp(n.position, sum, sizeof n.position) != 0) {
      std::memcpy(n.position, sum, sizeof n.position);
      n.dirty |= node::TransformNode::kDirtyPosition;
    }
    if ((flags & 0x38) && std::memcmp(n.scale, sum + 3, sizeof n.scale) != 0) {
      std::memcpy(n.scale, sum + 3, sizeof n.scale);
      n.dirty |= node::TransformNode::kDirtyScale;
      const uint32_t mode = math::SelectNodeScaleMode(n.scale, n.scale_mode);
      if (mode != n.scale_mode) n.SetScaleMode(mode);
    }
    if ((flags & kTrackRotate) && std::memcmp(&n.rotation, &rotation, sizeof rotation) != 0) {
      n.rotation = rotation;
      n.dirty |= node::TransformNode::kDirtyRotation;
    }
    if (flags & kTrackVisibility) node::UpdateNodeMaskRecursive(&n, visible, 4);
  }
}

}  // namespace qor::motion
