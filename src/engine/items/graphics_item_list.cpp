#include "engine/items/graphics_item_list.h"

#include <algorithm>

#include "graphics_device/command_context.h"
#include "graphics_device/render_state.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/time/time_stamp.h"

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

inline void UpdateItem(GraphicsItem* item) {
  item->Update(0);
  if (item->attached != nullptr) item->attached->UpdateAttached(0);
}

void UpdateOne(void* context, const uint32_t* index) { UpdateItem(static_cast<GraphicsItem**>(context)[*index]); }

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
  ++list->changes;
  item->OnAddedToList();
  ++list->item_count;
}

void RemoveFromSceneList(GraphicsItemList* list, GraphicsItem* item) {
  if (list == nullptr || item == nullptr || item->list() != list) return;
  item->OnRemovedFromList();
  CriticalSectionLock::Scoped hold(list->lock);
  if (item->list() != list) return;
  list->Remove(&item->link);
  ++list->changes;
  --list->item_count;
}

void ResortGraphicsItem(GraphicsItemList* list, GraphicsItem* item) {
  if (list == nullptr || item == nullptr || item->list() != list) return;
  CriticalSectionLock::Scoped hold(list->lock);
  list->Remove(&item->link);
  list->InsertAfter(InsertionPoint(list, item->sort_key()), &item->link);
  ++list->changes;
}

namespace {

// Visibility from the group mask, then Prepare while visible; the drawable bit is
// written only when it changes, so a steady list costs no atomic writes.
void PrepareOne(GraphicsItem* item, uint64_t mask, qor::gfx::CommandContext** context) {
  const uint8_t flags = item->flags();
  const bool enabled = (flags & GraphicsItem::kEnabled) != 0;
  bool visible = (flags & GraphicsItem::kVisible) != 0;
  if ((item->group_mask & mask) == item->group_mask) {
    if (!visible) {
      if (enabled) item->OnVisibilityChanged((mask & ~uint64_t{0xFF}) | 1);
      item->SetFlag(GraphicsItem::kVisible);
      visible = true;
    }
    item->Prepare(context);
  } else if (visible) {
    if (enabled) item->OnVisibilityChanged(0);
    item->ClearFlag(GraphicsItem::kVisible);
    visible = false;
  }
  const bool drawable = enabled && visible;
  if (drawable != ((flags & GraphicsItem::kDrawable) != 0)) {
    if (drawable) {
      item->SetFlag(GraphicsItem::kDrawable);
    } else {
      item->ClearFlag(GraphicsItem::kDrawable);
    }
  }
}

}  // namespace

void PrepareGraphicsItems(GraphicsItemList* list, qor::gfx::CommandContext** context) {
  if (list == nullptr) return;
  CriticalSectionLock::Scoped hold(list->lock);
  const uint64_t mask = list->group_masks[CurrentGraphicsItemMaskIndex()];
  if (list->ordered_at != list->changes) {
    list->order.clear();
    list->order.reserve(list->size());
    for (Node* node = list->first(); node != nullptr; node = node->next) list->order.push_back(node->owner);
    list->ordered_at = list->changes;
  }
  GraphicsItem** items = list->order.data();
  const auto count = static_cast<uint32_t>(list->order.size());
  if (count != 0) {
    qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
    const uint32_t participants = scheduler == nullptr ? 1 : std::min(scheduler->slot_count() - 1, count);
    const bool parallel = participants >= 2 && list->update_cost_us >= kParallelUpdateMinUs &&
                          list->frames_since_measure + 1 < kParallelUpdateRemeasure;
    const int64_t start = qor::util::TimeStamp::Now();
    if (parallel) {
      qor::async::ParallelFor(items, &UpdateOne, count);
    } else {
      for (uint32_t i = 0; i < count; ++i) UpdateItem(items[i]);
    }
    const auto elapsed =
        static_cast<uint64_t>(qor::util::TimeStamp::ToMicroseconds(qor::util::TimeStamp::Now() - start));
    if (parallel) {
      list->update_cost_us = elapsed * participants;
      ++list->frames_since_measure;
      ++list->parallel_frames;
    } else {
      list->update_cost_us = elapsed;
      list->frames_since_measure = 0;
    }
    for (uint32_t i = 0; i < count; ++i) PrepareOne(items[i], mask, context);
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
