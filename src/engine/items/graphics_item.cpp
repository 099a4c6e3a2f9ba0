#include "engine/items/graphics_item.h"

#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item_list.h"
#include "runtime/async/critical_section.h"

namespace zk {

ItemLockScope::ItemLockScope(qor::async::CriticalSection* lock) : lock_(lock) {
  if (lock_ != nullptr) lock_->Enter();
}

ItemLockScope::~ItemLockScope() {
  if (lock_ != nullptr) lock_->Leave();
}

const TypeTag GraphicsItem::kTypeTag{"GraphicsItem"};

namespace {

constexpr uint32_t kModeMask = 0xFFF;

uint32_t DefaultViewMask(uint32_t kind) {
  const EngineProxy* engine = EngineProxy::Get();
  if (engine == nullptr) return 0;
  return kind >= 2 && kind <= 4 ? engine->view_mask_2d() : engine->view_mask_3d();
}

}  // namespace

uint32_t GraphicsItem::DefaultSortKey(uint32_t stage) {
  switch (stage) {
    case 0: return 0x00000111u;
    case 1: return 0x10000121u;
    case 2:
    case 3:
    case 4: return stage << kStageShift | 0x323u;
    default: return stage << kStageShift;
  }
}

GraphicsItem::GraphicsItem(uint32_t kind, uint64_t mask, bool register_item)
    : group_mask(mask), view_mask(DefaultViewMask(kind)), sort_key_(DefaultSortKey(kind & 0xF)) {
  if (kind > 15) sort_key_ = 15u << kStageShift;
  if (register_item) RegisterGraphicsItem(this);
}

GraphicsItem::~GraphicsItem() {
  UnregisterGraphicsItem(this);
  if (GraphicsItemList* l = list()) RemoveFromSceneList(l, this);
  delete item_lock_;
}

GraphicsItemList* GraphicsItem::list() const { return static_cast<GraphicsItemList*>(link.list); }

void GraphicsItem::SetSortKey(uint32_t key) {
  if (key == sort_key_) return;
  if (GraphicsItemList* l = list()) {
    CriticalSectionLock::Scoped hold(l->lock);
    sort_key_ = key;
    ResortGraphicsItem(l, this);
  } else {
    sort_key_ = key;
  }
}

void GraphicsItem::SetRenderModes(uint32_t stage, uint32_t blend, uint32_t depth, uint32_t raster) {
  stage &= 0xF;
  uint32_t key = stage << kStageShift | (sort_key_ & 0x0FFFFFFFu);
  const uint32_t defaults = DefaultSortKey(stage) & kModeMask;
  const bool has_defaults = stage <= 4;
  const struct {
    uint32_t value, shift;
  } fields[3] = {{blend, kBlendShift}, {depth, kDepthShift}, {raster, kRasterShift}};
  for (const auto& f : fields) {
    uint32_t v = f.value & 0xF;
    if (v == 0) {
      if (!has_defaults) continue;
      v = (defaults >> f.shift) & 0xF;
    }
    key = (key & ~(0xFu << f.shift)) | v << f.shift;
  }
  SetSortKey(key);
}

void GraphicsItem::SetEnabled(bool enabled) {
  if (enabled) {
    SetFlag(kEnabled);
  } else {
    ClearFlag(kEnabled);
  }
}

void GraphicsItem::CreateItemLock() {
  if (item_lock_ == nullptr) item_lock_ = new qor::async::CriticalSection(4000);
}

}  // namespace zk
