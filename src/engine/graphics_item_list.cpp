#include "engine/graphics_item_list.h"

#include "graphics_device/command_context.h"
#include "graphics_device/render_state.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk {

namespace {

using Node = TLinkedListNode<GraphicsItem>;

// The node after which a key belongs: the last one whose key is not greater, searched
// from the end; null for the head.
Node* InsertionPoint(GraphicsItemList* list, uint32_t key) {
  Node* n = list->last();
  while (n != nullptr && n->owner->sort_key() > key) n = n->previous;
  return n;
}

void UpdateOne(void* context, const uint32_t* index) {
  GraphicsItem* item = static_cast<GraphicsItem**>(context)[*index];
  item->Update(0);
  if (item->attached != nullptr) item->attached->UpdateAttached(0);
}

// Mode field i of a key: 0 blend, 1 depth, 2 rasteriser.
constexpr uint32_t kModeShifts[3] = {GraphicsItem::kBlendShift, GraphicsItem::kDepthShift,
                                     GraphicsItem::kRasterShift};

void ApplyMode(qor::gfx::CommandContext& c, uint32_t field, uint32_t mode) {
  using namespace qor::gfx;
  switch (field) {
    case 0: {
      BlendStateSlot* const states[3] = {BlendOpaque(), BlendAlpha(), BlendAdditive()};
      c.SetBlendState(states[mode - 1]);
      break;
    }
    case 1: {
      DepthStencilStateSlot* const states[3] = {DepthWriteGreater(), DepthTestGreater(), DepthOff()};
      c.SetDepthStencilState(states[mode - 1], 0);
      break;
    }
    default: {
      RasterizerStateSlot* const states[3] = {RasterCullBack(), RasterCullFront(), RasterCullNone()};
      c.SetRasterizerState(states[mode - 1]);
      break;
    }
  }
}

}  // namespace

void AddToSceneList(GraphicsItemList* list, GraphicsItem* item) {
  if (list == nullptr || item == nullptr) return;
  // Linking a node that is still in a list would corrupt both lists.
  if (GraphicsItemList* old = item->list()) RemoveFromSceneList(old, item);
  CriticalSectionLock::Scoped hold(list->lock);
  list->InsertAfter(InsertionPoint(list, item->sort_key()), &item->link);
  item->OnAddedToList();
  ++list->item_count;
}

void RemoveFromSceneList(GraphicsItemList* list, GraphicsItem* item) {
  if (list == nullptr || item == nullptr || item->list() != list) return;
  item->OnRemovedFromList();
  CriticalSectionLock::Scoped hold(list->lock);
  if (item->list() != list) return;
  list->Remove(&item->link);
  --list->item_count;
}

void ResortGraphicsItem(GraphicsItemList* list, GraphicsItem* item) {
  if (list == nullptr || item == nullptr || item->list() != list) return;
  CriticalSectionLock::Scoped hold(list->lock);
  list->Remove(&item->link);
  list->InsertAfter(InsertionPoint(list, item->sort_key()), &item->link);
}

void PrepareGraphicsItems(GraphicsItemList* list, qor::gfx::CommandContext** context) {
  if (list == nullptr) return;
  CriticalSectionLock::Scoped hold(list->lock);
  const uint32_t n = list->size();
  if (n != 0) {
    qor::memory::ScratchScope scratch;
    GraphicsItem** items = scratch.AllocateArray<GraphicsItem*>(n);
    if (items != nullptr) {
      uint32_t i = 0;
      for (Node* node = list->first(); node != nullptr; node = node->next) items[i++] = node->owner;
      // Starts workers only when at least two threads can take part.
      qor::async::ParallelFor(items, &UpdateOne, n);
    } else {
      for (Node* node = list->first(); node != nullptr; node = node->next) {
        const uint32_t index = 0;
        GraphicsItem* one = node->owner;
        UpdateOne(&one, &index);
      }
    }
  }
  const uint64_t mask = list->group_masks[CurrentGraphicsItemMaskIndex()];
  for (Node* node = list->first(); node != nullptr; node = node->next) {
    GraphicsItem* item = node->owner;
    const bool enabled = item->HasFlag(GraphicsItem::kEnabled);
    if ((item->group_mask & mask) == item->group_mask) {
      if (!item->HasFlag(GraphicsItem::kVisible)) {
        if (enabled) item->OnVisibilityChanged((mask & ~uint64_t{0xFF}) | 1);
        item->SetFlag(GraphicsItem::kVisible);
      }
      item->Prepare(context);
    } else if (item->HasFlag(GraphicsItem::kVisible)) {
      if (enabled) item->OnVisibilityChanged(0);
      item->ClearFlag(GraphicsItem::kVisible);
    }
    if (enabled && item->HasFlag(GraphicsItem::kVisible)) {
      item->SetFlag(GraphicsItem::kDrawable);
    } else {
      item->ClearFlag(GraphicsItem::kDrawable);
    }
  }
  list->current_modes[0] = list->current_modes[1] = list->current_modes[2] = 0;
}

void DrawGraphicsItemStage(GraphicsItemList* list, qor::gfx::CommandContext** context, uint32_t stage,
                           uint32_t view_mask) {
  if (list == nullptr) return;
  CriticalSectionLock::Scoped hold(list->lock);
  for (Node* node = list->first(); node != nullptr; node = node->next) {
    GraphicsItem* item = node->owner;
    const uint32_t key = item->sort_key();
    const uint32_t s = GraphicsItem::StageOf(key);
    if (s >= GraphicsItem::kEndStage || s > stage) break;
    if (s != stage || (item->view_mask & view_mask) == 0 || !item->HasFlag(GraphicsItem::kDrawable)) continue;
    for (uint32_t f = 0; f < 3; ++f) {
      const uint32_t mode = (key >> kModeShifts[f]) & 0xF;
      if (mode == list->current_modes[f]) continue;
      list->current_modes[f] = mode;
      if (mode >= 1 && mode <= 3 && context != nullptr && *context != nullptr) ApplyMode(**context, f, mode);
    }
    item->Draw(context);
    item->ClearFlag(GraphicsItem::kDrawable);
  }
}

}  // namespace zk
