#pragma once
// The behaviour harness over the effect service (installed for actors, one effect file
// of the effects a case names, each endless or ending by itself), with the collision
// checker the status shapes need, and the action world's two seams: a link that exists
// and the actor-list lock over a list of ids.
#include <algorithm>
#include <mutex>
#include <vector>

#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/action_world_link.h"
#include "behaviours/harness/behaviour_harness.h"
#include "collision/collision_checker.h"
#include "effects_sound/effect_service_fixture.h"

namespace app::actor::testing {

// An action world that is there and offers nothing.
class PresentWorld : public ActionWorldLink {
 public:
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(Actor*) override {}
  void ClearActorLock(Actor*) override {}
  void ResetWorldStateSlot() override {}
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float[3]) override { return false; }
};

// The world's actor list under its lock; counts how long it was held.
class ActorListHooks : public ActorWorldHooks {
 public:
  void PostWorldNotification(uint32_t, const void*) override {}
  ActorIdList LockWorldActorList() override {
    lock_.lock();
    ++locks;
    return {ids.data(), static_cast<uint32_t>(ids.size()), this};
  }
  void UnlockWorldActorList() override { lock_.unlock(); }
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  // Holds the lock as another thread changing the list would.
  std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(lock_); }
  std::vector<uint32_t> ids;
  int locks = 0;

 private:
  std::mutex lock_;
};

class BossEffectFixture : public BehaviourHarnessOn<app::system::test::EffectServiceTest> {
 protected:
  struct EffectSpec {
    uint32_t id;
    bool endless;
  };
  BossEffectFixture() { with_sound_layer_ = false; }

  // Registers the effects in the common group before the harness's set-up runs the case.
  void SetUpEffects(std::vector<EffectSpec> effects) {
    std::sort(effects.begin(), effects.end(), [](const EffectSpec& a, const EffectSpec& b) { return a.id < b.id; });
    std::vector<app::system::test::EffectRecordBytes> records;
    for (const EffectSpec& e : effects) records.push_back(app::system::test::Record(e.id, 1.0f, e.endless ? 0 : 5));
    RegisterEffects(0, app::system::test::kCommon, EffectFileAsset("effects/boss.qefc", records));
    SetActorEffectService(service_.get());
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  }
  void TearDown() override {
    characters_.clear();
    SetActorWorldHooks(nullptr);
    SetActionWorldLink(nullptr);
    SetActorEffectService(nullptr);
    if (zk::CollisionChecker::Get() != nullptr) {
      zk::CollisionChecker::Get()->Update();
      zk::CollisionChecker::Destroy();
    }
    BehaviourHarnessOn::TearDown();
  }

  // The effect id the handle's live instance plays, 0 when it is gone.
  uint32_t PlayedId(app::system::EffectHandle h) {
    app::system::EffectInstance* e = EffectOf(h);
    return e != nullptr && e->record != nullptr ? e->record->id : 0;
  }
  // The live records playing `id` (and carrying `tag` unless it is 0xFFFFFFFF).
  uint32_t CountPlaying(uint32_t id, uint32_t tag = 0xFFFFFFFFu) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < service_->active_count(); ++i) {
      app::system::Effect::Instance* r = service_->active(i);
      if ((r->flags & app::system::kEffectStopRequested) != 0) continue;
      if (PlayedId(r->handle()) == id && (tag == 0xFFFFFFFFu || r->tag == tag)) ++n;
    }
    return n;
  }
  const app::system::Effect::Instance* RecordOf(app::system::EffectHandle h) {
    for (uint32_t i = 0; i < service_->active_count(); ++i)
      if (service_->active(i)->handle() == h) return service_->active(i);
    return nullptr;
  }

  PresentWorld world_;
  ActorListHooks hooks_;
};

}  // namespace app::actor::testing
