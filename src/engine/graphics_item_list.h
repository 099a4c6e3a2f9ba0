#pragma once
// The list of graphics items in sort-key order, and the per-frame steps over it: the
// parallel update and preparation on the main thread before the hand-over, the stage
// draws on the rendering thread after it. The list's lock (re-entrant per thread) is held
// through a whole preparation and each stage draw; insertion, removal and re-sorting take
// it too.
#include <cstdint>

#include "engine/critical_section_lock.h"
#include "engine/graphics_item.h"
#include "engine/tlinked_list.h"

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
};

// Links the item after the last one whose key is not greater (at the head when every key
// is greater) and calls its OnAddedToList. An item in another list leaves that one first.
void AddToSceneList(GraphicsItemList* list, GraphicsItem* item);
// Calls the item's OnRemovedFromList and unlinks it; nothing for an item of another list.
void RemoveFromSceneList(GraphicsItemList* list, GraphicsItem* item);
// Moves the item to its place for its current key; equal keys keep insertion order.
void ResortGraphicsItem(GraphicsItemList* list, GraphicsItem* item);

// Alternates the registry's group-mask index (once per frame).
void BeginGraphicsItemFrame();
// The parallel update of every item (Update, then its attachment), then, in list order on
// the calling thread, visibility from the group mask and Prepare of each visible item.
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
