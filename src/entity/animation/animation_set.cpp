#include "entity/animation/animation_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "entity/animation/event_timeline.h"
#include "entity/core/entity_figure.h"
#include "runtime/archive/byte_order.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/math/node_scale_mode.h"
#include "scene/nodes/control_node.h"
#include "scene/meshes/material.h"
#include "scene/motion/motion_player.h"

namespace core {

namespace {
constexpr uint32_t kHideBit = 4;

void PostMaterialParameter(EntityFigure* figure, uint32_t j, uint32_t p, const float value[4]) {
  qor::gfxt::Material* material = figure->GetMaterial(0, j);
  if (material == nullptr) return;
  qor::motion::SetMaterialParameterCommand::Post(material, p, value, figure->GetMaterialsChanged(0));
}

// The eight parameters of a material, all zero when it is missing.
void ReadMaterial(EntityFigure* figure, uint32_t j, float out[32]) {
  const qor::gfxt::Material* m = figure->GetMaterial(0, j);
  if (m != nullptr) {
    std::memcpy(out, m->constants.data.values, 32 * sizeof(float));
  } else {
    std::fill(out, out + 32, 0.0f);
  }
}
}  // namespace

using Set = EntityAnimation::AnimationSet;

Set::AnimationSet(uint32_t layer_count_in, uint32_t players_per_layer, void* pack_image, uint64_t pack_size,
                  void* motion, uint64_t motion_size, qor::memory::AllocatorBase* allocator_in)
    : layer_count(layer_count_in),
      active_words(std::max<uint32_t>(1, (layer_count_in + 31) / 32)),
      active_bits(active_words, 0),
      allocator(allocator_in) {
  layers.reserve(layer_count);
  for (uint32_t i = 0; i < layer_count; ++i) {
    layers.push_back(qor::memory::New<AnimationLayer>(allocator, this, motion, motion_size, players_per_layer));
  }
  AttachPack(pack_image, pack_size);
  for (uint32_t i = 0; i < param_count; ++i) {
    param_bindings.push_back({qor::util::LoadU32(param_names + 4 * uint64_t{i}), nullptr});
  }
}

Set::~AnimationSet() {
  Unbind();
  if (timeline != nullptr) qor::memory::Delete(allocator, timeline);
  for (AnimationLayer* layer : layers) qor::memory::Delete(allocator, layer);
}

bool Set::AttachPack(void* image, uint64_t size) {
  if (pack != nullptr || image == nullptr) return false;
  qor::util::ArchiveReader reader;
  if (!reader.Attach(image, size) || reader.GetEntryCount() < 2) return false;
  uint32_t header_size = 0;
  const auto* header = static_cast<const uint8_t*>(reader.GetEntryData(0, &header_size));
  if (!HasMagicAndVersion(header, header_size, "eANM", kMotionPackVersion) || header_size < kMotionPackHeaderSize) {
    return false;
  }
  const uint32_t params = header[8];
  if (kMotionPackHeaderSize + 4 * uint64_t{params} > header_size) return false;  // the name list must fit
  pack_reader_ = std::move(reader);
  pack = image;
  variant_count = static_cast<uint16_t>(std::min<uint32_t>(pack_reader_.GetEntryCount() - 2, 0xFFFF));
  clip_slot_count = header[9];
  param_count = params;
  param_names = header + kMotionPackHeaderSize;
  SelectVariant(0);
  return true;
}

void Set::SelectVariant(uint32_t v) {
  if (v > variant_count || pack == nullptr) return;
  uint32_t size = 0;
  void* table = pack_reader_.GetEntryData(v + 1, &size);
  qor::util::ArchiveReader reader;
  const bool ok = table != nullptr && reader.Attach(table, size);
  if (v == 0 || (ok && reader.GetEntryCount() > 0)) variant_table_ = std::move(reader);
  else return;
  variant = static_cast<uint8_t>(v);
  if (timeline != nullptr) SelectMotionPackVariant(timeline, v);
}

bool Set::FindMotion(uint32_t motion_id, MotionDefinition* out) const {
  uint32_t size = 0;
  const void* data = variant_table_.FindByKey(motion_id, &size);
  return data != nullptr && out->Read(data, size, clip_slot_count);
}

float Set::ParamValue(uint32_t index) const {
  if (index >= param_count || index >= param_bindings.size()) return 0.0f;
  const float* value = param_bindings[index].value;
  return value != nullptr ? *value : 0.0f;
}

void Set::BindParameter(uint32_t name, const float* value) {
  auto it = std::lower_bound(param_bindings.begin(), param_bindings.end(), name,
                             [](const ParamBinding& b, uint32_t n) { return b.name < n; });
  if (it != param_bindings.end() && it->name == name) it->value = value;
}

void Set::BindNodes(EntityFigure* owner_figure, qor::node::ControlNode* root_node) {
  if (nodes_bound() || owner_figure == nullptr) return;
  figure = owner_figure;
  node_count = figure->GetNodeCount();
  root_index = node_count;
  nodes.assign(node_count, nullptr);
  base_pose.assign(node_count, NodePose{});
  std::atomic<uint32_t> root_found{node_count};
  qor::async::ParallelFor(node_count, [&](uint32_t i) {
    NodePose& b = base_pose[i];
    qor::math::Quaternion q;
    qor::node::ControlNode* node = figure->GetNode(i, b.translation, &q, b.scale);
    b.rotation[0] = q.x;
    b.rotation[1] = q.y;
    b.rotation[2] = q.z;
    b.rotation[3] = q.w;
    nodes[i] = node;
    b.visible = node != nullptr && (*node->hide_mask & kHideBit) == 0 ? 1 : 0;
    if (node != nullptr && node == root_node) root_found.store(i, std::memory_order_relaxed);
  });
  root_index = root_found.load(std::memory_order_relaxed);
  for (AnimationLayer* layer : layers) layer->BindNodes(figure, base_pose.data());
}

void Set::BindMaterials(EntityFigure* owner_figure) {
  if (!nodes_bound() || owner_figure == nullptr) return;
  material_count = owner_figure->GetMaterialCount(0);
  material_base.assign(uint64_t{material_count} * 32, 0.0f);
  qor::async::ParallelFor(material_count, [&](uint32_t j) { ReadMaterial(owner_figure, j, &material_base[uint64_t{j} * 32]); });
  for (AnimationLayer* layer : layers) layer->BindMaterials(material_base.data());
}

void Set::ClearAnimatedBits() {
  for (qor::node::ControlNode* node : nodes) {
    if (node != nullptr) node->dirty &= ~0x3FE00u;
  }
}

void Set::Unbind() {
  ClearAnimatedBits();
  for (AnimationLayer* layer : layers) layer->Unbind();
  root_index = 0;
  material_base = {};
  material_count = 0;
  base_pose = {};
  nodes = {};
  play_serial = 0;
  node_count = 0;
  figure = nullptr;
}

void Set::RestoreBasePose(EntityFigure* owner_figure) {
  using qor::node::TransformNode;
  for (uint32_t i = 0; i < node_count; ++i) {
    qor::node::ControlNode* n = nodes[i];
    if (n == nullptr) continue;
    const NodePose& b = base_pose[i];
    if (std::memcmp(n->position, b.translation, sizeof n->position) != 0) {
      std::memcpy(n->position, b.translation, sizeof n->position);
      n->dirty |= TransformNode::kDirtyPosition;
    }
    if (std::memcmp(n->scale, b.scale, sizeof n->scale) != 0) {
      std::memcpy(n->scale, b.scale, sizeof n->scale);
      n->dirty |= TransformNode::kDirtyScale;
      const uint32_t mode = qor::math::SelectNodeScaleMode(n->scale, n->scale_mode);
      if (mode != n->scale_mode) n->SetScaleMode(mode);
    }
    const qor::math::Quaternion q{b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]};
    if (std::memcmp(&n->rotation, &q, sizeof q) != 0) {
      n->rotation = q;
      n->dirty |= TransformNode::kDirtyRotation;
    }
    qor::node::UpdateNodeMaskRecursive(n, b.visible != 0, kHideBit);
  }
  if (owner_figure != nullptr) {
    for (uint32_t j = 0; j < material_count; ++j) {
      for (uint32_t p = 0; p < 8; ++p) PostMaterialParameter(owner_figure, j, p, &material_base[uint64_t{j} * 32 + 4 * p]);
    }
  }
  for (AnimationLayer* layer : layers) {
    for (uint32_t i = 0; i < layer->node_samples.size(); ++i) layer->node_samples[i] = {base_pose[i], 0, 0};
    for (uint32_t j = 0; j < layer->material_samples.size(); ++j) {
      std::memcpy(layer->material_samples[j].values, &material_base[uint64_t{j} * 32], 32 * sizeof(float));
      layer->material_samples[j].mask = layer->material_samples[j].new_mask = 0;
    }
  }
}

