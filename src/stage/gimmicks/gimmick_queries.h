#pragma once
// The player's gimmick query and the stage's gimmick finder. The query chooses, among the
// gimmicks the field picked around a point, the one the player may interact with, and
// lists what each enabled gimmick offers.
#include <cstdint>

#include "behaviours/action_world_link.h"
#include "stage/gimmicks/gimmick_map.h"

namespace qor::memory {
class LinearAllocator;
}
namespace zk {
class Field;
}

namespace app::game {

struct InteractableGimmickRecord {
  float position[3];
  float d2;
  uint32_t kind;
};

// None of the disable, suspend and hide words set and the interaction word (the actor's
// `interaction_enable`) non-zero.
bool IsGimmickEnabled(app::actor::Gimmick* gimmick);

// Over the gimmicks the field picked (`candidates`): the enabled ones within radius are
// listed (when they offer a kind and still hold their reward), nearest first, at most
// capacity; the actor id of the nearest one the facing and the gimmick's own access range
// and angle allow is answered (0: none). A gimmick closer than 1.1920929e-7 squared is
// taken without the angle tests. The records are sorted in `scratch` (rewound after).
uint32_t FindInteractableGimmicks(app::actor::Gimmick* const* candidates, uint32_t candidate_count,
                                  InteractableGimmickRecord* out, uint32_t capacity, uint32_t* out_count,
                                  const float position[3], float radius, float cos_threshold,
                                  const float facing[3], qor::memory::LinearAllocator* scratch);

// The gimmicks among the field's items within radius of centre (the field's read lock is
// taken; the pick list lives in `scratch`, rewound on return); at most `capacity`.
uint32_t PickGimmicks(zk::Field* field, const float centre[3], float radius, app::actor::Gimmick** out,
                      uint32_t capacity, qor::memory::LinearAllocator* scratch);

// The stage's query over its field: the picked gimmicks, then the query above.
uint32_t FindInteractableGimmicks(zk::Field* field, InteractableGimmickRecord* out, uint32_t capacity,
                                  uint32_t* out_count, const float position[3], float radius, float cos_threshold,
                                  const float facing[3], qor::memory::LinearAllocator* scratch);
uint32_t FindGimmicksByActionId(zk::Field* field, app::actor::Gimmick** out, uint32_t capacity, const float centre[3],
                                float radius, uint32_t action_id, qor::memory::LinearAllocator* scratch);

// The picked gimmicks within radius of centre whose action archive id is action_id, in
// pick order, at most capacity; answers the number written.
uint32_t FindGimmicksByActionId(app::actor::Gimmick* const* candidates, uint32_t candidate_count,
                                app::actor::Gimmick** out, uint32_t capacity, const float centre[3], float radius,
                                uint32_t action_id);

// The stage's gimmick finder over its gimmick map and its field, handed out by the action
// world. The area search picks from the field (none without one) with its own scratch.
class StageGimmickFinder : public app::actor::GimmickFinder {
 public:
  explicit StageGimmickFinder(GimmickMap* map, zk::Field* field = nullptr) : map_(map), field_(field) {}
  app::actor::Actor* FindGimmick(uint32_t gimmick_id) override;
  uint32_t FindGimmicksByActionId(uint32_t action_id, const float centre[3], float radius, app::actor::Actor** out,
                                  uint32_t capacity) override;
  uint8_t GetGimmickGroup(const app::actor::Actor* gimmick) override;
  bool IsGimmickBroken(const app::actor::Actor* gimmick) override;

 private:
  GimmickMap* map_;
  zk::Field* field_;
};

}  // namespace app::game
