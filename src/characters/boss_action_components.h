#pragma once
// Components of boss kinds that the NPC controllers reach by role key only. This is our
// own design of what the controllers need of a boss kind they do not know by name; the
// bosses of the game (the stage fog, the ice wall, the large sword) are reached through
// their own components, and these bases serve any other kind.
#include <cstdint>

#include "characters/character_component.h"

namespace app::actor {

// Role 0x61cee9ac: a boss's extra component the controller starts at a point; its active
// byte is set from then on.
class CharacterBossStartComponent : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = 0x61cee9acu;
  explicit CharacterBossStartComponent(uint32_t step_order = kOrderOther)
      : CharacterExtraComponent(kRoleKey, step_order) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  bool IsActive() const { return active != 0; }

  uint8_t active = 0;

 protected:
  friend void StartExtraComponent(CharacterBossStartComponent* component, const float position[3]);
  // The boss kind's own start at the point.
  virtual void OnStart(const float position[3]) = 0;
};
// Starts the component at `position` (null: nothing).
void StartExtraComponent(CharacterBossStartComponent* component, const float position[3]);

// Role 0x46e133a8: a boss's extra component that tests a command's value.
class CharacterBossCheckComponent : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = 0x46e133a8u;
  explicit CharacterBossCheckComponent(uint32_t step_order = kOrderOther)
      : CharacterExtraComponent(kRoleKey, step_order) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  virtual bool Accepts(uint32_t value) const = 0;
};
// The check with the component or none: a character without one accepts every value.
bool CheckExtraComponentValue(const CharacterBossCheckComponent* component, uint32_t value);

// Role 0x3f38f5d6: the extra attack data a boss attack command hands over.
class CharacterBossAttackDataComponent : public CharacterComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = 0x3f38f5d6u;
  CharacterBossAttackDataComponent() : CharacterComponent(kRoleKey) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterComponent::IsA(tag); }
  uint8_t block[32] = {};
  uint32_t value = 0;
};

}  // namespace app::actor
