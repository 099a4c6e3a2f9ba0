#pragma once
// The seams the action world answers for the folders below it while it exists: the state
// behaviours' ActionWorldLink (player, time-scale requests, the locked actor, state slot
// 0, the extra-mode indicator, move routes) and the stage locators' ActionGameReceivers
// (where a chunk's placements go). One adapter per seam, each holding the world; the
// world installs both when it is created and removes them when it goes.
#include <cstdint>

#include "behaviours/action_world_link.h"
#include "stage/gimmicks/gimmick_queries.h"
#include "stage/streaming/action_game_receivers.h"

namespace app::game::action {

class ActionWorld;

class ActionWorldLinkAdapter : public actor::ActionWorldLink {
 public:
  explicit ActionWorldLinkAdapter(ActionWorld* world) : world_(world) {}
  actor::Character* GetPlayer() override;
  void SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale) override;
  void ClearTimeScaleRequest(uint32_t slot) override;
  void SetActorLock(actor::Actor* actor) override;
  void ClearActorLock(actor::Actor* actor) override;
  void ResetWorldStateSlot() override;
  uint32_t GetExtraModeIndicator() const override;
  void SetExtraModeIndicator(uint32_t value) override;
  bool FindMoveRoute(uint32_t id, actor::MoveRouteView* out) override;
  // Over the stage manager's gimmick map as it is at each search; none without a stage
  // manager.
  actor::GimmickFinder* GetGimmickFinder() override;
  // The world's game camera (the camera of view 0); false before the player's step built it.
  bool GetViewCameraForward(float out[3]) override;
  float GetViewCameraFarDistance() override;
  // The camera slot view 0 of the camera manager shows; 10 without a camera manager.
  uint32_t GetViewCameraState() override;

 private:
  class StageGimmicks : public actor::GimmickFinder {
   public:
    explicit StageGimmicks(ActionWorld* world) : world_(world) {}
    actor::Actor* FindGimmick(uint32_t gimmick_id) override;
    uint32_t FindGimmicksByActionId(uint32_t action_id, const float centre[3], float radius, actor::Actor** out,
                                    uint32_t capacity) override;
    uint8_t GetGimmickGroup(const actor::Actor* gimmick) override;
    bool IsGimmickBroken(const actor::Actor* gimmick) override;

   private:
    // The stage's finder over its map and field as they are now.
    StageGimmickFinder Stage() const;
    ActionWorld* world_;
  };
  ActionWorld* world_;
  StageGimmicks gimmicks_{world_};
};

// Events go to the game event manager, enemies and townspeople to their managers and
// move routes to the world's registry.
class ActionGameReceiversAdapter : public ActionGameReceivers {
 public:
  explicit ActionGameReceiversAdapter(ActionWorld* world) : world_(world), events_(), routes_(world), enemies_(world), mobs_(world) {}
  PlacementReceiver* GetReceiver(PlacementKind kind) override;

 private:
  class EventReceiver : public PlacementReceiver {
   public:
    void Add(const void* data, uint64_t size, const float origin[3]) override;
    void Remove(const void* data, uint64_t size) override;
  };
  class RouteReceiver : public PlacementReceiver {
   public:
    explicit RouteReceiver(ActionWorld* world) : world_(world) {}
    void Add(const void* data, uint64_t size, const float origin[3]) override;
    void Remove(const void* data, uint64_t size) override;

   private:
    ActionWorld* world_;
  };
  class EnemyReceiver : public PlacementReceiver {
   public:
    explicit EnemyReceiver(ActionWorld* world) : world_(world) {}
    void Add(const void* data, uint64_t size, const float origin[3]) override;
    void Remove(const void* data, uint64_t size) override;

   private:
    ActionWorld* world_;
  };
  class MobReceiver : public PlacementReceiver {
   public:
    explicit MobReceiver(ActionWorld* world) : world_(world) {}
    void Add(const void* data, uint64_t size, const float origin[3]) override;
    void Remove(const void* data, uint64_t size) override;

   private:
    ActionWorld* world_;
  };
  ActionWorld* world_;
  EventReceiver events_;
  RouteReceiver routes_;
  EnemyReceiver enemies_;
  MobReceiver mobs_;
};

}  // namespace app::game::action
