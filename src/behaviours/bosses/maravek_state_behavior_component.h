#pragma once
// Maravek's state behaviour component: the battle component plus the great-sword attack
// (its action variant follows the attacks left), the Durnask lunge (eased by a quarter
// sine to a point ahead, optionally put back where it started) and the sand-sword volleys
// (fans of blades, an opening fan then timed volleys); its events set them up and drive
// the sand whirls.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace maravek {
inline constexpr uint32_t kStateBehaviorTypeMaravek = qor::util::NameHashConst("maravek");
inline constexpr uint32_t kLargeSwordAttack = qor::util::NameHashConst("MARAVEK_LARGE_SWORD_ATTACK");
inline constexpr uint32_t kDurnaskAttack = qor::util::NameHashConst("MARAVEK_DURNASK_ATTACK");
inline constexpr uint32_t kSandSwordAttack = qor::util::NameHashConst("MARAVEK_SAND_SWORD_ATTACK");
inline constexpr uint32_t kSetDurnask = qor::util::NameHashConst("MARAVEK_SET_DURNASK");
inline constexpr uint32_t kDurnaskReturn = qor::util::NameHashConst("MARAVEK_DURNASK_RETURN");
inline constexpr uint32_t kSetSandSword = qor::util::NameHashConst("MARAVEK_SET_SAND_SWORD");
inline constexpr uint32_t kPlaceDunewhirl = qor::util::NameHashConst("MARAVEK_PLACE_DUNEWHIRL");
inline constexpr uint32_t kRaiseDunewhirl = qor::util::NameHashConst("MARAVEK_RAISE_DUNEWHIRL");
inline constexpr uint32_t kClearDunewhirl = qor::util::NameHashConst("MARAVEK_CLEAR_DUNEWHIRL");
inline constexpr uint32_t kLargeSwordRole = qor::util::NameHashConst("MaravekLargeSword");
inline constexpr uint32_t kDunewhirlRole = qor::util::NameHashConst("MaravekDunewhirl");
// Entries of the large sword's variant table.
inline constexpr uint32_t kVariantCount = 9;
inline constexpr uint32_t kSandSwordBlockSize = 0x2E;
}  // namespace maravek

class CharacterMaravekComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterMaravekComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
#define VELDRAKE_MARAVEK_WORK(Class)                                   \
 public:                                                               \
  static const zk::TypeTag kTypeTag;                                   \
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }
  class BehaviorWorkForLargeSwordAttack : public BehaviorWorkBase {
    VELDRAKE_MARAVEK_WORK(BehaviorWorkForLargeSwordAttack)
   public:
    uint32_t lastIndex = 0xFFFFFFFFu;
  };
  class BehaviorWorkForDurnaskAttack : public BehaviorWorkBase {
    VELDRAKE_MARAVEK_WORK(BehaviorWorkForDurnaskAttack)
   public:
    float start[3] = {};
    float end[3] = {};
    float duration = 0.0f;  // frames
    float elapsed = 0.0f;
    uint8_t started = 0;
    uint8_t returnRequested = 0;
  };
  class BehaviorWorkForSandSwordAttack : public BehaviorWorkBase {
    VELDRAKE_MARAVEK_WORK(BehaviorWorkForSandSwordAttack)
   public:
    float origin[3] = {};
    uint32_t openingAttackId = 0;
    float delay = 0.0f;
    uint32_t attackId = 0;
    uint32_t volleysLeft = 0;
    float interval = 0.0f;
    float volleyTimer = 0.0f;
    uint32_t bladesPerVolley = 0;
    float spacing = 0.0f;
    uint32_t phase = 0;
  };
#undef VELDRAKE_MARAVEK_WORK

  explicit CharacterMaravekComponentForStateBehavior(Character* owner);
  bool BeginBehavior(uint32_t key) override;
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;

  template <typename W>
  W* PlaceWork() {
    return PlaceWorkIn<W>(maravek_work_area_);
  }

 private:
  static constexpr size_t kWorkSize = sizeof(BehaviorWorkForSandSwordAttack) > sizeof(BehaviorWorkForDurnaskAttack)
                                          ? sizeof(BehaviorWorkForSandSwordAttack)
                                          : sizeof(BehaviorWorkForDurnaskAttack);
  alignas(16) uint8_t maravek_work_area_[kWorkSize] = {};
};

// The attacks-left index of the great sword: count - used while used < count, else 0.
uint32_t LargeSwordVariantIndex(uint32_t count, uint32_t used);
// The variant byte of `table[index]` (the low byte); false for an index past the table.
bool LargeSwordVariant(const uint32_t* table, uint32_t entries, uint32_t index, uint8_t* out);

// The large sword's variant table (maravek::kVariantCount entries) of the character's
// large-sword component (maravek_sand_components.h), or null without one.
const uint32_t* FindLargeSwordVariants(const Character* owner);

}  // namespace app::actor
