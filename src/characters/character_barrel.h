#pragma once
// The barrel the player hides in: a character of a fixed character id that rides on its
// holder's move at a bone while worn, wears out in stages over a duration and breaks.
// Its stages are its forms 0-3 (the figure of each wear).
#include <cstdint>

#include "characters/character.h"

namespace app::actor {

class CharacterBarrel : public Character {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::CharacterBarrel");
  static constexpr const char* kName = "CharacterBarrel";
  // The barrel's character data id; the data's barrel character must carry this id.
  static constexpr uint32_t kCharacterId = 0x00000002;
  static constexpr uint32_t kLastStage = 3;
  // The break effects (of the barrel's effect group): reason 0, and every other reason.
  static constexpr uint32_t kBreakEffect = qor::util::NameHashConst("BarrelBreak");
  static constexpr uint32_t kBurstEffect = qor::util::NameHashConst("BarrelBurst");

  CharacterBarrel();

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  // Rides the barrel's move on the holder's move at the holder's bone (its body node when
  // the holder does not know the bone); false, with nothing changed, without both moves or
  // when the ride is refused.
  bool AttachToHolder(Actor* holder, uint32_t bone_key);
  // Starts wearing out over `duration_frames`: stage 0, nothing elapsed. A duration of 0
  // or less (or not a number) finishes at once at the last stage.
  void StartStages(float duration_frames);
  // One frame more: the stage switches to 1, 2 and 3 once the elapsed frames reach 0.5,
  // 0.75 and 1.0 of the duration; the update after the last stage sets `finished`.
  // Nothing once finished.
  void UpdateStage();
  // Plays the break effect of the reason (kBreakEffect for 0, else kBurstEffect) at the
  // barrel, moves to the last stage, finishes and switches the barrel off (disable reason
  // 1). Answers the effect's handle (null when it did not play).
  app::system::EffectHandle Break(uint32_t reason);
  // Ends the ride and forgets the holder.
  void Release();

  uint32_t stage() const { return stage_; }
  uint32_t holder_id() const { return holder_id_; }
  float elapsed() const { return elapsed_; }

  uint8_t finished = 0;

 private:
  void SetStage(uint32_t stage);

  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  uint32_t stage_ = 0;
  uint32_t holder_id_ = 0;
};

}  // namespace app::actor
