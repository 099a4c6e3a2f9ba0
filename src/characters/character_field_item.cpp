#include "characters/character_field_item.h"

#include <algorithm>

#include "characters/character.h"

namespace app::actor {

CharacterFieldItem::CharacterFieldItem(Character* owner, bool needs_load) : owner_(owner), needs_load_(needs_load) {
  RefreshFieldLocation();
}

uint32_t CharacterFieldItem::GetOwnerId() { return owner_->registry_id; }

bool CharacterFieldItem::IsExcludedFromTree(zk::Field*, uint32_t) { return false; }

bool CharacterFieldItem::IsPlaceable() { return !needs_load_ || owner_->loaded(); }

void CharacterFieldItem::RefreshFieldLocation() {
  const float* p = owner_->position();
  const float r = std::max(owner_->body_radius, kMinRadius);
  const float h = std::max(owner_->body_height, kMinHeight);
  const float min[3] = {p[0] - r, p[1], p[2] - r};
  const float max[3] = {p[0] + r, p[1] + h, p[2] + r};
  bool moved = false;
  for (int a = 0; a < 3; ++a) {
    if (location_.min[a] != min[a] || location_.max[a] != max[a]) moved = true;
    location_.min[a] = min[a];
    location_.max[a] = max[a];
  }
  if (moved) location_.changed = 1;
}

}  // namespace app::actor
