// The action world's services to characters and scripts: saving, the event sound
// channel, the screen-effect mode and the world's work when a scene pause takes effect.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#include <initializer_list>

#include "characters/attack/attack_object_container.h"
#include "characters/fellow_character.h"
#include "control/manager/character_control_manager.h"
#include "world/action/battle_talk_condition_registry.h"
#include "characters/playable_character.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"
#include "game_data/database.h"
#include "world/game_world/engine_link.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"

namespace app::game::action {
namespace {
constexpr uint32_t kEventChannel = 11;
constexpr float kEventChannelFade = 0.25f;
// The sound held while a screen effect is in effect (a data id).
constexpr uint32_t kScreenEffectSoundId = 0x3D94E07Bu;
constexpr uint32_t kScreenEffectForce = 1u << 24;
constexpr uint32_t kScreenEffectValueMask = 0x00FFFFFFu;
constexpr uint32_t kScreenEffectRankMask = 0x00FF0000u;
// Where the story's end leaves the player, and the mission the save then names.
constexpr float kClearRetirePosition[3] = {37.221f, 25.28f, -220.235f};
constexpr float kClearRetireDirection = 2.5183878f;
constexpr uint32_t kClearLocation = 0xA7FF8368u;
constexpr uint32_t kClearSavedMission = 0xD8C30BE7u;
}  // namespace

void ActionWorld::SaveGame(bool pick_autosave_slot, bool to_chosen_slot, bool with_location) {
  if (services_.database == nullptr) return;
  StoreSaveState(with_location);
  RequestSave(pick_autosave_slot, to_chosen_slot);
}

void ActionWorld::StoreSaveState(bool with_location) {
  system::Database* database = services_.database;
  if (with_location && player_ != nullptr) {
    const uint32_t stage = player_->last_safe_stage != 0 ? player_->last_safe_stage : current_stage_id_.load();
    database->SetPlayerLocation(player_->last_safe_position, player_->last_safe_yaw, stage);
  }
  if (StoryServices* story = GetStoryServices(); story != nullptr && story_managers_ != 0) story->StoreSaveProgress();
}

void ActionWorld::RequestSave(bool pick_autosave_slot, bool to_chosen_slot) {
  system::Database* database = services_.database;
  if (to_chosen_slot) {
    database->RequestSlotSave();
  } else {
    database->RequestAutoSave(pick_autosave_slot);
  }
  ++save_requests_;
}

void ActionWorld::ClearGame() {
  system::Database* database = services_.database;
  if (database != nullptr) {
    // The climax file's entries; an image its count does not fit applies none.
    uint64_t size = 0;
    zk::AssetManager* assets = zk::AssetManager::Instance();
    const auto* bytes = climax_asset_ != 0 && assets != nullptr
                            ? static_cast<const uint8_t*>(assets->GetAssetDataAndExtra(&size, climax_asset_, false))
                            : nullptr;
    const std::vector<system::Database::ClimaxEntry> entries = system::Database::ReadClimaxFile(bytes, size);
    database->ApplyClimaxEntries(entries.data(), static_cast<uint32_t>(entries.size()));
    // The epilogue's place: the player's retire record and the current location.
    database->SetPlayerLocation(kClearRetirePosition, kClearRetireDirection, kClearLocation);
    // The save's own steps run first: the story's step writes the current mission's
    // code (0 when none) into the saved-mission word, which must name the epilogue.
    StoreSaveState(false);
    {
      qor::async::ScopedCriticalSection hold(database->lock());
      database->save_data().slot_data().general.saved_mission = kClearSavedMission;
    }
    RequestSave(true, false);
  }
  RequestShutdown();
}

void ActionWorld::MuteEventChannel() {
  if (event_channel_muted_ != 0) return;
  field_screens_pause_wish_ = 1;
  SetSoundVolume(kEventChannel, 0.0f, kEventChannelFade);
  event_channel_muted_ = 1;
  event_channel_raised_ = 0;
}

void ActionWorld::FadeInEventChannel() {
  if (event_channel_raised_ != 0) return;
  MuteEventChannel();
  SetSoundVolume(kEventChannel, 1.0f, kEventChannelFade);
  event_channel_raised_ = 1;
}

void ActionWorld::FadeOutEventChannel() {
  if (event_channel_raised_ == 0) return;
  SetSoundVolume(kEventChannel, 0.0f, kEventChannelFade);
  event_channel_raised_ = 0;
}

void ActionWorld::SetScreenEffectRequest(uint32_t word, uint32_t request) {
  if (word < 2) screen_effect_requests_[word] = request;
}

void ActionWorld::SetScreenEffectDrawFlags(bool on) {
  if (player_ != nullptr) player_->SetMeshDrawFlag(on);
  if (fellow_ != nullptr) fellow_->SetMeshDrawFlag(on);
  // The managers hand the flag to their members in their next tick.
  if (enemies_ != nullptr) enemies_->requested_mesh_draw = on ? 1 : 0;
  if (mobs_ != nullptr) mobs_->requested_mesh_draw = on ? 1 : 0;
}

void ActionWorld::UpdateScreenEffectMode() {
  uint32_t value = 0;
  bool forced = false;
  for (uint32_t& word : screen_effect_requests_) {
    if (word == 0) continue;
    forced = (word & kScreenEffectForce) != 0;
    word &= ~kScreenEffectForce;
    value = word & kScreenEffectValueMask;
  }

  if (screen_effect_mode_ == 0) {
    if (value == 0) return;
    // Value 1 holds time, 2 shows the special screen effect, others switch both off.
    system::EngineSetTimeHold(value == 1);
    system::EngineSetSpecialScreenEffect(value == 2);
    SetScreenEffectDrawFlags(value == 1);
    if (screen_effect_sound_.index == kNoEffectIndex) screen_effect_sound_ = PlayHeldSound(kScreenEffectSoundId);
    screen_effect_mode_ = value;
    return;
  }

  if (!forced) {
    if (value == screen_effect_mode_) return;
    if (value != 0 && (value & kScreenEffectRankMask) < (screen_effect_mode_ & kScreenEffectRankMask)) return;
  }
  // A different or forced request takes effect in the next tick; a request of 0 ends it.
  system::EngineSetTimeHold(false);
  SetScreenEffectDrawFlags(false);
  system::EngineSetSpecialScreenEffect(false);
  if (services_.effects != nullptr && screen_effect_sound_.index != kNoEffectIndex) {
    services_.effects->Stop(system::EffectHandle{screen_effect_sound_.serial, screen_effect_sound_.index}, 0.0f);
  }
  screen_effect_sound_ = EffectHandle{};
  screen_effect_mode_ = 0;
}

}  // namespace app::game::action

