#pragma once
// The list of graphics items in sort-key order, and the per-frame steps over it: the
// parallel update and preparation on the main thread before the hand-over, the stage
// draws on the rendering thread after it. The list's lock (re-entrant per thread) is held
// through a whole preparation and each stage draw; insertion, removal and re-sorting take
// it too.
#include <cstdint>
#include <vector>

#include "engine/util/critical_section_lock.h"
#include "engine/items/graphics_item.h"
#include "engine/util/tlinked_list.h"

namespace zk {

class GraphicsItemList : public TLinkedList<GraphicsItem> {
 public:
  GraphicsItemList() = default;
  // Items still listed are unlinked (their removal hook is not called).
  ~GraphicsItemList() = default;

  CriticalSectionLock lock;
  void* scene_graph = nullptr;  // the engine's scene graph, not owned
  // Items whose group mask is covered by the mask of the registry's current index are
  // visible.
  uint64_t group_masks[2] = {~uint64_t{0}, ~uint64_t{0}};
  uint32_t item_count = 0;
  // The blend, depth and rasteriser modes set last in this frame's draws.
  uint32_t current_modes[3] = {0, 0, 0};
  // The update's measured cost on one thread in microseconds (estimated from the wall
  // time while it runs in parallel), and the frames it ran in parallel.
  uint64_t update_cost_us = 0;
  uint32_t parallel_frames = 0;
  uint32_t frames_since_measure = 0;
  // The items in list order, rebuilt by the next preparation after the list changed
  // (insertion, removal, re-sort), so a steady list is not walked node by node.
  std::vector<GraphicsItem*> order;
  uint64_t changes = 0;
  uint64_t ordered_at = ~uint64_t{0};
};

// Below this estimated single-thread cost an update is not worth spreading: moving the
// items' cache lines to the workers and back costs more than the work.
inline constexpr uint64_t kParallelUpdateMinUs = 200;
// A parallel update is measured on one thread again every this many frames, so a list
// whose items became cheap returns to the serial form.
inline constexpr uint32_t kParallelUpdateRemeasure = 64;

// Links the item after the last one whose key is not greater (at the head when every key
// is greater) and calls its OnAddedToList. An item in another list leaves that one first.
void AddToSceneList(GraphicsItemList* list, GraphicsItem* item);
// Calls the item's OnRemovedFromList and unlinks it; nothing for an item of another list.
void RemoveFromSceneList(GraphicsItemList* list, GraphicsItem* item);
// Moves the item to its place for its current key; equal keys keep insertion order.
void ResortGraphicsItem(GraphicsItemList* list, GraphicsItem* item);

// Alternates the registry's group-mask index (once per frame).
void BeginGraphicsItemFrame();
// The update of every item (Update, then its attachment), in parallel over the task
// workers when at least two threads can take part and the last measured cost reached
// kParallelUpdateMinUs; then, in list order on the calling thread, visibility from the
// group mask and Prepare of each visible item.
void PrepareGraphicsItems(GraphicsItemList* list, qor::gfx::CommandContext** context);
// Draws the drawable items of `stage` whose view mask meets `view_mask`, setting the modes
// of their keys where they differ from the last ones set; each drawn item stops being
// drawable until its next preparation.
void DrawGraphicsItemStage(GraphicsItemList* list, qor::gfx::CommandContext** context, uint32_t stage,
                           uint32_t view_mask);

// The registry.
void RegisterGraphicsItem(GraphicsItem* item);
void UnregisterGraphicsItem(GraphicsItem* item);
// After tick phase 0: drops every registered item whose CanUnregister answers true
// (the items themselves live on).
void ReleaseTransientGraphicsItems();
// Creates the registry's table (16,384 entries reserved) or empties it.
void ResetGraphicsItemRegistryTable();
void FreeGraphicsItemRegistryTable();
uint32_t GraphicsItemRegistryCount();
// The group-mask index PrepareGraphicsItems reads this frame.
uint32_t CurrentGraphicsItemMaskIndex();

}  // namespace zk
