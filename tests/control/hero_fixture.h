#pragma once
// A real playable character (no data, so it never loads) and the player control's view
// of it, with short names for the components the step writes.
#include "characters/playable_character.h"
#include "control/manager/player_hero.h"
#include "game_data/param_view.h"

namespace control_test {

struct HeroFixture {
  HeroFixture() : character(app::system::ParamView(), 0), hero(&character) {}
  app::actor::ActorComponentForStandardAction& sa() const { return *hero.standard_action(); }
  app::actor::ActorComponentForAttackAction& aa() const { return *hero.attack_action(); }
  app::actor::ActorComponentForPlayableControl& pc() const { return *hero.playable_control(); }
  app::actor::ActorComponentForMoveInput& input() const { return *hero.move_input(); }
  app::actor::CharacterComponentForActionLimiter& limiter() const { return *hero.action_limiter(); }

  app::actor::PlayableCharacter character;
  app::game::action::PlayerHero hero;
};

}  // namespace control_test
