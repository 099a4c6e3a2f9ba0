#pragma once
// The visible model of an entity: a component that owns one graphics item, hangs the
// item's model node under the entity's control node, shows and hides it with the
// entity's hide word and answers questions about the model's nodes.
#include <cstdint>

#include "entity/core/entity_component.h"
#include "runtime/math/math_types.h"
#include "scene/nodes/control_node.h"

namespace qor::memory {
class AllocatorBase;
}
namespace qor::gfxt {
class Material;
}
namespace zk {
class GraphicsItem;
class GraphicsItemList;
}  // namespace zk

namespace core {

class FigureAnimationPlayer;

class EntityFigure : public EntityComponent {
 public:
  using AnimationPlayer = FigureAnimationPlayer;
  // Item flag bits.
  static constexpr uint8_t kShown = 0x01;
  static constexpr uint8_t kAttachedToScene = 0x02;
  static constexpr uint8_t kFadeChanged = 0x10;
  static constexpr uint32_t kMoveHash = 0x4F0C9846u;   // NameHash("Move")
  static constexpr uint32_t kPivotHash = 0x5D6E56F0u;  // NameHash("Pivot")

  // Takes the item out of the scene list and deletes it.
  ~EntityFigure() override;

  void OnAttach(Entity*) override {}
  void OnDetach() override;
  virtual void CreateItem(qor::memory::AllocatorBase* allocator) = 0;
  virtual void Hide(uint16_t reasons);
  virtual void Show(uint16_t reasons);
  virtual void SetClassMask(uint64_t value);
  virtual void BeforeHierarchyUpdate();
  virtual void AfterHierarchyUpdate() {}
  virtual qor::node::ControlNode* GetModelNode() = 0;
  // The node's local values (translation, rotation, scale) and its node.
  virtual qor::node::ControlNode* GetNode(uint32_t index, float translation[3], qor::math::Quaternion* rotation,
                                          float scale[3]);
  virtual void GetBindPose(float translation[3], qor::math::Quaternion* rotation, float scale[3],
                           const qor::node::ControlNode* node);
  virtual bool IsReady() { return true; }
  virtual bool HasSkeleton() { return false; }
  virtual uint32_t GetNodeCount() { return 1; }
  // The i-th node of a skeletal model; the model node otherwise.
  virtual qor::node::ControlNode* GetNodeRecord(uint32_t) { return GetModelNode(); }
  // Materials of a mesh of the model, by index; none in a plain figure.
  virtual uint32_t GetMaterialCount(uint32_t) { return 0; }
  virtual uint32_t GetMaterialId(uint32_t, uint32_t) { return 0; }
  // The material record itself, null when there is none at that index.
  virtual qor::gfxt::Material* GetMaterial(uint32_t, uint32_t) { return nullptr; }
  // The byte that tells a mesh its material constants changed; null when it has none.
  virtual uint8_t* GetMaterialsChanged(uint32_t) { return nullptr; }
  virtual void SetFade(float) {}

  // Binds to the entity, hangs the model under `parent`, enters the scene list and
  // takes the shown state from the entity's hide word.
  void Attach(Entity* entity, qor::node::TransformNode* parent, bool bind_pivot);
  qor::node::ControlNode* FindMeshNode();
  qor::node::ControlNode* FindPivot();

  // The scene list the figure enters; the engine's list when null.
  zk::GraphicsItemList* scene_list = nullptr;
  zk::GraphicsItem* item = nullptr;
  qor::node::ControlNode* pivot = nullptr;
  uint64_t class_mask = 0;
  uint8_t item_flags = 0;
  float fade = 1.0f;

 protected:
  // Shows or hides the attached item itself.
  virtual void SetItemVisible(bool visible);
};

}  // namespace core
