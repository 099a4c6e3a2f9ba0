#include "characters/playable_character.h"

#include <cmath>

#include "characters/character_links.h"
#include "characters/character_status.h"
#include "characters/playable_control.h"
#include "characters/point_pickers.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace app::actor {

const zk::TypeTag PlayableCharacter::kTypeTag{"app::actor::PlayableCharacter"};

namespace {
std::atomic<uint32_t> g_player_id{0};

uint32_t RecordWord(const app::system::ParamView& record, uint32_t i) { return record.U32(uint64_t{i} * 4); }
}  // namespace

PlayableCharacter::PlayableCharacter(app::system::ParamView record, uint32_t costume)
    : Character(kName, RecordWord(record, 0)), costume_id(costume) {
  for (uint32_t i = 0; i < kRecordWords; ++i) playable_words[i] = RecordWord(record, i);
  SetUpPlayer();
  // Struck by the enemies of either side; strikes them and the townspeople, never the
  // fellow.
  SetSideMasks(CharacterSide::kPlayer, CharacterSide::kEnemies | CharacterSide::kCrowd);
  SetStartActionSet(CharacterFiles::kBattleSet);
  AddCommandComponents();
  AddPlayerComponents();
  is_player_ = true;
  g_player_id.store(core::AcquireActorId(this), std::memory_order_release);
}

PlayableCharacter::PlayableCharacter(std::string_view name, uint32_t data_id) : Character(name, data_id) {
  SetUpPlayer();
  AddCommandComponents();
}

void PlayableCharacter::SetUpPlayer() {
  ReplaceCharacterStatus(new PlayableCharacterStatus(this, allocator_number));
  status_kind = kStatusKind;
}

void PlayableCharacter::AddPlayerComponents() {
  AddComponent(new ActorComponentForPlayableControl());
  AddCharacterComponent(new CharacterComponentForTargetingReticle());
  AddCharacterComponent(new CharacterComponentForSneakingAction());
  // Our own defaults, since no state data sets them: the player may interact, and its
  // attack-state word is written from the buttons.
  interaction_enable = 1;
  if (auto* control = FindComponent<ActorComponentForPlayableControl>()) control->attack_states = 1;
}

PlayableCharacter::~PlayableCharacter() {
  if (is_player_) {
    uint32_t id = registry_id;
    g_player_id.compare_exchange_strong(id, 0, std::memory_order_acq_rel);
  }
}

uint32_t PlayableCharacter::PlayerActorId() { return g_player_id.load(std::memory_order_acquire); }

void PlayableCharacter::Discard() {
  SetStatusEventHandler(nullptr);
  if (is_player_) {
    uint32_t id = registry_id;
    g_player_id.compare_exchange_strong(id, 0, std::memory_order_acq_rel);
  }
  Character::Discard();
}

void PlayableCharacter::OnBehaviorUpdate(float step) {
  Character::OnBehaviorUpdate(step);
  UpdatePlayable();
}

bool PlayableCharacter::UpdatePlayable() {
  if ((state_byte & kStateDown) != 0 || removed_.load(std::memory_order_acquire) == 0) return false;
  const CharacterStatus* s = character_status();
  if (s == nullptr || !s->IsDead()) return false;
  state_byte |= kStateDown;
  return true;
}

void PlayableCharacter::OnDisabled(bool changed, uint16_t reasons) {
  Character::OnDisabled(changed, reasons);
  if ((reasons & kRemovedReason) == 0) return;
  removed_.store(1, std::memory_order_release);
  UpdatePlayable();
}

void PlayableCharacter::OnEnabled(bool changed, uint16_t reasons) {
  Character::OnEnabled(changed, reasons);
  if ((reasons & kRemovedReason) != 0) removed_.store(0, std::memory_order_release);
}

bool PlayableCharacter::WarpTo(const float position[3], float yaw, uint32_t next_state, bool with_landing) {
  if (position == nullptr || !std::isfinite(position[0]) || !std::isfinite(position[1]) ||
      !std::isfinite(position[2]) || !std::isfinite(yaw))
    return false;
  float at[3] = {position[0], position[1], position[2]};
  if (with_landing) {
    const float ground = ProbeGroundHeight(at);
    if (ground != kNoGroundHeight) at[1] = ground;
  }
  RestartAt(at, yaw, next_state, true);
  if (move != nullptr) static_cast<core::EntityMove*>(move)->SetPosition(at, true);
  SetStateBits(kStateFell, false);
  motion_flags |= kMotionReposition;
  return true;
}

bool PlayableCharacter::UpdateGameCamera() {
  GameCameraLink* link = GetGameCameraLink();
  return link != nullptr && link->FollowPlayer(this);
}

uint32_t PlayableCharacter::ReadStateWord() {
  state_lock_.Lock();
  const uint32_t word = state_word_;
  state_lock_.Unlock();
  return word;
}

void PlayableCharacter::SetStateBits(uint32_t bits, bool on) {
  state_lock_.Lock();
  state_word_ = on ? state_word_ | bits : state_word_ & ~bits;
  state_lock_.Unlock();
}

uint32_t PlayableCharacter::ReadControlLock() {
  state_lock_.Lock();
  const uint32_t word = control_lock_;
  state_lock_.Unlock();
  return word;
}

void PlayableCharacter::SetControlLockBits(uint32_t bits, bool on) {
  state_lock_.Lock();
  control_lock_ = on ? control_lock_ | bits : control_lock_ & ~bits;
  state_lock_.Unlock();
}

PlayableCharacterStatus* PlayableCharacter::playable_status() const {
  // The constructor gave the character this status class.
  return static_cast<PlayableCharacterStatus*>(character_status());
}

bool PlayableCharacter::IsConcealedFromGimmicks() const {
  const PlayableCharacterStatus* s = playable_status();
  return s != nullptr && s->concealment[0] != 0 && s->concealment[1] != 0;
}

bool PlayableCharacter::RefreshControlLimits() {
  auto* control = FindComponent<ActorComponentForPlayableControl>();
  const PlayableCharacterStatus* s = playable_status();
  if (control == nullptr || s == nullptr) return false;
  const uint32_t locked = s->locked_actions_all | s->locked_actions_form;
  using Control = ActorComponentForPlayableControl;
  for (uint32_t i = 0; i < Control::kActionEntryCount; ++i)
    control->action_entries[i].blocked = (locked & Control::SlotABit(i)) != 0 ? 1 : 0;
  for (uint32_t j = 0; j < Control::kExtraEntryCount; ++j)
    control->extra_entries[j].blocked = (locked & Control::SlotBBit(j)) != 0 ? 1 : 0;
  return true;
}

uint32_t PlayableCharacter::GetSpecialMode() const {
  const PlayableCharacterStatus* s = playable_status();
  return s != nullptr ? s->special_mode : 0;
}

}  // namespace app::actor
