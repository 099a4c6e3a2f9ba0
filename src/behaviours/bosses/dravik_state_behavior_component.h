#pragma once
// Dravik's state behaviour component: the battle component plus the Velsprint (a fast
// straight dash in one of six directions relative to the facing, ended after a fixed
// number of frames), a warp onto the action target, an avoid away from the last attacker,
// two facing behaviours and the return home; its events launch the dash, the warp and a
// fan of projectiles, its conditions tell the machine where there is room to dodge.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace dravik {
inline constexpr uint32_t kStateBehaviorTypeDravik = qor::util::NameHashConst("dravik");
inline constexpr uint32_t kVelsprintKeys[6] = {
    qor::util::NameHashConst("DRAVIK_VELSPRINT_SIDE_NEG"),    qor::util::NameHashConst("DRAVIK_VELSPRINT_SIDE_POS"),
    qor::util::NameHashConst("DRAVIK_VELSPRINT_FORWARD_NEG"), qor::util::NameHashConst("DRAVIK_VELSPRINT_FORWARD_POS"),
    qor::util::NameHashConst("DRAVIK_VELSPRINT_UP_NEG"),      qor::util::NameHashConst("DRAVIK_VELSPRINT_UP_POS"),
};
inline constexpr uint32_t kVelsprintEnd = qor::util::NameHashConst("DRAVIK_VELSPRINT_END");
inline constexpr uint32_t kFaceTarget = qor::util::NameHashConst("DRAVIK_FACE_TARGET");
inline constexpr uint32_t kAvoid = qor::util::NameHashConst("DRAVIK_AVOID");
inline constexpr uint32_t kWarp = qor::util::NameHashConst("DRAVIK_WARP");
inline constexpr uint32_t kReturnHome = qor::util::NameHashConst("DRAVIK_RETURN_HOME");
inline constexpr uint32_t kShootFan = qor::util::NameHashConst("DRAVIK_SHOOT_FAN");
inline constexpr uint32_t kWarpGo = qor::util::NameHashConst("DRAVIK_WARP_GO");
inline constexpr uint32_t kVelsprintGo = qor::util::NameHashConst("DRAVIK_VELSPRINT_GO");
inline constexpr uint32_t kSideFree = qor::util::NameHashConst("DRAVIK_SIDE_FREE");
inline constexpr uint32_t kVelsprintSide = qor::util::NameHashConst("DRAVIK_VELSPRINT_SIDE");
}  // namespace dravik

class CharacterDravikComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterDravikComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  class BehaviorWorkForVelsprint : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint32_t direction = 0;  // 0-5
    float dashSpeed = 0.0f;  // per second
    float dashFrames = 0.0f;
    uint8_t dashRequested = 0;
    uint8_t dashStarted = 0;
    uint8_t dashSide = 0;  // 0 toward -x, 1 toward +x
  };
  class BehaviorWorkForWarp : public BehaviorWorkBase {
   public:
    static const zk::TypeTag kTypeTag;
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
    uint8_t warpRequested = 0;
  };

  explicit CharacterDravikComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;


 private:
  // DRAVIK_SIDE_FREE: whether the side toward +x is free (a random side when both or
  // neither are).
  bool SideFree() const;
  void ShootFan(BehaviorBlock block);

  static constexpr size_t kWorkSize = sizeof(BehaviorWorkForVelsprint) > sizeof(BehaviorWorkForWarp)
                                          ? sizeof(BehaviorWorkForVelsprint)
                                          : sizeof(BehaviorWorkForWarp);
  alignas(16) uint8_t work_area_[kWorkSize] = {};
};

}  // namespace app::actor
