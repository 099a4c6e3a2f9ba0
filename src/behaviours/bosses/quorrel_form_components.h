#pragma once
// The Quorrel bosses' form components: the order of their three forms (a shuffled
// sequence, refilled so that no form follows itself across refills), and the second
// form's concealment (fade out, the concealed look, fade back in with the normal look),
// driven by two motion events and stepped by the character.
#include <cstdint>

#include "characters/character_component.h"
#include "runtime/name_hash.h"

namespace app::actor {

namespace quorrel {
inline constexpr uint32_t kChangeFormRole = qor::util::NameHashConst("QuorrelChangeForm");
inline constexpr uint32_t kForm2StealthRole = qor::util::NameHashConst("QuorrelForm2Stealth");
// The figure nodes of the concealed look and of the normal look.
inline constexpr uint32_t kCloakMesh = qor::util::NameHashConst("QUORREL_CLOAK_MESH");
inline constexpr uint32_t kBodyMeshA = qor::util::NameHashConst("QUORREL_BODY_MESH_A");
inline constexpr uint32_t kBodyMeshB = qor::util::NameHashConst("QUORREL_BODY_MESH_B");
}  // namespace quorrel

class CharacterQuorrelComponentForChangeForm : public CharacterComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = quorrel::kChangeFormRole;
  // Starts on a fresh sequence that begins with form 0.
  explicit CharacterQuorrelComponentForChangeForm(Character* boss);
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterComponent::IsA(tag); }
  // The next form index of the order, refilling it after its third.
  uint8_t NextForm();

  Character* owner;
  uint8_t order[3] = {3, 1, 3};
  uint8_t position = 2;
};

class CharacterQuorrelComponentForForm2Stealth : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = quorrel::kForm2StealthRole;
  enum Phase : uint8_t { kVisible = 0, kVanishing = 1, kConcealed = 2, kReappearing = 3 };

  explicit CharacterQuorrelComponentForForm2Stealth(Character* boss);
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  // While active: a dead boss reappears at once and the component stops; otherwise the
  // concealed control bit follows the phase. Then UpdateStealth.
  void Step(Character& character, float step, bool dead) override;
  // Any form change deactivates the component (the character then restores full opacity
  // and clears the concealed bit); the change to the second form activates it again.
  bool OnFormChanged(Character& character, uint8_t new_form, float timer_scale) override;

  void BeginVanish(float seconds);
  void BeginReappear(float seconds);
  void UpdateStealth(float step);
  void ApplyStealthLook(bool concealed);
  void ApplyStealthFade();
  // The controller's question: true while visible or reappearing.
  bool MayAct() const { return phase == kVisible || phase == kReappearing; }

  Character* owner;
  float duration = 0.0f;
  float elapsed = 0.0f;
  uint8_t phase = kConcealed;
  uint8_t hiddenMirror = 0;
  uint8_t active = 0;
};

// The may-act query of a Quorrel boss's controller: true without a stealth component or
// while its phase is visible or reappearing.
bool QuorrelMayAct(const Character* boss);

}  // namespace app::actor
