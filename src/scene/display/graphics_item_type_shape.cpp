#include "scene/display/graphics_item_type_shape.h"

#include "runtime/async/critical_section.h"

namespace zk {

const TypeTag GraphicsItemTypeShape::kTypeTag{"GraphicsItemTypeShape"};

GraphicsItemTypeShape::~GraphicsItemTypeShape() {
  ItemLockScope hold(item_lock());
  mesh_.Release();
}

void GraphicsItemTypeShape::Prepare(qor::gfx::CommandContext** context) {
  ItemLockScope hold(item_lock());
  mesh_.PrepareFrame(context);
}

void GraphicsItemTypeShape::Draw(qor::gfx::CommandContext** context) {
  ItemLockScope hold(item_lock());
  mesh_.Draw(context, 0, 0);
}

}  // namespace zk
