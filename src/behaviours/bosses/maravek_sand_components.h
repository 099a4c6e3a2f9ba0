#pragma once
// Maravek's two companions beside his state behaviour: the great sword's table of action
// variants (the variant follows the attacks left), and the sand whirls: up to two, placed
// on the arena's location points with a rising effect, raised as attack objects, and
// pulling the fight's target toward the nearest one, faster as it comes closer.
#include <cstdint>

#include "actors/attack_spawner.h"
#include "behaviours/bosses/maravek_state_behavior_component.h"
#include "characters/character_component.h"

namespace app::actor {

namespace maravek {
// The setting record's payload: four pull ranges, four pull speeds, two angles (degrees).
inline constexpr uint32_t kDunewhirlSettingSize = 0x28;
// MARAVEK_PLACE_DUNEWHIRL: effect id, an attack id per whirl level, variant filter.
inline constexpr uint32_t kWhirlLevels = 5;
inline constexpr uint32_t kPlaceDunewhirlBlockSize = 0x1A;
// The reach of a whirl point from the boss, before his move collision's radius.
inline constexpr float kWhirlReach = 2.5f;
inline constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace maravek

class CharacterMaravekComponentForLargeSword : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterMaravekComponentForLargeSword, CharacterComponent, "MaravekLargeSword")

 public:
  explicit CharacterMaravekComponentForLargeSword(Character* owner);

  // Only the low byte of each entry is used.
  uint32_t variants[maravek::kVariantCount] = {};
};

// The controller's large-sword order: copies the nine entries into the character's table
// and sets its action variant to the first one's low byte. False (nothing changed)
// without the large-sword component. Our own name for the command's work.
bool SetLargeSwordVariants(Character* owner, const uint32_t table[maravek::kVariantCount]);

class CharacterMaravekComponentForDunewhirl : public CharacterExtraComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterMaravekComponentForDunewhirl, CharacterExtraComponent, "MaravekDunewhirl")

 public:
  static constexpr uint32_t kSlotCount = 2;
  static constexpr uint32_t kBandCount = 4;
  static constexpr uint16_t kNoLocation = 0xFFFF;
  struct WhirlSlot {
    AttackHandle attackObject;
    uint32_t attackId = 0;  // 0: free
    float position[3] = {};
    uint16_t locationIndex = kNoLocation;
  };

  explicit CharacterMaravekComponentForDunewhirl(Character* owner);
  // StopDunewhirls.
  ~CharacterMaravekComponentForDunewhirl() override;
  // While active: a dead boss stops the whirls first, then UpdateDunewhirls.
  void Step(Character& owner, float step, bool dead) override;

  // The first free slot takes a place (on a location point when the boss has them, else
  // ahead of him), plays the effect there and keeps the attack id; nothing without one.
  void PlaceDunewhirl(uint32_t effect_id, uint32_t attack_id, uint32_t target_actor_id, uint32_t target_shape_id);
  // Spawns the attack object of each placed whirl that has none alive.
  void RaiseDunewhirls();
  // Releases the whirls and the target's pull; stays active (the update then idles).
  void ClearDunewhirls();
  // Drops whirls whose objects are gone (the last one stops everything) and pulls the
  // target toward the nearest whirl.
  void UpdateDunewhirls();
  // ClearDunewhirls, and no longer active.
  void StopDunewhirlsOnDeath();
  // Discards the whirls' objects and forgets the target.
  void StopDunewhirls();
  // A payload of at least maravek::kDunewhirlSettingSize bytes.
  void ApplyDunewhirlSetting(const uint8_t* payload);

  // The pull speed at horizontal squared distance d (the band bounds are strict).
  float PullSpeed(float d) const;
  // Whether point p suits a whirl for boss b and target t (horizontal plane).
  bool PointPasses(const float b[3], const float t[3], const float p[3]) const;

  Character* owner_character() const { return owner_; }

  float pullRangesSquared[kBandCount] = {};
  float pullSpeeds[kBandCount] = {};
  float maxAngle = 0.0f;
  float minSpreadAngle = 0.0f;
  WhirlSlot whirls[kSlotCount];
  uint32_t targetActorId = 0;
  uint32_t targetShapeId = 0;
  uint8_t liveCount = 0;
  uint8_t active = 0;

 private:
  void ChoosePosition(WhirlSlot& slot);
  bool UsedByOther(const WhirlSlot& slot, uint32_t index) const;
  // The target when it is a character.
  Character* TargetCharacter() const;
  void ClearTargetPull() const;
  // Releases (or discards) every slot's object and frees the slots.
  void FreeAll(bool discard);
  Character* owner_;
};

// The character's whirl component (role key MaravekDunewhirl), or null.
CharacterMaravekComponentForDunewhirl* GetMaravekDunewhirl(const Character* character);
// The record handler of "MaravekDunewhirlSetting"; a payload shorter than its layout is
// ignored.
void ApplyMaravekDunewhirlSetting(Character* owner, const uint8_t* payload, uint32_t size);

// MARAVEK_PLACE_DUNEWHIRL after its variant filter: the attack id of the status's whirl
// level (a level past the block's five ignores the event), placed for the attack work's
// target when the id is not 0 and the boss has the component and an attack work.
void PlaceDunewhirlFor(CharacterComponentForBattleStateBehavior* component, BehaviorBlock block);

}  // namespace app::actor
