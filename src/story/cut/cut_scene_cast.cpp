#include "story/cut/cut_scene_cast.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_links.h"
#include "collision/collision_records.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "entity/move/terrain_collision_worker.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "scene/meshes/mesh.h"
#include "script/system/system_api_targets.h"
#include "story/cut/cut_scene_character.h"
#include "story/cut/cut_scene_player.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "effects_sound/service/effect_service.h"

namespace app::game::action {

using app::actor::Actor;
using app::actor::Character;

namespace {

// Reasons a save leaves on a borrowed character (and a restore does not touch): the
// framework's own (1, 2), the cut scene's deactivation (64), the suspension of reason 4
// and the cut scene's hiding and stopping (16).
constexpr uint32_t kKeptDisableReasons = 0x1 | 0x2 | 0x40;
constexpr uint32_t kKeptSuspendReasons = 0x1 | 0x2 | 0x4 | 0x10;
constexpr uint32_t kKeptHideReasons = 0x1 | 0x2 | 0x10;
// The reason words hold 16 reasons.
constexpr uint32_t kReasonBits = 16;

constexpr uint16_t kHideCutScene = 0x10;
constexpr uint16_t kHideStart = 0x20;
constexpr uint16_t kSuspendCutScene = 0x10;
constexpr uint32_t kPhysicsCutScene = 8;
constexpr uint32_t kEndNode = 0xDEF1561Eu;
constexpr uint32_t kDefaultEndState = 0xE05B619Du;
constexpr uint32_t kGroundIncludeMask = 0x25;
constexpr uint32_t kGroundExcludeMask = 0x100;
constexpr uint16_t kSurfaceRaised = 0x20;
constexpr uint8_t kMeshParameterBit = 0x10;

bool IsCharacter(const Actor* actor) { return actor != nullptr && actor->HasTypeName(Character::kTypeHash); }

core::EntityAnimation* Animation(Actor* actor) { return static_cast<core::EntityAnimation*>(actor->animation); }

void SetOff(core::EntityUpdatableComponent* component, bool off) {
  if (component == nullptr) return;
  if (off) {
    component->Disable();
  } else {
    component->Enable();
  }
}

bool IsOff(const core::EntityUpdatableComponent* component) {
  return component == nullptr || (component->state_bits() & core::EntityUpdatableComponent::kUserDisabled) != 0;
}

void DestroySetTwo(Actor* actor) {
  core::EntityAnimation* animation = Animation(actor);
  if (animation != nullptr && animation->set_count > 2) animation->DestroyAnimationSet(2);
}

// The "Game" layer; without it the current world's, else the engine's game layer.
zk::Layer* CastLayer() {
  if (zk::Layer* layer = zk::FindLayer(zk::MakeName("Game"))) return layer;
  if (ActionWorld* world = app::system::CurrentActionWorld()) {
    if (zk::Layer* layer = world->layer_at(0)) return layer;
  }
  return zk::GetGameLayer();
}

// An entity in a layer goes with the engine's release queue; one outside (or without an
// engine layer to queue it) is deleted here.
void DiscardEntity(Actor* actor) {
  if (actor == nullptr) return;
  const bool queued = actor->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  actor->Discard();
  if (!queued) delete actor;
}

template <typename Words>
void ForEachReason(uint32_t kept, Words words) {
  for (uint32_t i = 0; i < kReasonBits; ++i) {
    const uint32_t bit = 1u << i;
    if ((kept & bit) == 0) words(static_cast<uint16_t>(bit));
  }
}

uint32_t CharacterDataId(uint32_t profile_id, uint32_t form_index) {
  const app::system::Database* db = app::actor::GetCharacterDatabase();
  if (db == nullptr) return 0;
  const uint64_t form_word = (uint64_t{form_index} + 1) * 4;
  for (uint32_t i = 0; i < db->GetFormTableCount(); ++i) {
    const app::system::ParamView entry = db->GetFormTableEntry(i);
    if (entry.size() >= 4 && entry.U32(0) == profile_id && entry.U32(form_word) != 0) return db->GetFormTableKey(i);
  }
  return 0;
}

constexpr uint32_t kManagerHoldCutScene = 1u << 2;

// Runs `visit` on every character of the action world's actor list, under its lock.
template <typename Visit>
void ForEachWorldCharacter(ActionWorld* world, Visit visit) {
  const app::actor::ActorIdList list = world->LockWorldActorList();
  for (uint32_t i = 0; i < list.count; ++i) {
    core::Entity* entity = core::FindActorById(list.ids[i]);
    if (entity == nullptr || !entity->IsA(&Actor::kTypeTag)) continue;
    auto* actor = static_cast<Actor*>(entity);
    if (IsCharacter(actor)) visit(static_cast<Character*>(actor), list.ids[i]);
  }
  world->UnlockWorldActorList();
}

// The managers' ticker reads the hold words on another thread: written atomically.
void SetHold(uint32_t& word, bool on) {
  std::atomic_ref<uint32_t> hold(word);
  if (on) {
    hold.fetch_or(kManagerHoldCutScene);
  } else {
    hold.fetch_and(~kManagerHoldCutScene);
  }
}

void HoldManagers(ActionWorld* world, bool on) {
  if (MobManager* mobs = world->mobs()) SetHold(mobs->hold_mask, on);
  if (EnemyManager* enemies = world->enemies()) SetHold(enemies->hold_mask_a, on);
}

}  // namespace

void HideWorldForCutScene() {
  ActionWorld* world = app::system::CurrentActionWorld();
  if (world == nullptr) return;
  app::system::EffectService* effects = world->services().effects;
  ForEachWorldCharacter(world, [&](Character* character, uint32_t id) {
    character->AddDisableFlags(core::kReasonCutScene);
    if (effects != nullptr) effects->StopByOwner(id, 0.0f);
  });
  HoldManagers(world, true);
}

void ShowWorldCharacters() {
  ActionWorld* world = app::system::CurrentActionWorld();
  if (world == nullptr) return;
  ForEachWorldCharacter(world, [](Character* character, uint32_t) { character->RemoveDisableFlags(core::kReasonCutScene); });
}

void ResumeWorldAfterCutScene() {
  ActionWorld* world = app::system::CurrentActionWorld();
  if (world == nullptr) return;
  app::system::EffectService* effects = world->services().effects;
  ForEachWorldCharacter(world, [&](Character*, uint32_t id) {
    if (effects != nullptr) effects->ResumeByOwner(id, 0.0f);
  });
  HoldManagers(world, false);
}

Character* FindWorldCharacterByProfile(uint32_t profile_id) {
  ActionWorld* world = app::system::CurrentActionWorld();
  if (world == nullptr) return nullptr;
  Character* found = nullptr;
  ForEachWorldCharacter(world, [&](Character* character, uint32_t) {
    if (found == nullptr && character->profile_id == profile_id) found = character;
  });
  return found;
}

void ResolveCutSceneTexturePath(char* out, uint32_t size, uint32_t kind, uint32_t id, zk::Mesh*) {
  if (kind != 1 || out == nullptr || size == 0) return;
  char name[16];
  std::snprintf(name, sizeof(name), "%08" PRIx32, id);
  zk::BuildDataPath(out, size, kCutSceneTextureFolder, name, "qtex");
}

ActionCutSceneCast::ActionCutSceneCast() { created_.reserve(32); }

ActionCutSceneCast::~ActionCutSceneCast() {
  for (auto& [cut, models] : models_) {
    for (CutSceneModelEntry& model : models) {
      if (model.entity == nullptr) continue;
      core::EntityFigure* figure = model.entity->figure;
      app::actor::SetActorFigure(model.entity, nullptr);
      delete figure;
      DiscardEntity(model.entity);
    }
  }
  models_.clear();
  for (CutSceneCreatedCharacter& record : created_) DiscardEntity(record.character);
  created_.clear();
}

qor::async::CriticalSection* ActionCutSceneCast::lock() { return player_ != nullptr ? &player_->lock() : nullptr; }

namespace {
// The player's lock when the cast has a player.
struct CastScope {
  explicit CastScope(qor::async::CriticalSection* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Enter();
  }
  ~CastScope() {
    if (lock_ != nullptr) lock_->Leave();
  }
  CastScope(const CastScope&) = delete;
  CastScope& operator=(const CastScope&) = delete;
  qor::async::CriticalSection* lock_;
};
}  // namespace

uint64_t ActionCutSceneCast::PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut,
                                     const app::system::script::CutStream& stream, uint64_t offset, float ratio,
                                     bool has_talk) {
  return playback_.PlayCut(player, cut, stream, offset, ratio, has_talk);
}

