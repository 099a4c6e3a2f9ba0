#pragma once
// Braddan's gravity areas: cylinders on the ground that grow or shrink over their life,
// each shown by an area effect. A character the boss targets that stands inside one is
// caught: its move's gravity and horizontal movement are scaled by the boss's two factors,
// and a caught effect follows it until no area holds it. The areas live until their
// effect has played out. The state component adds only the event that places an area.
#include <cstdint>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_block.h"
#include "characters/character_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"
#include "runtime/util/hash_table.h"
#include "runtime/util/linked_list_node.h"

namespace app::actor {

namespace braddan {
inline constexpr uint32_t kStateBehaviorTypeBraddan = qor::util::NameHashConst("braddan");
inline constexpr uint32_t kGravityAreaEvent = qor::util::NameHashConst("BRADDAN_GRAVITY_AREA");
inline constexpr uint32_t kAreaEffect = qor::util::NameHashConst("BraddanAreaEffect");
inline constexpr uint32_t kCaughtEffect = qor::util::NameHashConst("BraddanCaughtEffect");
// At most this many areas grow at once; a further one makes the oldest growing one fade.
inline constexpr uint32_t kMaxGrowingAreas = 8;
// The records come from this numbered heap.
inline constexpr uint32_t kAllocatorNumber = 5;
// The parameter record's payload {f32 caughtGravityFactor, f32 caughtHorizontalFactor}.
inline constexpr uint32_t kFactorsSize = 8;
// The event's block: {f32 start radius, f32 half height, f32 duration frames, f32 end
// radius, f32 distance, u8 at target, u8 filter on, u8 filter value}.
inline constexpr uint32_t kRequestSize = 23;
}  // namespace braddan

class CharacterBraddanComponentForGravityArea : public CharacterExtraComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterBraddanComponentForGravityArea, CharacterExtraComponent, "BraddanGravityArea")

 public:
  struct GravityAreaData : qor::util::TLinkedListNode<GravityAreaData> {
    float centre[3] = {};
    app::system::EffectHandle areaEffect{};
    float life = 0.0f;  // seconds left; below 0 the area fades out
    float radius = 0.0f;
    float radiusRate = 0.0f;  // per second
    float halfHeight = 0.0f;
    uint8_t started = 0;  // the area effect has been requested
  };
  struct GravityHitData : qor::util::TLinkedListNode<GravityHitData> {
    app::system::EffectHandle caughtEffect{};
    uint32_t actorId = 0;
    GravityAreaData* area = nullptr;  // null once that area is gone
  };

  explicit CharacterBraddanComponentForGravityArea(Character* boss);
  ~CharacterBraddanComponentForGravityArea() override;

  // The character's per-frame step: a dead boss's areas are cleared first.
  void Step(Character& owner, float step, bool dead) override;

  // The body of BRADDAN_GRAVITY_AREA; a block shorter than its layout places nothing.
  void RequestGravityArea(CharacterComponentForBattleStateBehavior* state, BehaviorBlock block);
  // An area at p for `duration` seconds from radius r0 to r1; a duration of 0 or less (or
  // not finite) gives an area that neither grows nor lives: it ends at once.
  void AddGravityArea(const float p[3], float duration, float r0, float half_height, float r1);
  void UpdateGravityAreas(float step);
  // Every area dropped and every caught character released.
  void ClearGravityAreas();
  static bool IsInGravityArea(const GravityAreaData& area, const float q[3]);
  void ReleaseCaught(GravityHitData* hit);
  // The catch step alone (part of UpdateGravityAreas): while an action world exists, every
  // character of the world's actor list under its lock is caught, moved on or released.
  void CatchCharacters();

  Character* owner;
  GravityAreaData* firstArea = nullptr;
  GravityAreaData* lastArea = nullptr;
  GravityHitData* firstHit = nullptr;
  GravityHitData* lastHit = nullptr;
  float caughtGravityFactor = 1.0f;
  float caughtHorizontalFactor = 1.0f;

  uint32_t area_count() const;
  uint32_t hit_count() const;
  GravityHitData* FindHit(uint32_t actor_id) const;

 private:
  void RemoveArea(GravityAreaData* area);
  // The first started area holding q, other than `skip`.
  GravityAreaData* FindArea(const float q[3], const GravityAreaData* skip) const;
  void Catch(Character* target, uint32_t id, const uint32_t target_mask);

  // The hits by actor id: the catch looks every listed character up.
  qor::util::HashTable<GravityHitData*> hit_index_;
};

class CharacterBraddanComponentForStateBehavior : public CharacterComponentForBattleStateBehavior {
  VELDRAKE_ACTOR_COMPONENT(CharacterBraddanComponentForStateBehavior, CharacterComponentForBattleStateBehavior,
                           "StateBehavior")

 public:
  explicit CharacterBraddanComponentForStateBehavior(Character* owner);
  bool HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock block, int32_t layer) override;
};

// The parameter record "GravityAreaFactors" on a boss with the gravity-area component.
void ApplyGravityAreaFactors(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
