#pragma once
// The hero's extra mode component: the reticle and slow-time modes (mutually exclusive,
// started and ended by the hero's behaviour commands, draining the extra gauge), the
// form-3 timer with its cool-down, and the room probe that tells the form-change code
// whether form 3 fits where the hero stands. The character steps it every frame and
// tells it about form changes and neutral resets (CharacterExtraComponent).
#include <cstdint>

#include "characters/character_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

// The base of the characters' extra mode components. Its role key "ExtraModeControl" is
// shared by every subclass, so callers find the hero's and a boss's the same way.
class CharacterComponentForExtraModeControl : public CharacterExtraComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForExtraModeControl, CharacterExtraComponent, "ExtraModeControl")

 public:
  CharacterComponentForExtraModeControl() : CharacterExtraComponent(kRoleKey, kOrderExtraMode) {}
  bool IsExtraModeControl() const override { return true; }
  void Step(Character& owner, float step, bool dead) override {
    (void)owner, (void)dead;
    UpdateExtraMode(step);
  }
  virtual void UpdateExtraMode(float step) { (void)step; }
  // Whether a form (kinds 0-3) or mode may be taken now; the base answers true and
  // writes nothing.
  virtual bool QueryExtraMode(uint32_t* value, uint32_t kind) {
    (void)value, (void)kind;
    return true;
  }
};

namespace extra_mode {
inline constexpr uint32_t kReticleMode = qor::util::NameHashConst("RETICLE_MODE");
inline constexpr uint32_t kSlowTimeMode = qor::util::NameHashConst("SLOW_TIME_MODE");
inline constexpr uint32_t kAnyExtraMode = qor::util::NameHashConst("ANY_EXTRA_MODE");
inline constexpr uint32_t kReticleModeUnlocked = qor::util::NameHashConst("ReticleModeUnlocked");
// The action world's time-scale slot of the slow-time mode and its environment scale.
inline constexpr uint32_t kTimeScaleSlot = 1;
inline constexpr float kSlowEnvironmentScale = 0.2f;
// Extra-mode indicator values.
inline constexpr uint32_t kIndicatorNone = 0, kIndicatorReticle = 1, kIndicatorSlowTime = 2;
// Reticle mode words.
inline constexpr uint32_t kReticleOff = 0, kReticleOn = 1, kReticleFormOne = 2;
// Status flag bit that keeps the first form's reticle from its form-one mode.
inline constexpr uint32_t kStatusNoFormOneReticle = 0x100000;
// Playable-state flag bit set while the form-3 timer runs.
inline constexpr uint32_t kPlayableForm3Timer = 0x4;
// The room probe's query masks.
inline constexpr uint32_t kProbeInclude = 4, kProbeExclude = 0x100;
// Size of the parameter record's payload.
inline constexpr uint32_t kSettingSize = 44;
}  // namespace extra_mode

class CharacterTobrenComponentForExtraModeControl : public CharacterComponentForExtraModeControl {
  VELDRAKE_ACTOR_COMPONENT(CharacterTobrenComponentForExtraModeControl, CharacterComponentForExtraModeControl,
                           "ExtraModeControl")

 public:
  explicit CharacterTobrenComponentForExtraModeControl(Character* hero);
  // Ends both modes.
  ~CharacterTobrenComponentForExtraModeControl() override;

  void UpdateExtraMode(float step) override;
  bool QueryExtraMode(uint32_t* value, uint32_t kind) override;
  bool OnFormChanged(Character& owner, uint8_t new_form, float timer_scale) override;
  void OnNeutralReset(Character& owner, bool keep_extra_modes) override;
  // False only while form 3 runs with its time used up.
  bool IsExtraModeReady() const override { return formActive == 0 || formTimeLeft != 0; }

  void StartReticleMode();
  void StartSlowTimeMode();
  void EndExtraModes();
  bool IsFormOneReticle() const;
  bool CanStartReticleMode() const;
  bool CanStartSlowTimeMode() const;
  bool StartFormTimer(float scale);
  void EndFormTimer(float scale);
  // The oriented box around the hero against the terrain world; true when a mesh is hit.
  bool ProbeRoom() const;

  // Fills the tunables from a parameter record's payload of at least kSettingSize bytes
  // and sets the status's extra-gauge values (offsets 24-32).
  void ApplySetting(const uint8_t* payload);

  Character* hero() const { return hero_; }

  uint32_t reticleDrain = 0;
  uint32_t slowTimeDrain = 0;
  uint8_t reticleModeOn = 0;
  uint8_t slowTimeModeOn = 0;
  uint8_t seenFormIndex = 0;
  float probeHalfSize = 0.0f;
  float formCooldownTime = 0.0f;
  float formDurations[3] = {};
  int32_t damageShortening = 0;
  float formDuration = 0.0f;
  float formElapsed = 0.0f;
  float formCooldown = 0.0f;
  int32_t formLevel = 0;
  uint8_t formActive = 0;
  uint8_t formBlocked = 0;
  uint8_t formRoomFree = 0;
  uint8_t formTimeLeft = 0;
  uint8_t rocketFlightOn = 0;

 private:
  void SetReticleWord(uint32_t word) const;
  void SetGaugeDrain(uint32_t drain) const;
  Character* hero_;
};

// The hero's extra mode component, or null.
CharacterTobrenComponentForExtraModeControl* GetTobrenExtraModeControl(const Character* character);

// The record handler of "TobrenExtraModeSetting": makes the component from a payload of
// at least 44 bytes (shorter ones never reach it) unless the hero has an extra mode
// component already.
void ApplyTobrenExtraModeSetting(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
