#pragma once
// An animation set: the layers over one motion pack and motion data, bound to an entity's
// figure (its nodes' base pose and its materials' base parameters), evaluated by the
// animation component each frame.
#include <cstdint>
#include <vector>

#include "entity/animation/animation_layer.h"
#include "entity/animation/entity_animation.h"
#include "runtime/archive/archive_reader.h"

namespace core {

class EntityAnimation::AnimationSet {
 public:
  struct ParamBinding {
    uint32_t name;
    const float* value;
  };

  AnimationSet(uint32_t layer_count, uint32_t players_per_layer, void* pack, uint64_t pack_size, void* motion,
               uint64_t motion_size, qor::memory::AllocatorBase* allocator);
  ~AnimationSet();
  AnimationSet(const AnimationSet&) = delete;
  AnimationSet& operator=(const AnimationSet&) = delete;

  bool AttachPack(void* image, uint64_t size);
  void SelectVariant(uint32_t v);
  // The checked definition of a motion of the current variant; false when absent or
  // malformed.
  bool FindMotion(uint32_t motion_id, MotionDefinition* out) const;
  // The bound value of parameter `index`, 0 when out of range or unbound.
  float ParamValue(uint32_t index) const;
  void BindParameter(uint32_t name, const float* value);

  void BindNodes(EntityFigure* figure, qor::node::ControlNode* root_node);
  void BindMaterials(EntityFigure* figure);
  void Unbind();
  void RestoreBasePose(EntityFigure* figure);
  void ClearAnimatedBits();
  void CapturePose(EntityFigure* figure);
  void Evaluate(EntityAnimation* component, Entity* entity, float step, bool start);
  void DispatchEvents(Entity* entity);
  void MarkActive(uint32_t layer) { active_bits[layer / 32] |= 1u << (layer % 32); }
  bool nodes_bound() const { return !nodes.empty(); }

  void* pack = nullptr;
  uint32_t layer_count;
  uint16_t clip_slot_count = 0;
  uint16_t variant_count = 0;
  const uint8_t* param_names = nullptr;
  std::vector<ParamBinding> param_bindings;
  std::vector<AnimationLayer*> layers;
  EventTimeline* timeline = nullptr;
  std::vector<qor::node::ControlNode*> nodes;
  std::vector<NodePose> base_pose;
  std::vector<float> material_base;  // 32 values per material
  EntityFigure* figure = nullptr;    // the bound figure, for its materials
  uint32_t active_words;
  std::vector<uint32_t> active_bits;
  float root_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float root_scale[3] = {1.0f, 1.0f, 1.0f};
  uint32_t node_count = 0;
  uint32_t material_count = 0;
  uint32_t root_index = 0;
  uint32_t param_count = 0;
  uint32_t play_serial = 0;
  uint8_t variant = 0;
  qor::memory::AllocatorBase* allocator;

 struct NodeBlendRecord;
  struct MaterialBlendRecord;

 private:
  void BlendNodes(uint32_t j);
  void BlendMaterials(uint32_t j);
  void ApplyRootMotion(Entity* entity, bool start);

  qor::util::ArchiveReader pack_reader_;
  qor::util::ArchiveReader variant_table_;
  // Scratch of the running evaluation.
  struct Contributor {
    float weight;
    const AnimationLayer::NodeSample* nodes;
    const AnimationLayer::MaterialSample* materials;
    uint32_t node_count, material_count;
  };
  Contributor* contributors_ = nullptr;
  uint32_t contributor_count_ = 0;
  NodeBlendRecord* node_records_ = nullptr;
  MaterialBlendRecord* material_records_ = nullptr;
};

}  // namespace core
