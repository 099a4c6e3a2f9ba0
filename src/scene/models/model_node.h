#pragma once
// A control node that owns a model: one control node per skeleton node, the skeletal
// mesh holder that draws it and the motion players that animate it. Each frame Update
// advances the players, updates the tree, computes skin matrices on the game side and
// posts the changed node worlds, visibilities and the bones' box as render commands.
#include <cstdint>

#include "runtime/math/math_types.h"
#include "runtime/memory/allocated_array.h"
#include "scene/nodes/control_node.h"
#include "scene/motion/motion_player.h"

namespace qor::memory {
class AllocatorBase;
}
namespace qor::gfxt {
class SkeletalMeshHolder;
}

namespace qor::node {

class ModelNode : public ControlNode {
 public:
  static constexpr uint8_t kSkipHierarchy = 0x02;
  static constexpr uint8_t kSkipPlayers = 0x04;
  static constexpr uint8_t kBonesDirty = 0x08;

  ModelNode();
  ModelNode(gfxt::SkeletalMeshHolder* holder, memory::AllocatorBase* allocator);
  ~ModelNode() override;

  // Builds from a whole "qmdl" image (which must outlive the model). False, leaving the
  // model empty, when the magic differs or the image is refused.
  bool LoadModel(const void* image, uint64_t size, memory::AllocatorBase* allocator);
  bool Build(gfxt::SkeletalMeshHolder* holder, memory::AllocatorBase* allocator);
  ControlNode* FindNode(uint32_t id) const;
  // Drops the current motion, then attaches `image` (not copied; it must outlive the
  // motion) and creates the players its channels need. A "qMOT" image is not attached.
  bool SetMotion(void* image, uint64_t size);
  void ClearMotion();
  void Update(float dt);
  void SetBonesDirty(bool dirty);
  void ReleaseModel();
  // Posts the changed node worlds and visibilities and, when the bones are dirty, the
  // skin matrices and the bones' box; Update ends with it.
  void PostUpdate();

  gfxt::SkeletalMeshHolder* holder = nullptr;
  uint32_t bone_node_count = 0;
  util::AllocatedArray<ControlNode> nodes;
  uint8_t model_flags = 0;
  gfxt::SkeletalMeshHolder* owned_holder = nullptr;
  void* data_blocks[2] = {nullptr, nullptr};
  memory::AllocatorBase* allocator = nullptr;
  motion::MotionData* motion_data = nullptr;
  motion::NodePlayer* node_player = nullptr;
  motion::MaterialPlayer* material_player = nullptr;
  motion::MultiPlayer players;
  util::AllocatedArray<math::Vector3> points;
  // Counts the times the node array was freed or replaced (ReleaseModel, Build): what
  // holds pointers to the nodes (cloth) compares it to know they are gone.
  uint32_t node_generation = 0;

 private:
  void DestroyHolder();
  // Destroys the motion data and the players without resetting them: the model is going,
  // and a material player's reset would post commands into a holder that may go first.
  void DropMotion();
};

}  // namespace qor::node
