#pragma once
// Lirenne's state behaviour component: the battle component plus the Moonvell attack (a
// dash that cuts through its path and remembers the first actor it hit) and the Moonvell
// finish (which strikes that actor once more), their condition and their events.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace lirenne {
inline constexpr uint32_t kStateBehaviorTypeLirenne = qor::util::NameHashConst("lirenne");
inline constexpr uint32_t kMoonvellAttack = qor::util::NameHashConst("LIRENNE_MOONVELL_ATTACK");
inline constexpr uint32_t kMoonvellFinishAttack = qor::util::NameHashConst("LIRENNE_MOONVELL_FINISH_ATTACK");
inline constexpr uint32_t kMoonvellHit = qor::util::NameHashConst("LIRENNE_MOONVELL_HIT");
inline constexpr uint32_t kSetMoonvell = qor::util::NameHashConst("LIRENNE_SET_MOONVELL");
inline constexpr uint32_t kMoonvellStrike = qor::util::NameHashConst("LIRENNE_MOONVELL_STRIKE");
}  // namespace lirenne

class CharacterLirenneComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterLirenneComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForMoonvellAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    static constexpr uint8_t kAimed = 0x1, kLaunched = 0x2, kParameters = 0x4, kDone = 0x8, kFromAir = 0x10;
    uint32_t hitActorId = 0;
    uint32_t attackRecordId = 0;
    float dashTime = 0.0f;  // seconds, counted down after the launch
    float maxDistance = 0.0f;
    float extraDistance = 0.0f;
    float targetPoint[3] = {};
    float lastPoint[3] = {};
    uint8_t flags = 0;
  };
  class BehaviorWorkForMoonvellFinishAttack : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint32_t victimActorId = 0;
  };

  explicit CharacterLirenneComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  void BeginMoonvellAttack();
  void BeginMoonvellFinishAttack();
  // Block {f32 maxDistance, f32 frames, u32 attackRecordId, f32 extraDistance}.
  void SetMoonvellDash(BehaviorBlock block);
  // Block {u32 attack record id, u32 effect id}.
  void StrikeMoonvellVictim(BehaviorBlock block);


 private:
  static constexpr size_t kWorkSize = sizeof(BehaviorWorkForMoonvellAttack) > sizeof(BehaviorWorkForMoonvellFinishAttack)
                                          ? sizeof(BehaviorWorkForMoonvellAttack)
                                          : sizeof(BehaviorWorkForMoonvellFinishAttack);
  alignas(16) uint8_t work_area_[kWorkSize] = {};
};

}  // namespace app::actor
