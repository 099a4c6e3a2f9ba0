#pragma once
// The figure of an engine mesh: a zk::Mesh that instantiates a shape in the scene graph,
// whose model node hangs under the entity.
#include <cstdint>

#include "entity/core/entity_figure.h"

namespace zk {
class Mesh;
}
namespace qor::node {
class ModelNode;
}
namespace qor::gfxt {
class SkeletalMeshHolder;
struct SkeletonNode;
}

namespace core {

class EntityFigureMesh : public EntityFigure {
 public:
  // Builds the mesh from the shape image (read during the call only).
  EntityFigureMesh(uint32_t id, const void* shape, uint64_t size, uint8_t flags);

  void CreateItem(qor::memory::AllocatorBase*) override {}
  void AfterHierarchyUpdate() override;
  qor::node::ControlNode* GetModelNode() override;
  // The node of that id in a skeletal model; null otherwise.
  qor::node::ControlNode* FindNodeById(uint32_t id);
  qor::node::ControlNode* GetNode(uint32_t index, float translation[3], qor::math::Quaternion* rotation,
                                  float scale[3]) override;
  // A skeletal model's nodes answer the values stored in the model's skeleton, whatever
  // the animation has done to them since; other nodes answer as in EntityFigure.
  void GetBindPose(float translation[3], qor::math::Quaternion* rotation, float scale[3],
                   const qor::node::ControlNode* node) override;
  void GetBindPoseEuler(float translation[3], float rotation[3], float scale[3],
                        const qor::node::ControlNode* node) override;
  void GetBindMatrix(float out[12], const qor::node::ControlNode* node) override;
  uint32_t GetNodeCount() override;
  qor::node::ControlNode* GetNodeRecord(uint32_t index) override;
  bool IsReady() override;
  // The materials of the finest level of a skeletal model's mesh 0; none otherwise.
  uint32_t GetMaterialCount(uint32_t mesh_index) override;
  uint32_t GetMaterialId(uint32_t mesh_index, uint32_t index) override;
  qor::gfxt::Material* GetMaterial(uint32_t mesh_index, uint32_t index) override;
  uint8_t* GetMaterialsChanged(uint32_t mesh_index) override;
  bool HasSkeleton() override;
  bool IsStatic();
  // Clamped to [0, 1]; a change beyond 1.1920929e-7 is stored and flagged.
  void SetFade(float value) override;

  zk::Mesh* mesh() const;

 protected:
  void SetItemVisible(bool visible) override;

 private:
  qor::node::ModelNode* skeletal_model();
  qor::gfxt::SkeletalMeshHolder* skeletal_holder(uint32_t mesh_index);
  // The skeleton record of one of the model's nodes; false for any other node.
  bool SkeletonRecord(const qor::node::ControlNode* node, qor::gfxt::SkeletonNode* out);
};

// A data block taken as an override of a figure's materials (our own format, since the
// block comes with a placement and no file describes it): records of 24 bytes {u32
// material id, u32 parameter vector 0-7, 4 x f32 value}, in the machine's (little-endian) order. Each record whose
// material the figure offers sets that vector through a render command; other records, a
// vector beyond 7 and a short tail change nothing, so a block written for another reader
// is harmless. Answers the number of vectors set.
uint32_t ApplyMaterialOverride(EntityFigureMesh* figure, const void* block, uint64_t size);

}  // namespace core
