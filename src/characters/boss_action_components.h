#pragma once
// Components of boss kinds that the NPC action commands reach by role key only. This is
// our own design of what the commands need of them; the boss kinds derive their
// components from these bases (none does yet, so the commands that need one find none).
#include <cstdint>

#include "characters/character_component.h"

namespace app::actor {

// Role 0x61cee9ac: a boss part the controller starts at a point (an extra component the
// character steps once started).
class CharacterBossStartComponent : public CharacterExtraComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = 0x61cee9acu;
  explicit CharacterBossStartComponent(uint32_t step_order = kOrderOther)
      : CharacterExtraComponent(kRoleKey, step_order) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterExtraComponent::IsA(tag); }
  virtual bool IsActive() const = 0;
  virtual void StartAt(const float position[3]) = 0;
};

// Role 0x46e133a8: a boss's own test of a command's value.
class CharacterBossCheckComponent : public CharacterComponent {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kRoleKey = 0x46e133a8u;
  CharacterBossCheckComponent() : CharacterComponent(kRoleKey) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterComponent::IsA(tag); }
  virtual bool Accepts(uint32_t value) const = 0;
};
// The check with the component or none: a character without one accepts every value.
inline bool BossCheckAccepts(const CharacterBossCheckComponent* component, uint32_t value) {
  return component == nullptr || component->Accepts(value);
}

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
