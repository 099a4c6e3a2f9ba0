#pragma once
// A graphics item drawing one dynamic mesh (image quads, notice backgrounds). Its owner
// creates the mesh and writes its geometry; preparation publishes and uploads it on the
// main thread, the draw records it on the rendering thread, both under the item lock
// when the item has one.
#include <cstdint>

#include "engine/items/graphics_item.h"
#include "scene/meshes/dynamic_mesh.h"

namespace zk {

class GraphicsItemTypeShape : public GraphicsItem {
 public:
  static const TypeTag kTypeTag;

  GraphicsItemTypeShape(uint32_t kind, uint64_t group_mask, bool register_item)
      : GraphicsItem(kind, group_mask, register_item) {}
  // Releases the mesh under the item lock, then leaves the list and the registry.
  ~GraphicsItemTypeShape() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || GraphicsItem::IsA(tag); }
  void Prepare(qor::gfx::CommandContext** context) override;
  void Draw(qor::gfx::CommandContext** context) override;

  qor::gfxt::DynamicMesh& mesh() { return mesh_; }

 private:
  qor::gfxt::DynamicMesh mesh_;
};

}  // namespace zk
