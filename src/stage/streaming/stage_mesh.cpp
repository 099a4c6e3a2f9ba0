#include "stage/streaming/stage_mesh.h"

#include "engine/items/graphics_item_list.h"
#include "scene/meshes/mesh.h"
#include "stage/streaming/stage_assets.h"

namespace app::game {

void StageMesh::Create(uint32_t id, const void* data, uint64_t size, const float origin[3], uint8_t draw_group,
                       zk::GraphicsItemList* list) {
  Destroy();
  mesh_ = new zk::Mesh(id, data, size, 0);
  mesh_->path_builder = &ResolveStageTexturePath;
  mesh_->target_level = 0;
  mesh_->scene_mask = draw_group;
  if (qor::node::ControlNode* node = mesh_->model_node()) {
    for (int a = 0; a < 3; ++a) node->position[a] = origin[a];
    node->dirty |= qor::node::TransformNode::kDirtyPosition;
    node->UpdateHierarchy();
  }
  mesh_->SetNodeVisibility(0);
  visible_ = false;
  list_ = list;
  if (list_ != nullptr) zk::AddToSceneList(list_, mesh_);
}

void StageMesh::Destroy() {
  if (mesh_ == nullptr) return;
  if (list_ != nullptr) zk::RemoveFromSceneList(list_, mesh_);
  delete mesh_;
  mesh_ = nullptr;
  list_ = nullptr;
  visible_ = false;
}

zk::Mesh* StageMesh::Take() {
  zk::Mesh* mesh = mesh_;
  mesh_ = nullptr;
  list_ = nullptr;
  visible_ = false;
  return mesh;
}

void StageMesh::SetVisible(bool visible) {
  if (mesh_ == nullptr || visible_ == visible) return;
  mesh_->SetNodeVisibility(visible ? 1 : 0);
  visible_ = visible;
}

bool StageMesh::IsPrepared() const {
  return mesh_ == nullptr || mesh_->shape() == nullptr || (mesh_->mesh_flags & zk::Mesh::kAllLoaded) != 0;
}

void StageMesh::PrepareAgain() {
  if (mesh_ == nullptr || mesh_->shape() == nullptr) return;
  mesh_->mesh_flags = static_cast<uint8_t>(mesh_->mesh_flags & ~zk::Mesh::kAllLoaded);
  mesh_->target_level = 0;
  zk::RegisterGraphicsItem(mesh_);
}

void StageMesh::SetDrawGroup(uint8_t group) {
  if (mesh_ != nullptr) mesh_->scene_mask = group;
}

void StageMesh::SetDrawSettings(uint16_t textures_per_step, uint32_t priority, uint8_t group) {
  if (mesh_ != nullptr) mesh_->SetDrawSettings(textures_per_step, priority, group);
}

}  // namespace app::game
