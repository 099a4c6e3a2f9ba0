#pragma once
// What character control and the cameras ask of the running world, answered by the
// action world while it exists. Game events go to the game event manager, move routes
// come from the world's registry, paths from the stage manager's path finder; the
// control's tickers stay with their managers. The field display, the interaction finder,
// the stage's base and location points, the enemy and crowd managers, talks and cut
// scenes are not wired yet: those calls answer "nothing there", as with no world installed.
#include "control/manager/control_world_hooks.h"
#include "runtime/async/critical_section.h"

namespace app::game::action {

class ActionWorld;

class ControlWorldHooksAdapter : public ControlWorldHooks {
 public:
  explicit ControlWorldHooksAdapter(ActionWorld* world) : world_(world) {}

  // The control manager owns its ticker and deletes it itself: listing it with the
  // System layer would queue it for a second deletion when it detaches, so the world
  // keeps it out of the layer and the manager releases it with the world's end.
  void AddLayerTicker(zk::TickProxy* ticker) override;
  void PushGameEvent(uint32_t id, int32_t value, uint32_t kind) override;
  void RemoveGameEvent(uint32_t id) override;
  PeekedGameEvent PeekGameEvent() const override;
  uint32_t FieldDisplayLinkedId() const override { return 0; }
  NearbyInteraction FindNearbyInteraction() const override { return {}; }
  void SetActorInputBits(uint32_t, uint32_t) override {}
  uint32_t CurrentBaseStage() const override { return 0; }
  void RequestBaseStage(uint32_t) override {}
  bool IsMemberPresent(uint32_t) const override { return false; }
  bool GetGroupPosition(uint32_t, float[3]) const override { return false; }
  bool GetMobPosition(uint32_t, float[3]) const override { return false; }
  const void* AcquireMoveRoute(uint32_t route_id) override;
  void ReleaseMoveRoute(const void* route) override;
  MoveRouteView ViewMoveRoute(const void* route) const override;
  // A request of the stage's path finder (none without a stage or path finder); its
  // answer is read only once the batch that searched it published it.
  void* RequestPath(const float from[3], const float to[3], uint32_t include_flags) override;
  PathAnswer PollPath(const void* request) const override;
  void ReleasePath(void* request) override;
  uint32_t TalkCounter() const override { return 0; }
  bool RequestTalk(uint32_t) override { return false; }
  bool IsTalkRunning(uint32_t) const override { return false; }
  bool StartCutSceneScript(uint32_t) override { return false; }
  uint32_t StartEventCutScene(uint32_t, const float[3], uint32_t) override { return 0; }
  bool IsEventScriptWaiting(uint32_t) const override { return false; }
  void CancelEventScript(uint32_t) override {}
  void DropEventScript(uint32_t) override {}
  uint32_t ActiveCutSceneId() const override { return 0; }
  bool IsCutSceneStarted() const override { return false; }
  bool IsCutSceneEnded() const override { return false; }
  uint32_t CollectLocationPoints(const float[3], float, float, float (*)[4], uint32_t) const override { return 0; }
  void OnGroupDiscovered(uint32_t) override {}
  int32_t CountPresentEnemyMembers() const override { return -1; }

 private:
  // Routes handed out, by their record, so that a release finds the id again. A route
  // acquired while the table is full is given back at once and answered as none.
  static constexpr uint32_t kHeldRouteCapacity = 64;
  struct HeldRoute {
    const void* record;
    uint32_t id;
  };
  ActionWorld* world_;
  qor::async::CriticalSection held_lock_{4000};
  HeldRoute held_[kHeldRouteCapacity] = {};
};

}  // namespace app::game::action
