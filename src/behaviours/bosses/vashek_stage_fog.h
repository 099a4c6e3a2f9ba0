#pragma once
// Vashek's stage fog: a sphere of coloured fog around a centre, handed to the renderer
// through its render-command queue, announced to the world (boss fog order, kind 8, with
// the radius; radius 0 when it goes) and accompanied by a gathering effect at the boss
// and a looping sound at the centre. A start request comes up after a short delay and
// lasts its duration; the boss's death, an event of its behaviours and the component's
// destruction take it down at once.
#include <cstdint>

#include "characters/character_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"

namespace app {

// World notification kind 8 and its payload: the fog's centre and radius (0: gone).
inline constexpr uint32_t kVashekFogOrderNotification = 8;
struct WorldNotificationForCharacterVashekFogOrder {
  float position[3];
  float value;
};

}  // namespace app

namespace app::actor {

namespace vashek_fog {
inline constexpr uint32_t kGatherEffect = qor::util::NameHashConst("VASHEK_FOG_GATHER");
inline constexpr uint32_t kLoopSound = qor::util::NameHashConst("VASHEK_FOG_LOOP");
// Seconds between a start request and the fog coming up (the f32 0x3D75C28F).
inline constexpr float kStartDelay = 0.06f;
// The setting record's payload: duration, shape, radius, intensity, three colour bytes.
inline constexpr uint32_t kSettingSize = 19;
}  // namespace vashek_fog

class CharacterVashekComponentForStageFog : public CharacterExtraComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterVashekComponentForStageFog, CharacterExtraComponent, "VashekStageFog")

 public:
  explicit CharacterVashekComponentForStageFog(Character* owner);
  // Takes the fog down.
  ~CharacterVashekComponentForStageFog() override;

  // While active or pending: ClearStageFog when dead, then UpdateStageFog.
  void Step(Character& owner, float step, bool dead) override;

  // Requests the fog at a centre, or moves it there when it is up.
  void StartStageFog(const float centre[3]);
  void UpdateStageFog(float step);
  // Takes the fog down at once and forgets any request.
  void ClearStageFog();
  // The record's payload of at least kSettingSize bytes.
  void ApplyStageFogSetting(const uint8_t* payload);

  Character* owner_character() const { return owner_; }

  float duration = 0.0f;
  float fogShape = 0.0f;
  float radius = 0.0f;
  float colour[3] = {};
  float intensity = 0.0f;
  float centre[3] = {};
  float timeLeft = 0.0f;
  float startDelay = 0.0f;
  app::system::EffectHandle loopSound{};
  uint8_t gatherPlayed = 0;
  uint8_t active = 0;
  uint8_t pending = 0;

 private:
  void Show(float value) const;
  void Announce(float r) const;
  Character* owner_;
};

// The character's stage-fog component (role key "VashekStageFog"), or null.
CharacterVashekComponentForStageFog* GetVashekStageFog(const Character* character);
// The record handler of "VashekStageFogSetting" (payload of at least 19 bytes).
void ApplyVashekStageFogSetting(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
