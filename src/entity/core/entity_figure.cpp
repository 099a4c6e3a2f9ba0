#include "entity/core/entity_figure.h"

#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item.h"
#include "engine/items/graphics_item_list.h"
#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "runtime/memory/allocator.h"

namespace core {

namespace {
zk::GraphicsItemList* EngineList(zk::GraphicsItemList* list) {
  if (list != nullptr) return list;
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  return engine != nullptr ? engine->graphics_item_list() : nullptr;
}

qor::node::ControlNode* FirstChildNamed(qor::node::TransformNode* parent, uint32_t hash) {
  if (parent == nullptr) return nullptr;
  for (qor::node::TransformNode* child = parent->first_child; child != nullptr; child = child->next_sibling) {
    // Model trees are made of control nodes only.
    auto* node = static_cast<qor::node::ControlNode*>(child);
    if (node->id == hash) return node;
  }
  return nullptr;
}
}  // namespace

EntityFigure::~EntityFigure() {
  if (item != nullptr) {
    if (zk::GraphicsItemList* list = EngineList(scene_list)) zk::RemoveFromSceneList(list, item);
    delete item;
    item = nullptr;
  }
}

void EntityFigure::SetItemVisible(bool visible) {
  if (item != nullptr) item->SetEnabled(visible);
}

void EntityFigure::Hide(uint16_t) {
  if ((item_flags & kShown) == 0) return;
  if ((item_flags & kAttachedToScene) != 0) SetItemVisible(false);
  item_flags &= static_cast<uint8_t>(~kShown);
}

void EntityFigure::Show(uint16_t reasons) {
  if (owner == nullptr) {
    Hide(reasons);
    return;
  }
  if ((item_flags & kShown) != 0) return;
  if ((item_flags & kAttachedToScene) != 0) SetItemVisible(true);
  item_flags |= kShown;
}

void EntityFigure::SetClassMask(uint64_t value) {
  class_mask = value;
  if (item != nullptr) item->group_mask = value;
}

void EntityFigure::BeforeHierarchyUpdate() {
  if (pivot != nullptr && owner != nullptr) AdjustEntityPivot(owner);
}

qor::node::ControlNode* EntityFigure::GetNode(uint32_t, float translation[3], qor::math::Quaternion* rotation,
                                              float scale[3]) {
  qor::node::ControlNode* node = GetModelNode();
  GetBindPose(translation, rotation, scale, node);
  return node;
}

void EntityFigure::GetBindPose(float translation[3], qor::math::Quaternion* rotation, float scale[3],
                               const qor::node::ControlNode* node) {
  for (int i = 0; i < 3; ++i) {
    translation[i] = node != nullptr ? node->position[i] : 0.0f;
    scale[i] = node != nullptr ? node->scale[i] : 1.0f;
  }
  *rotation = node != nullptr ? node->rotation : qor::math::kIdentityQuaternion;
}

void EntityFigure::Attach(Entity* entity, qor::node::TransformNode* parent, bool bind_pivot) {
  owner = entity;
  if (bind_pivot) pivot = FindPivot();
  if (qor::node::ControlNode* model = GetModelNode()) model->SetParent(parent);
  class_mask = entity != nullptr ? entity->figure_param : 0;
  if (item == nullptr) {
    EntitySystem* system = EntitySystem::Get();
    CreateItem(system != nullptr ? system->allocator() : qor::memory::GlobalAllocator());
  }
  SetClassMask(class_mask);
  if (item != nullptr) {
    item_flags |= kAttachedToScene;
    if (zk::GraphicsItemList* list = EngineList(scene_list)) zk::AddToSceneList(list, item);
  }
  const uint32_t hide_word = entity != nullptr ? entity->ReadHideWord() : 1;
  if (hide_word == 0 && owner != nullptr) {
    if ((item_flags & kShown) == 0) {
      SetItemVisible(true);
      item_flags |= kShown;
    }
  } else {
    // Hidden whatever the item's state was before.
    SetItemVisible(false);
    item_flags &= static_cast<uint8_t>(~kShown);
  }
}

void EntityFigure::OnDetach() {
  if (owner == nullptr) return;
  owner = nullptr;
  if (qor::node::ControlNode* model = GetModelNode()) model->SetParent(nullptr);
  Hide(0);
  if (item != nullptr) {
    if (zk::GraphicsItemList* list = EngineList(scene_list)) zk::RemoveFromSceneList(list, item);
  }
  item_flags &= static_cast<uint8_t>(~kAttachedToScene);
  SetClassMask(0);
  pivot = nullptr;
}

qor::node::ControlNode* EntityFigure::FindMeshNode() { return FirstChildNamed(GetModelNode(), kMoveHash); }

qor::node::ControlNode* EntityFigure::FindPivot() {
  qor::node::ControlNode* model = GetModelNode();
  if (qor::node::ControlNode* pivot_node = FirstChildNamed(model, kPivotHash)) return pivot_node;
  return FirstChildNamed(FirstChildNamed(model, kMoveHash), kPivotHash);
}

}  // namespace core
