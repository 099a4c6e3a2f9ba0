#include "ui/text/graphics_item_type_text.h"

#include "runtime/async/critical_section.h"

namespace zk {

const TypeTag GraphicsItemTypeText::kTypeTag{"GraphicsItemTypeText"};

namespace {

class ItemLockScope {
 public:
  explicit ItemLockScope(qor::async::CriticalSection* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Enter();
  }
  ~ItemLockScope() {
    if (lock_ != nullptr) lock_->Leave();
  }
  ItemLockScope(const ItemLockScope&) = delete;
  ItemLockScope& operator=(const ItemLockScope&) = delete;

 private:
  qor::async::CriticalSection* lock_;
};

}  // namespace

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
