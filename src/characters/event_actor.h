#pragma once
// An event's actor: a character without files of its own, placed from an event record
// (its shapes are added by whoever spawns it), in the stage field, that pushes the game
// event of its kind when the player's contact with it begins or ends. Contact is the
// player's status finding this actor's body shapes in its proximity (as of the last
// collision commit); the events go through the world's hooks (ActorWorldHooks), which do
// nothing until the game world installs them.
#include <cstdint>

#include "characters/character.h"
#include "characters/character_field_item.h"

namespace app::actor {

class EventActor : public Character, public CharacterFieldItem {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::EventActor");
  static constexpr const char* kName = "EventActor";
  static constexpr uint32_t kKindCount = 9;
  static constexpr uint32_t kTalkInteractionType = 1;
  static constexpr uint32_t kInteractionRequest = 0x1;

  // (record id, kind 0-8, the record's second, third and fourth words, two vectors: a
  // position and a rotation for kind 5; null vectors are zero).
  EventActor(uint32_t record_id, uint32_t kind, uint32_t second, uint32_t third, uint32_t fourth,
             const float first_vector[3], const float second_vector[3]);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  // The event value by kind: kinds 0, 1, 7 and 8 take `value`, kinds 2 and 3 the record
  // id, kinds 4 and 6 the second word, kind 5 the third; the fourth becomes the extra word.
  void AssignEventValue(uint32_t value);

  // The contact test against the process's player and the events it pushes: kinds 0, 2,
  // 4-8 when a contact begins, kind 3 when it ends; kinds 0, 7 and 8 take their queued
  // events out again when it ends. Nothing is pushed while the event id or the value is 0.
  // A talk event (kind 1) is the player's to start (our own design: no contact pushes
  // it): while the player touches it, it offers interaction type 1, and the player's
  // interaction (its StandardAction request bit 0x1, which it clears) pushes its kind-1
  // event with the talk id as its value.
  // Runs after every transform update (each frame while the actor is active).
  void UpdateEventContact();
  // After the transform update: the field box, then the contact.
  void OnHierarchyUpdated() override;

  bool in_contact() const { return in_contact_; }

  uint32_t record_id;
  uint32_t kind;
  uint32_t words[3];  // second, third, fourth
  float vectors[2][3] = {};
  uint32_t event_id = 0;
  uint32_t event_value = 0;
  uint32_t extra_word = 0;

 private:
  void Push() const;
  void UpdateTalkOffer(bool touching);
  bool in_contact_ = false;
};

}  // namespace app::actor
