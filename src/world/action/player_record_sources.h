#pragma once
// What the database asks the action world while it lives: the player's status factors
// and bonuses, and the texts of the add-on lists' message ids.
#include <atomic>
#include <cstdint>
#include <string>

#include "game_data/game_record_hooks.h"

namespace app::actor {
class Character;
}

namespace app::game::action {

// The player's status as the database mirrors it. The world's step refreshes the values
// from the player's status modifier (each value a neutral base changed by the modifier's
// kind below: our own numbering, no record names them); the database reads the copies from
// its own ticker. Without a player the neutral values hold.
class PlayerStatusMirror final : public system::PlayerStatusSource {
 public:
  static constexpr uint32_t kGimmickSpawnKind = 0x10;
  static constexpr uint32_t kRewardBonusKind = 0x11;
  static constexpr uint32_t kAccessTimeReductionKind = 0x12;
  static constexpr uint32_t kAccessoryBonusKind = 0x20;  // + the accessory status kind 0-4

  void Refresh(const actor::Character* player);
  system::PlayerFactors GetFactors() override;
  void GetStatusBonuses(float out[5]) override;

 private:
  std::atomic<float> factors_[3] = {1.0f, 0.0f, 0.0f};
  std::atomic<float> bonuses_[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// The add-on lists' texts from the engine's message tables.
class AddonTextsFromMessages final : public system::AddonTextSource {
 public:
  bool ResolveText(uint32_t message_id, std::u16string* out) override;
};

}  // namespace app::game::action