namespace app::game::action {
namespace {
// Pause work by kind, bit k for kind k.
constexpr uint32_t KindBits(std::initializer_list<uint32_t> kinds) {
  uint32_t bits = 0;
  for (uint32_t k : kinds) bits |= 1u << k;
  return bits;
}
constexpr uint32_t kStatusHoldKinds = KindBits({2, 3, 4, 5, 7, 8, 9});
constexpr uint32_t kSpecialCancelKinds = KindBits({2, 3, 4, 5, 6, 7});
constexpr uint32_t kMissionTickStopKinds = KindBits({3, 4, 6, 7});
constexpr uint32_t kEnemyStopKinds = KindBits({1, 3, 4, 8, 9});
constexpr uint32_t kEnemyHoldKinds = KindBits({1, 2, 3, 4, 5, 6, 8, 9});
constexpr uint32_t kCrowdHoldKinds = KindBits({3, 4});
// The enemy manager's members stop with update-stop bit 64 in a pause of kind 1.
constexpr uint16_t kEnemyPauseSuspend = 64;
// Hold word A bit 2 stops activations, spawns and reinforcements; hold word B bit 0 the
// reinforcements and orders; the crowd's bit 1 its spawns and deletions.
constexpr uint32_t kEnemyStopBit = 0x4;
constexpr uint32_t kEnemyHoldBit = 0x1;
constexpr uint32_t kCrowdHoldBit = 0x2;

bool Has(uint32_t kinds, uint32_t kind) { return ((kinds >> kind) & 1u) != 0; }

// The managers' tickers read the hold words on other threads: changed atomically.
void SetHoldBit(uint32_t& word, uint32_t bit, bool on) {
  std::atomic_ref<uint32_t> hold(word);
  if (on) {
    hold.fetch_or(bit);
  } else {
    hold.fetch_and(~bit);
  }
}

// The held sounds' parameter callback: time source 1.
void HeldSoundOptions(void*, system::EffectPlayOptions* options) { options->group_mask = 1; }
}  // namespace

EffectHandle ActionWorld::PlayHeldSound(uint32_t sound_id) {
  if (services_.effects == nullptr) return EffectHandle{};
  system::EffectHandle handle;
  // The service calls the options function only with a context: the world serves as one.
  services_.effects->PlaySound2DEx(handle, 0, sound_id, system::EffectConfigure{this, &HeldSoundOptions});
  return EffectHandle{handle.serial, handle.index};
}

void ActionWorld::CancelSpecialActions() { ClearTimeScaleRequest(kSpecialActionTimeScaleSlot); }

void ActionWorld::SetManagerPauseBits(uint32_t kind, bool on) {
  if (enemies_ != nullptr) {
    if (Has(kEnemyStopKinds, kind)) SetHoldBit(enemies_->hold_mask_a, kEnemyStopBit, on);
    if (Has(kEnemyHoldKinds, kind)) SetHoldBit(enemies_->hold_mask_b, kEnemyHoldBit, on);
    if (kind == 1) {
      if (on) {
        enemies_->SuspendMembers(kEnemyPauseSuspend);
      } else {
        enemies_->ResumeMembers(kEnemyPauseSuspend);
      }
    }
  }
  if (mobs_ != nullptr && Has(kCrowdHoldKinds, kind)) SetHoldBit(mobs_->hold_mask, kCrowdHoldBit, on);
}

void ActionWorld::SetManagerStopBits(uint32_t bits) {
  if (enemies_ != nullptr) SetHoldBit(enemies_->hold_mask_a, bits, true);
  if (mobs_ != nullptr) SetHoldBit(mobs_->hold_mask, bits, true);
}

bool ActionWorld::ApplyScenePause(ActionWorld* self, uint32_t kind) {
  if (kind < 1 || kind > 9) return true;
  // The manager's own pause work runs for kinds 1, 3, 4, 8 and 9.
  const bool manager_pauses = !(kind == 2 || kind == 5 || kind == 6 || kind == 7);
  if (self == nullptr) return manager_pauses;
  CharacterControlManager* control = self->control_;
  if (control != nullptr) control->player_control().SetPlayerControlFlags(true, 1);
  if (Has(kStatusHoldKinds, kind) && self->player_ != nullptr && self->player_->status != nullptr)
    self->player_->status->SetStatusFlags(true, 128);
  if (Has(kSpecialCancelKinds, kind)) self->CancelSpecialActions();
  uint32_t suspension = 0;
  if (kind == 3 || kind == 4 || kind == 6) suspension = CharacterControlManager::kSuspendBlocking;
  if (kind == 8) suspension = CharacterControlManager::kSuspendState;
  if (kind == 9) suspension = CharacterControlManager::kSuspendPhoto;
  if (control != nullptr && suspension != 0) control->SetSuspendBits(suspension, true);
  self->SetManagerPauseBits(kind, true);
  if (StoryServices* story = GetStoryServices(); story != nullptr && self->story_managers_ != 0) {
    if (Has(kMissionTickStopKinds, kind)) story->ClearMissionResume();
    story->SetTalkRunning(true);
  }
  // The script pause of kind 4 stops everything: the attack objects go, and come back
  // when it ends.
  if (kind == 4 && self->attack_objects_ != 0) actor::UnloadAttackObjectStateMachine();
  if (kind == 9) {
    self->render_time_freeze_ = 1;
    system::EngineSetRenderTimeFactor(0.0f);
  }
  if (self->battle_talks_ != nullptr) self->battle_talks_->Suspend();
  return manager_pauses;
}

void ActionWorld::EndRenderTimeFreeze() {
  render_time_freeze_ = 0;
  system::EngineSetRenderTimeFactor(current_scales_[1]);
}

}  // namespace app::game::action
