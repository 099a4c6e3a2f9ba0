#pragma once
// Small drawable objects the engine draws itself on top of the renderer's output
// (shapes, texts, engine meshes, user-interface nodes). An item sits in a graphics item
// list ordered by its 32-bit sort key, whose top four bits are its drawing stage (0 and 1
// drawn in 3D views, 2 and 3 in 2D views; 15 and above end every stage walk) and whose
// low twelve bits choose its rasteriser (bits 8-11), blend (4-7) and depth (0-3) modes,
// mode 0 keeping the state the previous item left. Items may also be registered in a
// process-wide registry that lets them go again after the next tick phase 0.
#include <atomic>
#include <cstdint>

#include "engine/objects/engine_class.h"
#include "engine/util/tlinked_list.h"

namespace qor::async {
class CriticalSection;
}
namespace qor::gfx {
class CommandContext;
}

namespace zk {

class GraphicsItemList;

// Holds an item's lock, when it has one, for a scope.
class ItemLockScope {
 public:
  explicit ItemLockScope(qor::async::CriticalSection* lock);
  ~ItemLockScope();
  ItemLockScope(const ItemLockScope&) = delete;
  ItemLockScope& operator=(const ItemLockScope&) = delete;

 private:
  qor::async::CriticalSection* lock_;
};

// An object attached to an item: updated right after the item in the parallel update.
class GraphicsItemAttachment {
 public:
  virtual ~GraphicsItemAttachment() = default;
  virtual void UpdateAttached(uint32_t argument) = 0;
};

class GraphicsItem : public EngineClass {
 public:
  static const TypeTag kTypeTag;
  // Flag bits.
  static constexpr uint8_t kEnabled = 0x01;     // set by the owner; only enabled items are drawn
  static constexpr uint8_t kVisible = 0x02;     // the list's group mask covers the item
  static constexpr uint8_t kRegistered = 0x04;  // in the registry
  static constexpr uint8_t kDrawable = 0x08;    // enabled and visible this frame, not yet drawn
  // Sort-key fields.
  static constexpr uint32_t kStageShift = 28;
  static constexpr uint32_t kRasterShift = 8;
  static constexpr uint32_t kBlendShift = 4;
  static constexpr uint32_t kDepthShift = 0;
  static constexpr uint32_t kEndStage = 15;

  // Kinds 0-4 are the stage of the key with that stage's default modes; kinds 2-4 take
  // the engine's 2D view mask, the others its 3D mask; kinds 5 and up give the key
  // kind << 28 without modes. Registers the item when asked.
  GraphicsItem(uint32_t kind, uint64_t group_mask, bool register_item);
  // Leaves the registry and the list; deletes the item lock.
  ~GraphicsItem() override;
  GraphicsItem(const GraphicsItem&) = delete;
  GraphicsItem& operator=(const GraphicsItem&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }
  // Asked after tick phase 0 while registered: true lets the registry drop the item.
  virtual bool CanUnregister() { return true; }
  // The parallel update: may touch only the item itself.
  virtual void Update(uint32_t argument) { (void)argument; }
  // Main thread, every frame while visible: GPU data for the draw.
  virtual void Prepare(qor::gfx::CommandContext** context) { (void)context; }
  // Rendering thread, at most once per frame.
  virtual void Draw(qor::gfx::CommandContext** context) = 0;
  // The visibility mask when the item becomes visible, 0 when it is hidden; enabled
  // items only.
  virtual void OnVisibilityChanged(uint64_t mask) { (void)mask; }
  virtual void OnAddedToList() {}
  virtual void OnRemovedFromList() {}

  // The key of stage 0-4 with its default modes; stages 5 and up have none.
  static uint32_t DefaultSortKey(uint32_t stage);
  static uint32_t StageOf(uint32_t key) { return key >> kStageShift; }

  // Stores a changed key and re-sorts the item in its list.
  void SetSortKey(uint32_t key);
  // Stage and modes; a mode given as 0 takes the stage's default (stages 0-4) or keeps
  // the field (stages 5 and up).
  void SetRenderModes(uint32_t stage, uint32_t blend, uint32_t depth, uint32_t raster);
  void SetEnabled(bool enabled);
  // Gives the item a lock of its own (spin count 4000) for its GPU work; deleted with it.
  void CreateItemLock();

  uint32_t sort_key() const { return sort_key_; }
  uint32_t stage() const { return StageOf(sort_key_); }
  uint8_t flags() const { return flags_.load(std::memory_order_acquire); }
  bool HasFlag(uint8_t bit) const { return (flags() & bit) != 0; }
  void SetFlag(uint8_t bit) { flags_.fetch_or(bit, std::memory_order_acq_rel); }
  void ClearFlag(uint8_t bit) { flags_.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_acq_rel); }
  GraphicsItemList* list() const;
  qor::async::CriticalSection* item_lock() const { return item_lock_; }

  TLinkedListNode<GraphicsItem> link{this};
  GraphicsItemAttachment* attached = nullptr;
  uint64_t group_mask;
  uint32_t view_mask;

 private:
  uint32_t sort_key_;
  std::atomic<uint8_t> flags_{0};
  qor::async::CriticalSection* item_lock_ = nullptr;
};

}  // namespace zk
