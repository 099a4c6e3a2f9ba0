#pragma once
// Where the placement locators hand a chunk's per-mission placements: the action world's
// enemy manager, mob manager and move-route registry, and the game event manager. The
// game world implements the seam and installs it while the action world lives; a null
// receiver (no action world, or the world lacks that manager) is the "no receiver" path:
// nothing is handed over and the locator lets its file go.
#include <cstdint>

namespace app::game {

class PlacementReceiver {
 public:
  virtual ~PlacementReceiver() = default;
  // The file image of one chunk, placed at the zone's `origin`. The image stays valid
  // until the matching Remove.
  virtual void Add(const void* data, uint64_t size, const float origin[3]) = 0;
  virtual void Remove(const void* data, uint64_t size) = 0;
};

enum class PlacementKind : uint32_t { kEnemies = 0, kEvents = 1, kMobs = 2, kMoveRoutes = 3 };

class ActionGameReceivers {
 public:
  virtual ~ActionGameReceivers() = default;
  virtual PlacementReceiver* GetReceiver(PlacementKind kind) = 0;
};

// Installed by the game world; null removes it. Read on the "StageSystem" thread.
void SetActionGameReceivers(ActionGameReceivers* receivers);
ActionGameReceivers* GetActionGameReceivers();

}  // namespace app::game