void ActionCutSceneCast::StopCutHandles(CutSceneCutSequence& cut) { playback_.StopCutHandles(cut); }

// Registration.

uint32_t ActionCutSceneCast::AddActorEntry(uint32_t id, uint32_t index, Actor* actor, uint32_t end_show_type,
                                           uint32_t end_state_machine_type, bool alias, bool created, bool model) {
  CastScope hold(lock());
  CutSceneActorEntry entry;
  entry.key = CutSceneActorRegistry::Key(id, index);
  entry.actor = actor;
  entry.created = created ? 1 : 0;
  entry.alias = alias ? 1 : 0;
  entry.model = model ? 1 : 0;
  entry.end_show_type = end_show_type;
  entry.end_state_machine_type = end_state_machine_type;
  return actors_.Put(entry).key;
}

uint32_t ActionCutSceneCast::AddActorEntryAtFreeIndex(uint32_t model_id, Actor* actor, uint32_t end_show_type,
                                                      uint32_t end_state_machine_type, bool alias, bool created,
                                                      bool model) {
  CastScope hold(lock());
  for (uint32_t index = 0; index < kFreeIndexCount; ++index) {
    if (actors_.Contains(CutSceneActorRegistry::Key(model_id, index))) continue;
    return AddActorEntry(model_id, index, actor, end_show_type, end_state_machine_type, alias, created, model);
  }
  return 0;
}

