#pragma once
// A graphics item drawing one text object in the 2D stage (kind 2: the engine's 2D view
// mask, alpha blending, no depth, no culling).
#include <cstdint>

#include "engine/items/graphics_item.h"
#include "ui/text/text_object.h"

namespace zk {

class GraphicsItemTypeText : public GraphicsItem {
 public:
  static const TypeTag kTypeTag;

  // The text object is bound to the font and allocator (TextObject::Init).
  GraphicsItemTypeText(qor::gfxt::Font* font, uint64_t group_mask, bool register_item,
                       qor::memory::AllocatorBase* allocator);
  // Releases the text object under the item lock, then leaves the list and the registry.
  ~GraphicsItemTypeText() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || GraphicsItem::IsA(tag); }
  // Draws the text object under the item lock.
  void Draw(qor::gfx::CommandContext** context) override;

  qor::gfxt::TextObject& text() { return text_; }

 private:
  qor::gfxt::TextObject text_;
};

}  // namespace zk
