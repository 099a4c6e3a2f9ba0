#include "scene/display/graphics_item_type_shape.h"

#include "runtime/async/critical_section.h"

namespace zk {

const TypeTag GraphicsItemTypeShape::kTypeTag{"GraphicsItemTypeShape"};

namespace {

// Holds the item's lock, when it has one, for a scope.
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