void ActionCutSceneCast::UnregisterCharacter(uint32_t form_id, uint32_t index) {
  EraseActorEntry(CutSceneActorRegistry::Key(form_id, index));
}

void ActionCutSceneCast::EraseActorEntry(uint32_t key) {
  CastScope hold(lock());
  actors_.Erase(key);
}

void ActionCutSceneCast::CreateCutSceneCharacter(uint32_t form_id, uint32_t index, uint32_t profile_id,
                                                 uint32_t form_index) {
  CastScope hold(lock());
  for (const CutSceneCreatedCharacter& record : created_) {
    if (record.profile_id == profile_id && record.form_index == form_index && record.form_id == form_id &&
        record.index == index)
      return;
  }
  auto* character = new CutSceneCharacter(CharacterDataId(profile_id, form_index), static_cast<uint8_t>(form_index));
  if (zk::Layer* layer = CastLayer()) layer->AddObject(character);
  CutSceneCreatedCharacter record;
  record.profile_id = profile_id;
  record.form_index = form_index;
  record.character = character;
  record.form_id = form_id;
  record.index = index;
  created_.push_back(record);
}

void ActionCutSceneCast::RegisterWorldCharacter(uint32_t form_id, uint32_t index, Character* character,
                                                uint32_t end_show_type, uint32_t end_state_machine_type, bool alias) {
  AddActorEntry(form_id, index, character, end_show_type, end_state_machine_type, alias, false, false);
}

void ActionCutSceneCast::AdoptCreatedCharacters() {
  CastScope hold(lock());
  for (CutSceneCreatedCharacter& record : created_) {
    CutSceneCharacter* character = record.character;
    if (record.registry_key != 0 || character == nullptr || !character->loading_job().done()) continue;
    character->RemoveDisableFlags(core::kReasonNotActivated);
    character->RemoveHideFlags(core::kReasonNotActivated);
    character->AddDisableFlags(core::kReasonCutScene);
    SetOff(character->state_machine, true);
    SetOff(character->move, true);
    record.registry_key = AddActorEntry(record.form_id, record.index, character, 0, 0, false, true, false);
  }
}

bool ActionCutSceneCast::AreCreatedCharactersAdopted() {
  CastScope hold(lock());
  for (const CutSceneCreatedCharacter& record : created_)
    if (record.registry_key == 0) return false;
  return true;
}

void ActionCutSceneCast::HideActors() {
  CastScope hold(lock());
  for (CutSceneActorEntry& entry : actors_.entries())
    if (entry.actor != nullptr) entry.actor->AddHideFlags(kHideCutScene);
}

