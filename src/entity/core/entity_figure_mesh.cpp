#include "entity/core/entity_figure_mesh.h"

#include <algorithm>
#include <cmath>

#include "scene/meshes/material.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/models/model_node.h"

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

}  // namespace core