void Set::CapturePose(EntityFigure* owner_figure) {
  for (AnimationLayer* layer : layers) {
    for (uint32_t i = 0; i < layer->node_samples.size() && i < node_count; ++i) {
      AnimationLayer::NodeSample& s = layer->node_samples[i];
      const qor::node::ControlNode* n = nodes[i];
      if (n != nullptr) {
        std::memcpy(s.pose.translation, n->position, sizeof s.pose.translation);
        std::memcpy(s.pose.scale, n->scale, sizeof s.pose.scale);
        s.pose.rotation[0] = n->rotation.x;
        s.pose.rotation[1] = n->rotation.y;
        s.pose.rotation[2] = n->rotation.z;
        s.pose.rotation[3] = n->rotation.w;
      }
      s.mask = s.new_mask = 0;
    }
    if (layer->root != nullptr && root_index < layer->node_samples.size()) {
      AnimationLayer::RootMotionRecord& r = *layer->root;
      const NodePose& s = layer->node_samples[root_index].pose;
      std::fill(r.delta_translation, r.delta_translation + 3, 0.0f);
      r.delta_rotation[0] = r.delta_rotation[1] = r.delta_rotation[2] = 0.0f;
      r.delta_rotation[3] = 1.0f;
      std::memcpy(r.scale, s.scale, sizeof r.scale);
      std::memcpy(r.previous_translation, s.translation, sizeof r.previous_translation);
      std::memcpy(r.previous_rotation, s.rotation, sizeof r.previous_rotation);
    }
    if (owner_figure != nullptr) {
      // A missing material reads as all-zero parameters, as binding does.
      for (uint32_t j = 0; j < layer->material_samples.size(); ++j) {
        ReadMaterial(owner_figure, j, layer->material_samples[j].values);
      }
    }
  }
}

}  // namespace core