void ActionCutSceneCast::RestartActorMotions() {
  CastScope hold(lock());
  for (CutSceneActorEntry& entry : actors_.entries()) {
    core::EntityAnimation* animation = entry.actor != nullptr ? Animation(entry.actor) : nullptr;
    if (animation != nullptr && animation->current() != nullptr)
      animation->PlayLayer(0, entry.motion_id, true, 0xFFFFFFFFu, 0, 0.0f, 1.0f);
  }
}

// Models.

const std::vector<CutSceneModelEntry>* ActionCutSceneCast::models_of(const CutSceneCutSequence& cut) const {
  auto it = models_.find(&cut);
  return it != models_.end() ? &it->second : nullptr;
}

void ActionCutSceneCast::CreateCutModels(CutSceneCutSequence& cut) {
  CastScope hold(lock());
  if (!cut.has_header) return;
  std::vector<CutSceneModelEntry>& table = models_[&cut];
  for (uint32_t m = 0; m < cut.header.model_count; ++m) {
    const uint32_t model_id = cut.header.ModelId(m);
    const uint32_t count = cut.header.InstanceCount(m);
    uint32_t mesh_size = 0;
    const void* mesh = cut.archive.FindById(qor::util::NameHashContinue(".cmsh", model_id), &mesh_size);
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t key = CutModelInstanceKey(model_id, j);
      // An instance whose key is taken would neither show nor be released: keys repeat
      // past 16 instances, and the first entity of a key is the one kept.
      auto at = std::lower_bound(table.begin(), table.end(), key,
                                 [](const CutSceneModelEntry& e, uint32_t k) { return e.key < k; });
      if (at != table.end() && at->key == key) continue;
      auto* entity = new Actor("CutSceneModel");
      // Not one of the world's actors: it posts no notifications.
      entity->SetNoNotify(true);
      if (zk::Layer* layer = CastLayer()) layer->AddObject(entity);
      auto* figure = new core::EntityFigureMesh(key, mesh, mesh != nullptr ? mesh_size : 0, 1);
      // The mesh streams nothing before its first update: its resolver is set before
      // anything else can reach it.
      figure->mesh()->path_builder = &ResolveCutSceneTexturePath;
      figure->mesh()->mesh_flags |= kMeshParameterBit;
      // Cut-scene models are seen close: every level is streamed (our own choice).
      figure->mesh()->RequestFullDetail();
      app::actor::SetActorFigure(entity, figure);
      entity->AttachAnimation(3, false);
      table.insert(at, CutSceneModelEntry{key, entity, 0, 0});
    }
  }
}

bool ActionCutSceneCast::AreCutModelsLoaded(CutSceneCutSequence& cut) {
  CastScope hold(lock());
  const std::vector<CutSceneModelEntry>* table = models_of(cut);
  if (table == nullptr) return true;
  for (const CutSceneModelEntry& model : *table) {
    auto* figure = static_cast<core::EntityFigureMesh*>(model.entity->figure);
    if (figure == nullptr) continue;
    const zk::Mesh* mesh = figure->mesh();
    // A mesh whose shape did not build has nothing to load and never would: it does not
    // hold the cut.
    if (mesh->shape() != nullptr && (mesh->mesh_flags & zk::Mesh::kAllLoaded) == 0) return false;
  }
  return true;
}

void ActionCutSceneCast::RegisterCutModels(CutSceneCutSequence& cut) {
  CastScope hold(lock());
  auto it = models_.find(&cut);
  if (it == models_.end() || !cut.has_header) return;
  for (uint32_t m = 0; m < cut.header.model_count; ++m) {
    const uint32_t model_id = cut.header.ModelId(m);
    for (uint32_t j = 0; j < cut.header.InstanceCount(m); ++j) {
      const uint32_t key = CutModelInstanceKey(model_id, j);
      for (CutSceneModelEntry& model : it->second) {
        if (model.key != key || model.registry_key != 0) continue;
        model.model_id = model_id;
        model.registry_key = AddActorEntryAtFreeIndex(model_id, model.entity, 0, 0, false, true, true);
      }
    }
  }
}

