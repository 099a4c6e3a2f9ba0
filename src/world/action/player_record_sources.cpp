#include "world/action/player_record_sources.h"

#include "characters/character.h"
#include "characters/character_status.h"
#include "engine/assets/data_path.h"
#include "world/game_world/engine_link.h"

namespace app::game::action {

void PlayerStatusMirror::Refresh(const actor::Character* player) {
  const actor::CharacterStatus* status = player != nullptr ? player->character_status() : nullptr;
  const float base[3] = {1.0f, 0.0f, 0.0f};
  const uint32_t kinds[3] = {kGimmickSpawnKind, kRewardBonusKind, kAccessTimeReductionKind};
  for (int i = 0; i < 3; ++i) {
    factors_[i].store(status != nullptr ? status->ApplyModifier(kinds[i], base[i]) : base[i],
                      std::memory_order_relaxed);
  }
  for (uint32_t k = 0; k < 5; ++k) {
    bonuses_[k].store(status != nullptr ? status->ApplyModifier(kAccessoryBonusKind + k, 0.0f) : 0.0f,
                      std::memory_order_relaxed);
  }
}

system::PlayerFactors PlayerStatusMirror::GetFactors() {
  system::PlayerFactors f;
  f.gimmick_spawn = factors_[0].load(std::memory_order_relaxed);
  f.reward_bonus = factors_[1].load(std::memory_order_relaxed);
  f.access_time_reduction = factors_[2].load(std::memory_order_relaxed);
  return f;
}

void PlayerStatusMirror::GetStatusBonuses(float out[5]) {
  for (int k = 0; k < 5; ++k) out[k] = bonuses_[k].load(std::memory_order_relaxed);
}

bool AddonTextsFromMessages::ResolveText(uint32_t message_id, std::u16string* out) {
  system::EngineLink* link = system::GetEngineLink();
  const char16_t* text = zk::FindMessageText(link != nullptr ? link->message_tables() : zk::MessageTables{}, message_id);
  if (text == nullptr || out == nullptr) return false;
  *out = text;
  return true;
}

}  // namespace app::game::action
