// The battle and field music of music slot 3 and the stage's ambient sound, stepped by the
// behaviour tick.
#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/sound/sound_player.h"
#include "runtime/name_hash.h"
#include "stage/streaming/stage_manager.h"
#include "world/enemies/enemy_manager.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"

namespace app::game::action {
namespace {
constexpr uint32_t kBattleSlot = 3;
constexpr float kBattleFadeOut = 2.0f;
// The battle cues by the control manager's alert (1, or higher) and by whether an alerted
// watched enemy is there, when that enemy has no cue of its own (data ids of the sound
// project). The control manager's alert is its fighting byte: 0 or 1 so far.
constexpr uint32_t kBattleCueAlertEnemy = 0x6D5C0033u;
constexpr uint32_t kBattleCueAlert = 0x6D5C0031u;
constexpr uint32_t kBattleCueFightEnemy = 0x6D5C0034u;
constexpr uint32_t kBattleCueFight = 0x6D5C0032u;
// The player's special form and the two variation words of the battle music (data of the
// sound project).
constexpr uint32_t kSpecialForm = qor::util::NameHashConst("SPECIAL");
constexpr uint32_t kVariationField = 1;
constexpr uint32_t kVariationSpecial = 2;
// The slots whose music silences the ambient sound: event, custom, menu and scenario.
constexpr uint32_t kAmbientSilencingSlots = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4);
constexpr float kAmbientStopFade = 0.25f;
constexpr int32_t kAmbientFadeInMs = 2000;
constexpr int32_t kAmbientFadeOutMs = 4000;
}  // namespace

void ActionWorld::UpdateFieldMusic(float frame_time) {
  // The stage streams around the player, else the world camera; no focus while a cut
  // scene is current, nor while a fast travel streams around its own point (states 6-9).
  if (game::StageManager* stage = services_.stage) {
    StoryServices* story = story_managers_ != 0 ? GetStoryServices() : nullptr;
    float focus[3];
    const float* at = nullptr;
    const bool travel_focus = travel_holds_focus_.load(std::memory_order_acquire) != 0;
    if (!travel_focus && (story == nullptr || !story->IsCutSceneCurrent())) {
      if (player_ != nullptr) {
        for (int a = 0; a < 3; ++a) focus[a] = player_->position()[a];
        at = focus;
      } else if (camera_ != nullptr) {
        focus[0] = camera_->pose_position.x, focus[1] = camera_->pose_position.y, focus[2] = camera_->pose_position.z;
        at = focus;
      }
    }
    stage->UpdateStreaming(frame_time, at, 0);
  }
  system::GameSoundController* sound = services_.sound;
  if (sound != nullptr) {
    const uint8_t engaged = control_ != nullptr ? control_->group_fighting() : 0;
    if (engaged == 0) {
      sound->StopMusicSlot(kBattleSlot, kBattleFadeOut);
      // The stop bit: the controller gives the slot up once its fade has ended.
      sound->RequestMusicSlotRelease(kBattleSlot);
    } else {
      uint32_t cue = 0;
      const bool enemy = enemies_ != nullptr && enemies_->FindAlertedWatchedEnemy(&cue) != nullptr;
      if (cue == 0) {
        cue = engaged == 1 ? (enemy ? kBattleCueAlertEnemy : kBattleCueAlert)
                           : (enemy ? kBattleCueFightEnemy : kBattleCueFight);
      }
      sound->PlayMusicSlot(kBattleSlot, cue, 0.0f, 0, 0);
      // The battle music's variation follows the audible music's phase and the player's
      // special form.
      {
        system::MusicSlotTable& music = sound->music();
        qor::async::ScopedCriticalSection hold(music.lock());
        const uint32_t phase = music.playback_phase();
        const bool special = player_ != nullptr && player_->IsInForm(kSpecialForm);
        if (!special && phase > 1) music.set_variation(kVariationField);
        if (special && phase < 2) music.set_variation(kVariationSpecial);
      }
      // Requesting the slot also clears its stop bit.
      sound->ActivateMusicSlot(kBattleSlot);
    }
  }
  UpdateAmbientSound();
}

void ActionWorld::UpdateAmbientSound() {
  game::StageManager* stage = services_.stage;
  system::EffectService* effects = services_.effects;
  if (stage == nullptr || effects == nullptr) return;
  const system::EffectHandle held{ambient_effect_.serial, ambient_effect_.index};
  const bool holding = ambient_effect_.index != kNoEffectIndex;
  system::GameSoundController* sound = services_.sound;
  if (sound != nullptr && (sound->requested_mask() & kAmbientSilencingSlots) != 0) {
    if (holding) effects->Stop(held, kAmbientStopFade);
    ambient_effect_ = EffectHandle{};
    // The stage's ambient id counts as unseen: once the music ends it differs from the
    // seen one and the ambient sound starts again. Kept as seen, the sound stopped here
    // would stay silent until the stage's ambient id changed.
    ambient_seen_ = 0;
    return;
  }
  const uint32_t id = stage->ambient_sound_id();
  const bool restart = stage->TakeAmbientRestart();
  if (id == ambient_seen_ && !restart) return;
  if (id != 0) {
    // A new ambient id, a restart, or the started one coming back with no sound held (it
    // was stopped for music or its instance was lost) starts the sound: with nothing held
    // there is nothing to fade back in.
    if (id != ambient_started_ || restart || !holding) {
      if (holding) effects->Stop(held, 0.0f);
      system::EffectHandle handle;
      effects->PlaySound2D(handle, 0, id);
      ambient_effect_ = {handle.serial, handle.index};
      ambient_started_ = ambient_seen_ = id;
      return;
    }
    // The same ambient sound comes back: its player fades in again.
    system::EffectReference live = effects->GetInstance(held);
    if (!live) {
      ambient_effect_ = EffectHandle{};
    } else if (live.player != nullptr) {
      live.player->SetVolume(1.0f, kAmbientFadeInMs);
    }
  } else if (holding) {
    // A stage without ambient sound fades the held one out and keeps it.
    system::EffectReference live = effects->GetInstance(held);
    if (!live) {
      ambient_effect_ = EffectHandle{};
    } else if (live.player != nullptr) {
      live.player->SetVolume(0.0f, kAmbientFadeOutMs);
    }
  }
  ambient_seen_ = id;
}

}  // namespace app::game::action