void ActionCutSceneCast::ActivateCutModels(CutSceneCutSequence& cut) {
  CastScope hold(lock());
  const std::vector<CutSceneModelEntry>* table = models_of(cut);
  if (table == nullptr) return;
  for (const CutSceneModelEntry& model : *table) {
    model.entity->RemoveDisableFlags(core::kReasonNotActivated);
    model.entity->RemoveHideFlags(core::kReasonNotActivated);
    model.entity->AddDisableFlags(core::kReasonCutScene);
  }
}

void ActionCutSceneCast::DropMotionSet(CutSceneActorEntry& entry) {
  if (entry.motion_set == nullptr) return;
  if (entry.actor != nullptr) {
    DestroySetTwo(entry.actor);
    entry.actor->AddDisableFlags(core::kReasonCutScene);
  }
  entry.motion_set = nullptr;
}

void ActionCutSceneCast::ReleaseCutModels(CutSceneCutSequence& cut) {
  CastScope hold(lock());
  auto it = models_.find(&cut);
  if (it != models_.end()) {
    for (CutSceneModelEntry& model : it->second) {
      if (model.registry_key != 0) actors_.Erase(model.registry_key);
      if (auto* animation = Animation(model.entity)) animation->StopAll();
      core::EntityFigure* figure = model.entity->figure;
      app::actor::SetActorFigure(model.entity, nullptr);
      delete figure;
      DiscardEntity(model.entity);
    }
    models_.erase(it);
  }
  ReleaseActorMotionSets();
}

void ActionCutSceneCast::ReleaseActorMotionSets() {
  CastScope hold(lock());
  for (CutSceneActorEntry& entry : actors_.entries()) DropMotionSet(entry);
}

// The start and the end.

void ActionCutSceneCast::PrepareActors() {
  CastScope hold(lock());
  for (CutSceneActorEntry& entry : actors_.entries()) {
    Actor* actor = entry.actor;
    if (actor == nullptr) continue;
    if (IsCharacter(actor)) RampCharacterToFull(static_cast<Character*>(actor));
    actor->RemoveHideFlags(kHideStart);
    if (entry.alias == 0 && entry.model == 0 && entry.saved == 0) SaveCharacterState(entry);
    actor->RemoveSuspendFlags(core::kReasonNotActivated);
    SetOff(actor->move, true);
    SetOff(actor->state_machine, true);
    actor->SetUpdateMask(kCutSceneTimeScaleSource);
  }
}

void ActionCutSceneCast::SaveCharacterState(CutSceneActorEntry& entry) {
  Actor* actor = entry.actor;
  if (actor == nullptr || entry.saved != 0) return;
  entry.saved_disable_reasons = 0;
  entry.saved_suspend_reasons = 0;
  entry.saved_hide_reasons = 0;
  const uint32_t disable = actor->ReadDisableWord();
  ForEachReason(kKeptDisableReasons, [&](uint16_t bit) {
    if ((disable & bit) == 0) return;
    entry.saved_disable_reasons |= bit;
    actor->RemoveDisableFlags(bit);
  });
  const uint32_t suspend = actor->ReadSuspendWord();
  ForEachReason(kKeptSuspendReasons, [&](uint16_t bit) {
    if ((suspend & bit) == 0) return;
    entry.saved_suspend_reasons |= bit;
    actor->RemoveSuspendFlags(bit);
  });
  const uint32_t hide = actor->ReadHideWord();
  ForEachReason(kKeptHideReasons, [&](uint16_t bit) {
    if ((hide & bit) == 0) return;
    entry.saved_hide_reasons |= bit;
    actor->RemoveHideFlags(bit);
  });

  entry.move_was_off = IsOff(actor->move) ? 1 : 0;
  entry.state_machine_was_off = IsOff(actor->state_machine) ? 1 : 0;
  entry.saved_time_scale_source = actor->update_mask;

  qor::node::ControlNode* node = actor->body_node();
  const qor::math::Quaternion rotation = node->rotation;
  entry.saved_figure_rotation[0] = rotation.x;
  entry.saved_figure_rotation[1] = rotation.y;
  entry.saved_figure_rotation[2] = rotation.z;
  entry.saved_figure_rotation[3] = rotation.w;
  if (rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f || rotation.w != 1.0f) {
    node->rotation = qor::math::kIdentityQuaternion;
    node->dirty |= qor::node::TransformNode::kDirtyRotation;
  }

  for (int k = 0; k < 3; ++k) entry.saved_body_angles[k] = actor->child_node != nullptr ? actor->body_angles[k] : 0.0f;
  actor->SetBodyRotation(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 3; ++k) {
    entry.saved_position[k] = actor->control_node.position[k];
    entry.saved_root_angles[k] = actor->root_angles[k];
  }
  if (actor->move != nullptr) core::ResetEntityMove(static_cast<core::EntityMove*>(actor->move));

  // The selected set rather than the first set held, so that the set the character played
  // is the one it gets back.
  core::EntityAnimation* animation = Animation(actor);
  entry.saved_motion_set = animation != nullptr && animation->current_set < 3 ? animation->current_set : 0;
  entry.animation_was_off = IsOff(animation) ? 1 : 0;
  if (animation != nullptr) animation->Enable();

  if (IsCharacter(actor)) {
    auto* character = static_cast<Character*>(actor);
    character->ResetPose();
    character->pose_reset_request = 1;
    // Figures hold one model without part sets, so there are no figure parts to reset.
    app::actor::SuspendPhysicsJobs(&character->physics_jobs, kPhysicsCutScene);
    if (app::actor::ActorPhysics::Job* job = app::actor::FindPhysicsJobDBF3(&character->physics_jobs))
      job->Enable(kPhysicsCutScene, 0.0f);
    auto* altitude = character->FindComponent<app::actor::CharacterComponentForMaintainAltitude>();
    if (altitude != nullptr && altitude->IsActive()) {
      entry.saved_altitude = altitude->held_altitude;
      altitude->Stop(false);
    }
  }
  entry.saved = 1;
}

