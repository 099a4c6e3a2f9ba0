#include "characters/enemy_character.h"

#include <cmath>
#include <limits>

#include "characters/character_links.h"
#include "game_data/database.h"

namespace app::actor {

const zk::TypeTag EnemyCharacter::kTypeTag{"app::actor::EnemyCharacter"};

EnemyCharacter::EnemyCharacter(std::string_view name, uint32_t, uint32_t character_id, uint32_t index,
                               uint32_t group, uint8_t construction_byte_value, uint32_t construction_flag)
    : Character(name, character_id, 0, construction_byte_value, 0, construction_flag),
      CharacterFieldItem(this, true),
      group_id(group),
      construction_byte(construction_byte_value) {
  enemy_flag = 1;
  character_index = index;
  status_kind = kStatusKind;
  AddCommandComponents();
}

void EnemyCharacter::OnHierarchyUpdated() {
  Character::OnHierarchyUpdated();
  RefreshFieldLocation();
}

namespace {
int32_t ScaleHitPoints(int32_t value, float factor) {
  const double scaled = std::round(static_cast<double>(value) * factor);
  if (!(scaled >= 0.0)) return 0;
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(scaled);
}
}  // namespace

bool EnemyCharacter::ApplyStatusParams() {
  CharacterStatus* s = character_status();
  const app::system::Database* database = GetCharacterDatabase();
  if (s == nullptr || database == nullptr) return false;
  uint32_t level = 0;
  {
    // The state words are read under the database's lock (a mutable member: taking it
    // changes nothing the const view shows).
    qor::async::ScopedCriticalSection hold(const_cast<app::system::Database*>(database)->lock());
    level = database->save_data().difficulty;
  }
  const app::system::ParamView record =
      database->FindResidentRecord(app::system::ResidentTable::kGameSystemParam, kLevelFactorRecordBase + level);
  if (!record.Covers(0, 8)) return false;
  const float hp_factor = record.F32(0), attack_factor = record.F32(4);
  if (!std::isfinite(hp_factor) || !std::isfinite(attack_factor) || hp_factor < 0.0f || attack_factor < 0.0f)
    return false;
  if (base_.taken == 0) {
    base_.taken = 1;
    base_.max_hit_points = s->hit_points.max;
    base_.attack_factor = s->attack_factor_a;
  }
  HitPointRecord& hp = s->hit_points;
  const int32_t new_max = ScaleHitPoints(base_.max_hit_points, hp_factor);
  if (hp.max > 0) {
    hp.current = ScaleHitPoints(hp.current, static_cast<float>(static_cast<double>(new_max) / hp.max));
  } else {
    hp.current = new_max;
  }
  if (hp.current > new_max) hp.current = new_max;
  hp.max = new_max;
  s->attack_factor_a = base_.attack_factor * attack_factor;
  return true;
}

}  // namespace app::actor
