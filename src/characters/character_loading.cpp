// Loading: the character's files by data id, polled by its loading job, and what is made
// of them once all have arrived.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "actors/actor_cloth_job.h"
#include "actors/param_set.h"
#include "characters/character.h"
#include "characters/character_files.h"
#include "characters/character_status.h"
#include "characters/state_behavior_component.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_state_machine.h"
#include "scene/meshes/mesh.h"
#include "scene/models/model_node.h"

namespace app::actor {

void Character::RequestFiles() {
  // Data id 0 names no character: nothing to ask the asset manager for (the load then
  // fails at the job's first question).
  if (data_id_ == 0) return;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return;
  char name[16];
  std::snprintf(name, sizeof(name), "%08" PRIx32, data_id_);
  for (uint32_t slot = 0; slot < CharacterFiles::kFolderCount; ++slot) {
    char path[256];
    if (!zk::BuildDataPath(path, sizeof(path), CharacterFiles::kFirstFolder + slot, name,
                           CharacterFiles::kExtensions[slot]))
      continue;
    assets->RequestAsset(&files_[slot].handle, path, nullptr);
  }
  files_requested_ = 1;
}

void Character::ReleaseFiles() {
  attack_table_.Release();
  for (ActionSet& set : action_sets_) set.archive.Release();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  for (File& file : files_) {
    if (file.handle != 0 && assets != nullptr) assets->ReleaseAsset(file.handle);
    file = File{};
  }
}

bool Character::IsLoadingFinished(app::LoadingJob&) {
  if (loaded_ != 0 || load_failed_ != 0) return true;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || files_requested_ == 0) {
    load_failed_ = 1;  // nothing can arrive
    return true;
  }
  for (const File& file : files_) {
    if (file.handle != 0 && assets->IsAssetLoading(file.handle)) return false;
  }
  for (File& file : files_) {
    if (file.handle == 0) continue;
    file.data = assets->GetAssetDataAndExtra(&file.size, file.handle, false);
    if (file.data == nullptr) file.size = 0;  // missing: that file is left out
  }
  FinishLoading();
  return true;
}

bool Character::AttachActionArchive(uint32_t set, void* image, uint64_t size) {
  if (set != CharacterFiles::kBattleSet && set != CharacterFiles::kLivingSet) return false;
  ActionSet& action = action_sets_[set == CharacterFiles::kBattleSet ? 0 : 1];
  if (action.present || image == nullptr || !action.archive.Attach(image, size)) return false;
  action.present = true;
  uint32_t params_size = 0;
  if (void* params = action.archive.FindById(CharacterFiles::kParam, &params_size))
    ApplyParamSet(this, params, params_size);

  uint32_t pack_size = 0, motion_size = 0;
  void* pack = action.archive.FindById(CharacterFiles::kMotionPack, &pack_size);
  void* motion = action.archive.FindById(CharacterFiles::kMotion, &motion_size);
  auto* anim = static_cast<core::EntityAnimation*>(animation);
  if (anim != nullptr && pack != nullptr && motion != nullptr) {
    anim->CreateAnimationSet(set, CharacterFiles::kAnimationLayers, 1, pack, pack_size, motion, motion_size);
    uint32_t timeline_size = 0;
    if (void* timeline = action.archive.FindById(CharacterFiles::kTimeline, &timeline_size))
      SetMotionEventHandler(set, timeline, timeline_size);
  }
  uint32_t machine_size = 0;
  void* machine = action.archive.FindById(CharacterFiles::kStateMachine, &machine_size);
  if (machine != nullptr && state_machine != nullptr) state_machine->AddState(set, machine, machine_size);

  // The battle set's attack table wins; the living set's is taken only without one.
  uint32_t table_size = 0;
  void* table = action.archive.FindById(CharacterFiles::kAttackTable, &table_size);
  if (table != nullptr && attack_table_.GetImage() == nullptr) attack_table_.Attach(table, table_size);
  return true;
}

