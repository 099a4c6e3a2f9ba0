// The action world's services to characters and scripts: saving, the event sound
// channel and the screen-effect mode.
#include "characters/fellow_character.h"
#include "control/manager/character_control_manager.h"
#include "world/action/battle_talk_condition_registry.h"
#include "characters/playable_character.h"
#include "effects_sound/service/effect_service.h"
#include "game_data/database.h"
#include "renderer/commands/game_render_commands.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"

namespace app::game::action {
namespace {
constexpr uint32_t kEventChannel = 11;
constexpr float kEventChannelFade = 0.25f;
// The sound held while a screen effect is in effect (a data id).
constexpr uint32_t kScreenEffectSoundId = 0x3D94E07Bu;
constexpr uint32_t kScreenEffectForce = 1u << 24;
constexpr uint32_t kScreenEffectValueMask = 0x00FFFFFFu;
constexpr uint32_t kScreenEffectRankMask = 0x00FF0000u;
}  // namespace

void ActionWorld::SaveGame(bool pick_autosave_slot, bool to_chosen_slot, bool with_location) {
  system::Database* database = services_.database;
  if (database == nullptr) return;
  if (with_location && player_ != nullptr) {
    const uint32_t stage = player_->last_safe_stage != 0 ? player_->last_safe_stage : current_stage_id_;
    database->SetPlayerLocation(player_->last_safe_position, player_->last_safe_yaw, stage);
  }
  if (StoryServices* story = GetStoryServices(); story != nullptr && story_managers_ != 0) story->StoreSaveProgress();
  if (to_chosen_slot) {
    database->RequestSlotSave();
  } else {
    database->RequestAutoSave(pick_autosave_slot);
  }
  ++save_requests_;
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
    mirra::SetTimeHold(value == 1 ? 1 : 0);
    mirra::SetSpecialScreenEffectActive(value == 2 ? 1 : 0);
    SetScreenEffectDrawFlags(value == 1);
    if (services_.effects != nullptr && screen_effect_sound_.index == kNoEffectIndex) {
      system::EffectHandle handle;
      services_.effects->PlaySound2DEx(handle, 0, kScreenEffectSoundId);
      screen_effect_sound_ = {handle.serial, handle.index};
    }
    screen_effect_mode_ = value;
    return;
  }

  if (!forced) {
    if (value == screen_effect_mode_) return;
    if (value != 0 && (value & kScreenEffectRankMask) < (screen_effect_mode_ & kScreenEffectRankMask)) return;
  }
  // A different or forced request takes effect in the next tick; a request of 0 ends it.
  mirra::SetTimeHold(0);
  SetScreenEffectDrawFlags(false);
  mirra::SetSpecialScreenEffectActive(0);
  if (services_.effects != nullptr && screen_effect_sound_.index != kNoEffectIndex) {
    services_.effects->Stop(system::EffectHandle{screen_effect_sound_.serial, screen_effect_sound_.index}, 0.0f);
  }
  screen_effect_sound_ = EffectHandle{};
  screen_effect_mode_ = 0;
}

}  // namespace app::game::action

namespace app::game::action {

bool ActionWorld::ApplyScenePause(ActionWorld* self, uint32_t kind) {
  if (kind < 1 || kind > 9) return true;
  // The manager's own pause work runs for kinds 1, 3, 4, 8 and 9.
  const bool manager_pauses = !(kind == 2 || kind == 5 || kind == 6 || kind == 7);
  if (self == nullptr) return manager_pauses;
  CharacterControlManager* control = self->control_;
  if (control != nullptr) control->player_control().SetPlayerControlFlags(true, 1);
  if (kind != 1 && kind != 6 && self->player_ != nullptr && self->player_->status != nullptr)
    self->player_->status->SetStatusFlags(true, 128);
  uint32_t suspension = 0;
  if (kind == 3 || kind == 4 || kind == 6) suspension = CharacterControlManager::kSuspendBlocking;
  if (kind == 8) suspension = CharacterControlManager::kSuspendState;
  if (kind == 9) suspension = CharacterControlManager::kSuspendPhoto;
  if (control != nullptr && suspension != 0) control->SetSuspendBits(suspension, true);
  if (kind == 9) {
    self->render_time_freeze_ = 1;
    mirra::SetRenderTimeFactor(0.0f);
  }
  if (self->battle_talks_ != nullptr) self->battle_talks_->Suspend();
  return manager_pauses;
}

void ActionWorld::EndRenderTimeFreeze() {
  render_time_freeze_ = 0;
  mirra::SetRenderTimeFactor(current_scales_[1]);
}

}  // namespace app::game::action
