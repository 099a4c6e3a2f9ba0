// The action world's time scales: up to four requests combined once per tick into one
// world, environment and player scale, pushed to everything that keeps time.
#include <cmath>

#include "actors/actor_services.h"
#include "characters/attack/attack_object_container.h"
#include "characters/fellow_character.h"
#include "characters/playable_character.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity_system.h"
#include "world/game_world/engine_link.h"
#include "world/action/action_world.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"

namespace app::game::action {
namespace {
enum : uint32_t { kWorldScale = 0, kEnvironmentScale = 1, kPlayerScale = 2 };
// The sound held while the player or the surroundings run at another speed (a data id).
constexpr uint32_t kTimeScaleSoundId = 0x7A3E51C2u;
constexpr float kScaleEpsilon = 1.1920929e-7f;
}  // namespace

void ActionWorld::ApplyTimeScales() {
  if (scales_dirty_ != 0) {
    float world = 1.0f;
    float environment = 1.0f;
    float player = 0.0f;
    for (const TimeScaleRequest& r : time_scale_requests_) {
      if (r.active == 0) continue;
      world = std::min(world, r.world);
      environment = std::min(environment, r.environment);
      player = std::max(player, r.player);
    }
    if (player == 0.0f) player = 1.0f;

    if (world != current_scales_[kWorldScale]) {
      current_scales_[kWorldScale] = world;
      if (core::EntitySystem* entities = core::EntitySystem::Get()) entities->SetTimeScale(world);
    }
    if (environment != current_scales_[kEnvironmentScale]) {
      current_scales_[kEnvironmentScale] = environment;
      // The managers hand it to their members in their next tick; attack objects read the
      // process-wide scale.
      if (enemies_ != nullptr) enemies_->requested_time_scale = environment;
      if (mobs_ != nullptr) mobs_->requested_time_scale = environment;
      if (fellow_ != nullptr) fellow_->time_scale = environment;
      actor::SetEnvironmentTimeScale(environment);
      actor::SetAttackObjectsTimeScale(0xC04u, environment);
      if (services_.effects != nullptr) services_.effects->SetTimeScaleByGroupMask(0x1C06u, environment);
      system::EngineSetRenderTimeFactor(render_time_freeze_ != 0 ? 0.0f : environment);
    }
    if (player != current_scales_[kPlayerScale]) {
      current_scales_[kPlayerScale] = player;
      if (player_ != nullptr) player_->time_scale = player;
      actor::SetAttackObjectsTimeScale(0x100u, player);
      if (services_.effects != nullptr) services_.effects->SetTimeScaleByGroupMask(0x100u, player);
    }
    scales_dirty_ = 0;
  }

  // The world scale alone plays no sound.
  const bool shifted = std::fabs(current_scales_[kPlayerScale] - 1.0f) > kScaleEpsilon ||
                       std::fabs(current_scales_[kEnvironmentScale] - 1.0f) > kScaleEpsilon;
  if (services_.effects == nullptr) return;
  if (shifted && time_scale_sound_.index == kNoEffectIndex) {
    time_scale_sound_ = PlayHeldSound(kTimeScaleSoundId);
  } else if (!shifted && time_scale_sound_.index != kNoEffectIndex) {
    services_.effects->Stop(system::EffectHandle{time_scale_sound_.serial, time_scale_sound_.index}, 0.0f);
    time_scale_sound_ = EffectHandle{};
  }
}

// The time scales come first: the travel and the respawn after them neither read nor set
// a scale. The tracked characters' walk closes the game-state step, before the player
// camera's flags, which it does not read.
void ActionWorld::UpdateRunning(float frame_time) {
  ApplyTimeScales();
  StepFastTravel(frame_time);
  RespawnPlayer();
  UpdateScreenEffectMode();
  UpdateGameState();
  UpdatePlayerCamera();
  // Running or not: the talks step while the game managers exist.
  if (StoryServices* story = GetStoryServices(); story != nullptr && story_managers_ != 0) story->UpdateTalks();
}

// The missions may always report: the world's transition states that hold reports back
// are not run by this world yet (the fast-travel state belongs to "World(System)", which
// runs beside this ticker, so it is not read here).
}  // namespace app::game::action