void Character::FinishLoading() {
  File& figure_file = files_[CharacterFiles::kFigure];
  if (figure_file.data == nullptr) {
    load_failed_ = 1;  // a character without its figure does not come into play
    return;
  }
  // A character moves and animates, so its mesh node is updated every frame: its bone
  // palettes are packed and its bounds and constants refreshed after each move.
  auto* figure = new core::EntityFigureMesh(data_id_, figure_file.data, figure_file.size, 1);
  // A mesh streams only the levels its creator asks for: a character is seen close, so
  // its figure asks for every level (our own choice; no record gives a character's detail).
  if (zk::Mesh* mesh = figure->mesh()) mesh->RequestFullDetail();
  own_figure_ = figure;
  SetActorFigure(this, own_figure_);
  AttachCloth(own_figure_, figure_file.data, figure_file.size);
  ReadForms();
  ApplyForm(initial_form_ < kFormCount ? initial_form_ : 0);
  if (status_ != nullptr) {
    const float h = form_params_ && form_params_.body_height() > 0.0f ? form_params_.body_height() : kDefaultBodyHeight;
    const float r = form_params_ && form_params_.body_radius() > 0.0f ? form_params_.body_radius() : kDefaultBodyRadius;
    const float centre[3] = {0.0f, h * 0.5f, 0.0f};
    status_->AddSphere(ActorCollisionGroup::kDamage, centre, std::max(r, h * 0.5f), &control_node);
  }

  if (move == nullptr) AttachMove();
  ApplyMoveFallLimit();  // the form was applied before the move existed
  if (wants_move_collision_ != 0) AttachMoveCollision();
  if (animation == nullptr) AttachAnimation(CharacterFiles::kAnimationSetCount, true);
  if (state_machine == nullptr && CreateStateMachine()) BindStateHooks();
  const File& battle = files_[CharacterFiles::kBattleAction];
  const File& living = files_[CharacterFiles::kLivingAction];
  AttachActionArchive(CharacterFiles::kBattleSet, battle.data, battle.size);
  AttachActionArchive(CharacterFiles::kLivingSet, living.data, living.size);

  CompleteSetUp();
  ramp_changed = 1;
  ApplyFadeToFigure();
  loaded_ = 1;
  // The start set when the character has it, else the other: one with both comes into
  // play in its start set, and its controller or the talk control switches it.
  const uint32_t other = start_action_set_ == CharacterFiles::kLivingSet ? CharacterFiles::kBattleSet
                                                                           : CharacterFiles::kLivingSet;
  if (!SelectActionSet(start_action_set_)) SelectActionSet(other);
}

void Character::AttachCloth(core::EntityFigure* figure, void* shape, uint64_t size) {
  DropCloth();
  qor::util::ArchiveReader reader;
  if (figure == nullptr || !reader.Attach(shape, size) || reader.GetEntryCount() <= CharacterFiles::kFigureClothEntry)
    return;
  uint32_t cloth_size = 0;
  const void* cloth = reader.GetEntryData(CharacterFiles::kFigureClothEntry, &cloth_size);
  // Only a skeletal figure has nodes a cloth can hang on.
  auto* model = dynamic_cast<qor::node::ModelNode*>(figure->GetModelNode());
  if (cloth == nullptr || model == nullptr) return;
  auto job = std::make_unique<ActorPhysics::ClothJob>();
  if (!job->Create(cloth, cloth_size, model)) return;
  cloth_job_ = static_cast<ActorPhysics::ClothJob*>(physics_jobs.Add(std::move(job)));
}

void Character::DropCloth() {
  if (cloth_job_ != nullptr) physics_jobs.Remove(cloth_job_);
  cloth_job_ = nullptr;
}

const void* Character::FindCharacterCameraMotion(uint32_t id, uint32_t* size) const {
  // The battle set's archive, else the living set's.
  for (const ActionSet& set : action_sets_) {
    if (!set.present) continue;
    uint32_t archive_size = 0;
    void* image = set.archive.FindById(CharacterFiles::kCameraMotion, &archive_size);
    if (image == nullptr) continue;
    qor::util::ArchiveReader motions;
    if (!motions.Attach(image, archive_size)) continue;
    if (const void* motion = motions.FindByKey(id, size)) return motion;
  }
  return nullptr;
}

const void* Character::FindAttackRecord(uint32_t key, uint32_t* size) {
  if (attack_cache_record_ != nullptr && attack_cache_key_ == key) {
    if (size != nullptr) *size = attack_cache_size_;
    return attack_cache_record_;
  }
  uint32_t found_size = 0;
  const void* record = attack_table_.FindByKey(key, &found_size);
  if (record == nullptr) return nullptr;
  attack_cache_key_ = key;
  attack_cache_record_ = record;
  attack_cache_size_ = found_size;
  if (size != nullptr) *size = found_size;
  return record;
}

}  // namespace app::actor