void ActionCutSceneCast::RestoreCharacterState(CutSceneActorEntry& entry) {
  Actor* actor = entry.actor;
  if (actor == nullptr || entry.saved == 0) return;
  actor->RemoveSuspendFlags(kSuspendCutScene);
  actor->RemoveDisableFlags(core::kReasonCutScene);
  ForEachReason(kKeptDisableReasons, [&](uint16_t bit) {
    if (entry.saved_disable_reasons & bit) actor->AddDisableFlags(bit);
    else actor->RemoveDisableFlags(bit);
  });
  ForEachReason(kKeptSuspendReasons, [&](uint16_t bit) {
    if (entry.saved_suspend_reasons & bit) actor->AddSuspendFlags(bit);
    else actor->RemoveSuspendFlags(bit);
  });
  ForEachReason(kKeptHideReasons, [&](uint16_t bit) {
    if (entry.saved_hide_reasons & bit) actor->AddHideFlags(bit);
    else actor->RemoveHideFlags(bit);
  });
  if (entry.end_show_type == 0) actor->RemoveHideFlags(kHideCutScene);
  if (entry.end_show_type == 1) actor->AddHideFlags(kHideCutScene);

  SetOff(actor->move, entry.move_was_off != 0);
  SetOff(actor->state_machine, entry.state_machine_was_off != 0);
  // The machine takes a non-zero next-state word as its request: no separate request word.
  if (actor->state_machine != nullptr)
    actor->state_machine->next_behavior =
        entry.end_state_machine_type != 0 ? entry.end_state_machine_type : kDefaultEndState;
  actor->SetUpdateMask(entry.saved_time_scale_source);

  if (core::EntityAnimation* animation = Animation(actor)) {
    if (animation->set_count > 2) animation->DestroyAnimationSet(2);
    if (animation->GetSet(entry.saved_motion_set) != nullptr) animation->SelectAnimationSet(entry.saved_motion_set);
    SetOff(animation, entry.animation_was_off != 0);
  }

  qor::node::ControlNode* node = actor->body_node();
  const float* r = entry.saved_figure_rotation;
  if (node->rotation.x != r[0] || node->rotation.y != r[1] || node->rotation.z != r[2] || node->rotation.w != r[3]) {
    node->rotation = qor::math::Quaternion{r[0], r[1], r[2], r[3]};
    node->dirty |= qor::node::TransformNode::kDirtyRotation;
  }
  actor->SetBodyRotation(entry.saved_body_angles[0], entry.saved_body_angles[1], entry.saved_body_angles[2]);

  if (IsCharacter(actor)) {
    auto* character = static_cast<Character*>(actor);
    character->warp_request = 1;
    app::actor::ResumePhysicsJobs(&character->physics_jobs, kPhysicsCutScene);
    auto* altitude = character->FindComponent<app::actor::CharacterComponentForMaintainAltitude>();
    if (entry.saved_altitude != kNoSavedAltitude && altitude != nullptr) altitude->Start(entry.saved_altitude);
  }

  // Where it ends: the saved placement, or on the ground under the node its figure ended
  // at.
  qor::node::ControlNode* end = nullptr;
  if (entry.end_state_machine_type != 0 && actor->figure != nullptr) {
    if (auto* mesh = dynamic_cast<core::EntityFigureMesh*>(actor->figure)) end = mesh->FindNodeById(kEndNode);
    if (end == nullptr) end = actor->figure->FindMeshNode();
  }
  float position[3] = {entry.saved_position[0], entry.saved_position[1], entry.saved_position[2]};
  float angles[3] = {entry.saved_root_angles[0], entry.saved_root_angles[1], entry.saved_root_angles[2]};
  if (end != nullptr) {
    const qor::math::Matrix34& m = *end->world;
    const float raised[3] = {m.m[0][3], m.m[1][3] + 0.1f, m.m[2][3]};
    core::EntityMove* move = static_cast<core::EntityMove*>(actor->move);
    bool grounded = false;
    if (core::CollisionMeshWorld* ground = core::TerrainCollisionWorld()) {
      core::CollisionMeshQuery query;
      query.direction[1] = -20000.0f;
      query.include_mask = kGroundIncludeMask;
      query.exclude_mask = kGroundExcludeMask;
      zk::CollisionHitRecord hit;
      if (core::RaycastCollisionMeshes(*ground, raised, query, &hit)) {
        position[0] = raised[0];
        position[2] = raised[2];
        if ((hit.triangle_attribute & kSurfaceRaised) != 0) {
          position[1] = hit.point[1] + 5.0f;
        } else if (raised[1] - hit.point[1] < 2.0f) {
          position[1] = hit.point[1];
          grounded = true;
        } else {
          position[1] = raised[1];
        }
      } else {
        const float below[3] = {raised[0], raised[1] - 0.02f, raised[2]};
        // From below, the ground's back faces.
        query.direction[1] = 20000.0f;
        query.flags = zk::CollisionQueryOption::kBackFaces;
        zk::CollisionHitRecord up;
        if (core::RaycastCollisionMeshes(*ground, below, query, &up)) {
          position[0] = raised[0];
          position[1] = up.point[1] + 0.01f;
          position[2] = raised[2];
          grounded = true;
        }
      }
    }
    if (grounded && move != nullptr) move->move_flags |= core::EntityMove::kOnGround;
    // Facing along the node's forward axis (its third column), upright.
    const float fx = m.m[0][2];
    const float fz = m.m[2][2];
    const bool flat = std::fabs(fx) <= 1.1920929e-7f && std::fabs(fz) <= 1.1920929e-7f;
    angles[0] = 0.0f;
    angles[1] = flat ? entry.saved_root_angles[1] : std::atan2(fx, fz);
    angles[2] = 0.0f;
  }
  // Through the move as a warp, so that its collision's next sweep starts here rather
  // than sweeping over from where the move last was.
  if (actor->move != nullptr) {
    static_cast<core::EntityMove*>(actor->move)->SetPosition(position, true);
  } else {
    core::SetActorPosition(actor, position);
  }
  core::SetActorEulerAnglesV(actor, angles);
}

void ActionCutSceneCast::RestoreActors() {
  CastScope hold(lock());
  for (CutSceneActorEntry& entry : actors_.entries())
    if (entry.saved != 0 && entry.alias == 0) RestoreCharacterState(entry);
}

void ActionCutSceneCast::DiscardCreatedCharacters() {
  CastScope hold(lock());
  for (CutSceneCreatedCharacter& record : created_) DiscardEntity(record.character);
  created_.clear();
  actors_.Clear();
}

}  // namespace app::game::action
