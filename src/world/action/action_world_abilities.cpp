// The hero's ability manager: made with the player, handed to each player the world
// builds, and deleted with the player.
#include "characters/playable_character.h"
#include "control/manager/character_ability_manager.h"
#include "game_data/database.h"
#include "world/action/action_world.h"

namespace app::game::action {

void ActionWorld::CreateAbilityManager() {
  if (ability_manager_ == nullptr && services_.database != nullptr) {
    const system::ParamView table = services_.database->GetCharacterAbilityParam();
    if (table) {
      ability_manager_ = new CharacterAbilityManager(table, allocator(), services_.database);
      ability_manager_->RefreshUnlocked();
    }
  }
  if (player_ != nullptr && ability_manager_ != nullptr) player_->SetStatusEventHandler(ability_manager_);
}

void ActionWorld::DestroyAbilityManager() {
  // The player may outlive this call (its discard is queued): it forgets the handler first.
  if (player_ != nullptr) player_->SetStatusEventHandler(nullptr);
  delete ability_manager_;
  ability_manager_ = nullptr;
}

void ActionWorld::RefreshPlayerAbilities() {
  if (player_ == nullptr || ability_manager_ == nullptr || ability_manager_->entry_count() == 0) return;
  ability_manager_->ApplyAbilities(player_->character_status(), false);
  player_->RefreshControlLimits();
}

bool ActionWorld::LearnPlayerAbility(uint32_t ability_id) {
  if (player_ == nullptr || ability_manager_ == nullptr) return false;
  if (!ability_manager_->LearnAbility(ability_id)) return false;
  RefreshPlayerAbilities();
  return true;
}

}  // namespace app::game::action
