#include "stage/gimmicks/gimmick_map.h"

#include <algorithm>
#include <atomic>

#include "entity/core/entity_operations.h"

namespace app::game {

using app::actor::Gimmick;
using app::actor::GimmickSpawnData;
using app::actor::GimmickStateBlock;

namespace {
std::atomic<GimmickMap*> g_active_map{nullptr};
}  // namespace

void SetActiveGimmickMap(GimmickMap* map) { g_active_map.store(map, std::memory_order_release); }
GimmickMap* GetActiveGimmickMap() { return g_active_map.load(std::memory_order_acquire); }

// Our own ownership: a gimmick comes from the general heap and belongs to its generator,
// not to the object list of the "GameStage" layer. The entity tasks update it whatever
// its layer, so a layer would only hold it for the release queue; the map deletes it at
// its drain instead, after taking it out of the field.
Gimmick* LocateItemTraits<Gimmick, GimmickSpawnData>::Build(const GimmickSpawnData& data) {
  auto* g = new Gimmick(data);
  g->PostInstantiate();
  return g;
}

void LocateItemTraits<Gimmick, GimmickSpawnData>::Discard(Gimmick* g) {
  g->Discard();
  delete g;
}

void LocateItemTraits<Gimmick, GimmickSpawnData>::Merge(GimmickSpawnData* stored, const GimmickSpawnData& added,
                                                         Gimmick* spawned) {
  for (GimmickStateBlock* block : added.groups) {
    if (block == nullptr) continue;
    if (spawned != nullptr) {
      spawned->asset_group.AddBlock(block, spawned, spawned->group_released == 0);
    } else if (stored != nullptr) {
      auto at = std::lower_bound(stored->groups.begin(), stored->groups.end(), block);
      if (at == stored->groups.end() || *at != block) stored->groups.insert(at, block);
    }
  }
}

void UnregisterGimmick(GimmickMap* map, uint32_t placement_id, GimmickStateBlock* block) {
  map->Unregister(placement_id, [block](GimmickSpawnData* stored, Gimmick* spawned) {
    if (spawned != nullptr) {
      spawned->asset_group.RemoveBlock(block, spawned, spawned->group_released == 0);
    } else if (stored != nullptr) {
      std::erase(stored->groups, block);
    }
  });
}

uint32_t FindGimmickActorId(GimmickMap* map, uint32_t placement_id) {
  uint32_t id = 0;
  map->WithSpawned(placement_id, [&id](Gimmick* g) {
    if (g != nullptr) id = core::AcquireActorId(g);
  });
  return id;
}

}  // namespace app::game
