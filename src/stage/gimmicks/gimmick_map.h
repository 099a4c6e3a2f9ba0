#pragma once
// The stage's gimmick placement map: one generator per placement id over the chunks that
// list it. A second chunk's listing adds its state block to the placement (to the stored
// spawn data, or to the live gimmick's load group); a chunk letting go takes its block
// back out, so that no gimmick keeps a block of a chunk that has gone.
#include <cstdint>

#include "stage/gimmicks/gimmick.h"
#include "stage/streaming/locate_item_map.h"

namespace app::game {

template <>
struct LocateItemTraits<app::actor::Gimmick, app::actor::GimmickSpawnData> {
  // Built and announced; the map places it in the field.
  static app::actor::Gimmick* Build(const app::actor::GimmickSpawnData& data);
  static zk::IFieldItem* FieldItemOf(app::actor::Gimmick* g) { return g; }
  // The gimmick's own release, then its deletion.
  static void Discard(app::actor::Gimmick* g);
  static void Merge(app::actor::GimmickSpawnData* stored, const app::actor::GimmickSpawnData& added,
                    app::actor::Gimmick* spawned);
};

using GimmickMap = LocateItemMap<app::actor::Gimmick, app::actor::GimmickSpawnData>;

// The chunk holding `block` lets go of the placement.
void UnregisterGimmick(GimmickMap* map, uint32_t placement_id, app::actor::GimmickStateBlock* block);
// The actor id of the spawned gimmick; 0 when absent or not spawned.
uint32_t FindGimmickActorId(GimmickMap* map, uint32_t placement_id);

// The stage manager's map, which gimmicks reach (switch puzzles find their switches in
// it); installed by the manager when it makes the map, null when it goes.
void SetActiveGimmickMap(GimmickMap* map);
GimmickMap* GetActiveGimmickMap();

}  // namespace app::game
