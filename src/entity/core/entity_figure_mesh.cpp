#include "entity/core/entity_figure_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/meshes/material.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/mesh_render_commands.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/models/model_image.h"
#include "scene/models/model_node.h"
#include "scene/motion/motion_player.h"
#include "runtime/math/quaternion.h"

namespace core {

EntityFigureMesh::EntityFigureMesh(uint32_t id, const void* shape, uint64_t size, uint8_t flags) {
  item = new zk::Mesh(id, shape, size, flags);
  fade = mesh()->parameter;
}

zk::Mesh* EntityFigureMesh::mesh() const { return static_cast<zk::Mesh*>(item); }

qor::node::ModelNode* EntityFigureMesh::skeletal_model() {
  const zk::ShapeDescriptor* shape = mesh()->shape();
  if (shape == nullptr || shape->kind != zk::ShapeDescriptor::kSkeletal || mesh()->model_node() == nullptr) {
    return nullptr;
  }
  return static_cast<qor::node::ModelNode*>(mesh()->model_node());
}

void EntityFigureMesh::SetItemVisible(bool visible) { mesh()->SetNodeVisibility(visible ? 1 : 0); }

void EntityFigureMesh::AfterHierarchyUpdate() {
  if (qor::node::ModelNode* model = skeletal_model()) model->SetBonesDirty(true);
}

qor::node::ControlNode* EntityFigureMesh::GetModelNode() { return mesh()->model_node(); }

qor::node::ControlNode* EntityFigureMesh::FindNodeById(uint32_t id) {
  qor::node::ModelNode* model = skeletal_model();
  return model != nullptr ? model->FindNode(id) : nullptr;
}

bool EntityFigureMesh::SkeletonRecord(const qor::node::ControlNode* node, qor::gfxt::SkeletonNode* out) {
  qor::node::ModelNode* model = skeletal_model();
  if (model == nullptr || node == nullptr || node->owner != model || node->index < 0) return false;
  const auto* holder = static_cast<const qor::gfxt::SkeletalMeshHolder*>(mesh()->shape()->mesh_object);
  if (holder == nullptr || !holder->component.skeleton()) return false;
  const qor::gfxt::ModelImage& image = holder->component.skeleton()->model;
  const uint32_t index = static_cast<uint32_t>(node->index);
  if (index >= image.skeleton().node_count) return false;
  *out = image.Node(index);
  return true;
}

void EntityFigureMesh::GetBindPose(float translation[3], qor::math::Quaternion* rotation, float scale[3],
                                   const qor::node::ControlNode* node) {
  qor::gfxt::SkeletonNode r;
  if (!SkeletonRecord(node, &r)) {
    EntityFigure::GetBindPose(translation, rotation, scale, node);
    return;
  }
  std::memcpy(translation, r.position, sizeof r.position);
  qor::math::EulerToQuaternion(*rotation, r.rotation[0], r.rotation[1], r.rotation[2]);
  std::memcpy(scale, r.scale, sizeof r.scale);
}

void EntityFigureMesh::GetBindPoseEuler(float translation[3], float rotation[3], float scale[3],
                                        const qor::node::ControlNode* node) {
  qor::gfxt::SkeletonNode r;
  if (!SkeletonRecord(node, &r)) {
    EntityFigure::GetBindPoseEuler(translation, rotation, scale, node);
    return;
  }
  std::memcpy(translation, r.position, sizeof r.position);
  std::memcpy(rotation, r.rotation, sizeof r.rotation);
  std::memcpy(scale, r.scale, sizeof r.scale);
}

void EntityFigureMesh::GetBindMatrix(float out[12], const qor::node::ControlNode* node) {
  qor::gfxt::SkeletonNode r;
  if (!SkeletonRecord(node, &r)) {
    EntityFigure::GetBindMatrix(out, node);
    return;
  }
  std::memcpy(out, r.rest, sizeof r.rest);
}

uint32_t EntityFigureMesh::GetNodeCount() {
  qor::node::ModelNode* model = skeletal_model();
  return model != nullptr ? static_cast<uint32_t>(model->nodes.size()) : 1;
}

qor::node::ControlNode* EntityFigureMesh::GetNode(uint32_t index, float translation[3], qor::math::Quaternion* rotation,
                                                  float scale[3]) {
  GetBindPose(translation, rotation, scale, nullptr);  // identity values
  if (qor::node::ModelNode* model = skeletal_model()) {
    if (index >= model->nodes.size()) return nullptr;
    qor::node::ControlNode* node = &model->nodes[index];
    GetBindPose(translation, rotation, scale, node);
    return node;
  }
  return index == 0 ? mesh()->model_node() : nullptr;
}

qor::node::ControlNode* EntityFigureMesh::GetNodeRecord(uint32_t index) {
  qor::node::ModelNode* model = skeletal_model();
  if (model == nullptr || IsStatic()) return GetModelNode();
  return index < model->nodes.size() ? &model->nodes[index] : nullptr;
}

bool EntityFigureMesh::IsReady() { return (mesh()->mesh_flags & zk::Mesh::kAllLoaded) != 0; }

qor::gfxt::SkeletalMeshHolder* EntityFigureMesh::skeletal_holder(uint32_t mesh_index) {
  if (mesh_index != 0 || skeletal_model() == nullptr || mesh()->shape()->level_count == 0) return nullptr;
  return static_cast<qor::gfxt::SkeletalMeshHolder*>(mesh()->shape()->mesh_object);
}

uint32_t EntityFigureMesh::GetMaterialCount(uint32_t mesh_index) {
  qor::gfxt::SkeletalMeshHolder* holder = skeletal_holder(mesh_index);
  return holder != nullptr ? holder->component.lod_data(0).materials.size() : 0;
}

uint32_t EntityFigureMesh::GetMaterialId(uint32_t mesh_index, uint32_t index) {
  qor::gfxt::Material* material = GetMaterial(mesh_index, index);
  return material != nullptr ? material->id : 0;
}

qor::gfxt::Material* EntityFigureMesh::GetMaterial(uint32_t mesh_index, uint32_t index) {
  qor::gfxt::SkeletalMeshHolder* holder = skeletal_holder(mesh_index);
  if (holder == nullptr) return nullptr;
  auto& materials = holder->component.lod_data(0).materials;
  return index < materials.size() ? &materials[index] : nullptr;
}

uint8_t* EntityFigureMesh::GetMaterialsChanged(uint32_t mesh_index) {
  qor::gfxt::SkeletalMeshHolder* holder = skeletal_holder(mesh_index);
  return holder != nullptr ? &holder->component.constants_changed : nullptr;
}

bool EntityFigureMesh::HasSkeleton() { return skeletal_model() != nullptr; }

bool EntityFigureMesh::IsStatic() {
  const zk::ShapeDescriptor* shape = mesh()->shape();
  return shape != nullptr && shape->kind == zk::ShapeDescriptor::kStatic;
}

void EntityFigureMesh::SetFade(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  if (std::fabs(value - fade) <= 1.1920929e-7f) return;
  fade = value;
  mesh()->parameter = value;
  mesh()->mesh_flags |= zk::Mesh::kParameterChanged;
  item_flags |= kFadeChanged;
}

uint32_t ApplyMaterialOverride(EntityFigureMesh* figure, const void* block, uint64_t size) {
  constexpr uint64_t kRecordSize = 24;
  constexpr uint32_t kVectorCount = 8;
  if (figure == nullptr || block == nullptr) return 0;
  const uint32_t materials = figure->GetMaterialCount(0);
  if (materials == 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(block);
  uint32_t applied = 0;
  for (uint64_t at = 0; size - at >= kRecordSize; at += kRecordSize) {
    uint32_t id = 0, vector = 0;
    float value[4];
    std::memcpy(&id, bytes + at, 4);
    std::memcpy(&vector, bytes + at + 4, 4);
    std::memcpy(value, bytes + at + 8, sizeof value);
    if (vector >= kVectorCount) continue;
    for (uint32_t j = 0; j < materials; ++j) {
      qor::gfxt::Material* material = figure->GetMaterial(0, j);
      if (material == nullptr || material->id != id) continue;
      qor::motion::SetMaterialParameterCommand::Post(material, vector, value, figure->GetMaterialsChanged(0));
      ++applied;
    }
  }
  // The commands write into the model's materials: its node stays until they have run.
  if (applied != 0) zk::PostKeepNodeCommand(figure->mesh()->scene_node().get());
  return applied;
}

}  // namespace core
