#include "ui/text/graphics_item_type_text.h"

#include "runtime/async/critical_section.h"

namespace zk {

const TypeTag GraphicsItemTypeText::kTypeTag{"GraphicsItemTypeText"};

GraphicsItemTypeText::GraphicsItemTypeText(qor::gfxt::Font* font, uint64_t group_mask, bool register_item,
                                           qor::memory::AllocatorBase* allocator)
    : GraphicsItem(2, group_mask, register_item) {
  text_.Init(font, allocator);
}

GraphicsItemTypeText::~GraphicsItemTypeText() {
  ItemLockScope hold(item_lock());
  text_.Release();
}

void GraphicsItemTypeText::Draw(qor::gfx::CommandContext** context) {
  ItemLockScope hold(item_lock());
  text_.Draw(context);
}

}  // namespace zk
