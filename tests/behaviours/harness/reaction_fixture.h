#pragma once
// The reaction fixture: the locomotion fixture's disc, database and course, with the
// damage a hit leaves in a character's status written by the case (kind, knock-back,
// hit direction, blow facing, reverse facing) and frames that answer whether the
// behaviour reported finished.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviours/damage/damage_reaction_work.h"
#include "behaviours/harness/locomotion_fixture.h"

namespace app::actor::testing {

class ReactionFixture : public LocomotionFixture {
 public:
  struct Damage {
    uint32_t kind = 3;
    float knock_back[3] = {0.0f, 0.0f, 0.0f};
    float hit_direction[3] = {1.0f, 0.0f, 0.0f};
    float blow_facing[3] = {-1.0f, 0.0f, 0.0f};
    uint8_t reverse_facing = 0;
  };

 protected:
  // A character of the sample disc at the point, with 100 hit points.
  DrivenCharacter& Fighter(float x, float y, float z) {
    DrivenCharacter& c = Load(x, y, z);
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    return c;
  }
  static void Hit(Character& c, const Damage& d) {
    CharacterStatus::DamageRecord& r = c.character_status()->damage;
    r.reaction_kind = d.kind;
    for (int i = 0; i < 3; ++i) {
      r.knock_back[i] = d.knock_back[i];
      r.hit_direction[i] = d.hit_direction[i];
      r.blow_facing[i] = d.blow_facing[i];
    }
    r.reverse_facing = d.reverse_facing;
  }
  // One frame of the entered behaviour; true when it reported finished.
  bool Tick(Character& c) {
    Rewrite(c);
    const bool done = c.AcceptStateChange(key_);
    Step(c);
    return done;
  }
  // Frames until the behaviour finishes, at most n; answers the frames run (n + 1 when
  // it never finished).
  int TicksUntilDone(Character& c, int n) {
    for (int i = 1; i <= n; ++i)
      if (Tick(c)) return i;
    return n + 1;
  }
  static behaviors::BehaviorWorkForDamageReaction* Work(Character& c) {
    return behaviors::DamageReactionWorkOf(c.state_behavior());
  }
};

}  // namespace app::actor::testing
