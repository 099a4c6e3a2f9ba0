// The player's part in the start of play: it stays where the terrain under it holds it,
// or waits above its place for the ground to arrive, and its sneaking action learns the
// barrel it carries. Also the player's reach, the proximity shape through which event
// actors (and whatever else has a body) notice it.
#include <algorithm>

#include "actors/status/actor_status.h"
#include "characters/character_barrel.h"
#include "characters/character_component.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/terrain_collision_worker.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
// The probe starts this far above the player's feet.
constexpr float kSpawnRaise = 2.0f;
// The reach of a player whose body has no measures yet.
constexpr float kDefaultReach = 0.5f;
}  // namespace

void ActionWorld::AddPlayerReach() {
  actor::ActorStatus* status = player_ != nullptr ? player_->status : nullptr;
  if (status == nullptr || status->CountShapes(actor::ActorCollisionGroup::kProximity) != 0) return;
  // Our own measure: a sphere of the body's radius about the middle of its height, on the
  // player's root node, so it goes where the player goes.
  const float radius = std::max(player_->body_radius, kDefaultReach);
  const float middle[3] = {0.0f, std::max(player_->body_height * 0.5f, radius), 0.0f};
  status->AddSphere(actor::ActorCollisionGroup::kProximity, middle, radius, player_->GetRootNode());
}

void ActionWorld::SettlePlayerOnGround() {
  const float* at = player_->position();
  const float raised[3] = {at[0], at[1] + kSpawnRaise, at[2]};
  // The body's measures (height, then radius) tell how far below the raised point the
  // ground may lie: twice the height and the radius.
  const system::CharacterFormParams& body = player_->form_params();
  bool grounded = false;
  core::CollisionMeshWorld* meshes = core::TerrainCollisionWorld();
  if (body && meshes != nullptr) {
    core::CollisionMeshQuery query;
    query.direction[1] = -(2.0f * body.body_height() + body.body_radius());
    grounded = core::RaycastCollisionMeshes(*meshes, raised, query, nullptr);
  }
  // No ground found (or no body to measure): the player is held above its place (the
  // warp marks it placed anew) until the terrain streams in under it.
  if (!grounded) player_->WarpTo(raised, player_->root_yaw(), 0, false);
}

void ActionWorld::BindBarrelToPlayer() {
  if (barrel_ == nullptr) return;
  if (auto* sneaking = player_->FindComponent<actor::CharacterComponentForSneakingAction>())
    sneaking->barrel_actor_id = core::AcquireActorId(barrel_);
}

}  // namespace app::game::action
