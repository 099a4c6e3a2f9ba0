#include "entity/animation/entity_animation.h"

#include <cmath>

#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/event_timeline.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_system.h"
#include "runtime/memory/allocator.h"

namespace core {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

qor::memory::AllocatorBase* Allocator() {
  EntitySystem* system = EntitySystem::Get();
  return system != nullptr ? system->allocator() : qor::memory::GlobalAllocator();
}

}  // namespace

EntityAnimation::EntityAnimation(EntityAnimationManager* manager_in, uint32_t count, bool with_root)
    : EntityUpdatableComponent(kUpdateTaskName, manager_in),
      allocator(Allocator()),
      start_task(0, kStartTaskName, &EntityAnimation::OnStart, this),
      set_count(count) {
  if (set_count != 0) {
    sets = static_cast<AnimationSet**>(qor::memory::AllocateFrom(allocator, uint64_t{set_count} * sizeof(AnimationSet*)));
    for (uint32_t i = 0; i < set_count; ++i) sets[i] = nullptr;
  }
  if (with_root) root = qor::memory::New<RootBinding>(allocator);
}

EntityAnimation::~EntityAnimation() {
  if (in_start_group != 0) {
    if (ParallelGroupTask* group = start_group()) group->RemoveTask(&start_task);
    in_start_group = 0;
  }
  qor::memory::Delete(allocator, root);
  root = nullptr;
  for (uint32_t i = 0; i < set_count; ++i) qor::memory::Delete(allocator, sets[i]);
  qor::memory::FreeTo(allocator, sets);
  sets = nullptr;
}

ParallelGroupTask* EntityAnimation::start_group() const {
  return manager != nullptr ? &static_cast<EntityAnimationManager*>(manager)->start_group : nullptr;
}

void EntityAnimation::OnAttach(Entity* entity) {
  owner = entity;
  BindFigure(entity);
  entity->ResumeIfNotSuspended(this);
  update_task.requirement_mask = start_task.requirement_mask = entity->update_mask;
}

void EntityAnimation::OnDetach() {
  Suspend();
  StopAll();
  update_task.requirement_mask = start_task.requirement_mask = 0;
  owner = nullptr;
}

void EntityAnimation::SetUpdateMask(uint64_t mask) { update_task.requirement_mask = start_task.requirement_mask = mask; }

void EntityAnimation::BindFigure(Entity* entity) {
  EntityFigure* figure = entity != nullptr ? entity->figure : nullptr;
  if (figure == nullptr) return;
  if (root != nullptr) {
    root->node = figure->FindMeshNode();
    root->scale[0] = root->scale[1] = root->scale[2] = 1.0f;
  }
  for (uint32_t i = 0; i < set_count; ++i) {
    if (sets[i] == nullptr) continue;
    sets[i]->BindNodes(figure, root != nullptr ? root->node : nullptr);
    if (materials_bound != 0) sets[i]->BindMaterials(figure);
  }
}

void EntityAnimation::StopAll() {
  if (owner == nullptr || owner->figure == nullptr) return;
  if (AnimationSet* set = current()) set->RestoreBasePose(owner->figure);
  for (uint32_t i = 0; i < set_count; ++i) {
    if (sets[i] != nullptr) sets[i]->Unbind();
  }
  if (root != nullptr) root->node = nullptr;
  materials_bound = 0;
}

void EntityAnimation::Update(uint64_t) {
  if (owner == nullptr) return;
  EntityFigure* figure = owner->figure;
  if (materials_bound == 0 && figure != nullptr && figure->IsReady()) {
    for (uint32_t i = 0; i < set_count; ++i) {
      if (sets[i] != nullptr) sets[i]->BindMaterials(figure);
    }
    materials_bound = 1;
  }
  EntitySystem* system = EntitySystem::Get();
  const float step = owner->GetTimeScale() * (system != nullptr ? system->time_scale() : 1.0f);
  if (AnimationSet* set = current()) set->Evaluate(this, owner, step, false);
}

void EntityAnimation::OnStart(void* argument, uint64_t) {
  auto* self = static_cast<EntityAnimation*>(argument);
  if (AnimationSet* set = self->current()) set->Evaluate(self, self->owner, 0.0f, true);
  self->in_start_group = 0;
  self->start_requested = 0;
  if (ParallelGroupTask* group = self->start_group()) group->RemoveTask(&self->start_task);
}

void EntityAnimation::OnLeaveGroup() {
  if (start_requested == 0) return;
  if (ParallelGroupTask* group = start_group()) group->RemoveTask(&start_task);
  in_start_group = 0;
}

void EntityAnimation::OnJoinGroup() {
  if (start_requested == 0) return;
  if (ParallelGroupTask* group = start_group()) group->AddTask(&start_task, false);
  in_start_group = 1;
}

void EntityAnimation::RequestStart() {
  if (start_requested == 0 && state_bits() == 0) {
    if (ParallelGroupTask* group = start_group()) group->AddTask(&start_task, false);
    in_start_group = 1;
  }
  start_requested = 1;
}

EntityAnimation::AnimationSet* EntityAnimation::CreateAnimationSet(uint32_t index, uint32_t layer_count,
                                                                   uint32_t players_per_layer, void* pack,
                                                                   uint64_t pack_size, void* motion,
                                                                   uint64_t motion_size, uint32_t default_root_mode) {
  if (index >= set_count || sets[index] != nullptr) return nullptr;
  AnimationSet* set = qor::memory::New<AnimationSet>(allocator, layer_count, players_per_layer, pack, pack_size, motion,
                                                     motion_size, allocator);
  for (AnimationLayer* layer : set->layers) layer->default_root_mode = default_root_mode;
  sets[index] = set;
  if (owner != nullptr && owner->figure != nullptr) {
    set->BindNodes(owner->figure, root != nullptr ? root->node : nullptr);
    if (materials_bound != 0) set->BindMaterials(owner->figure);
  }
  return set;
}

bool EntityAnimation::SelectAnimationSet(uint32_t index) {
  if (index == current_set || index >= set_count || sets[index] == nullptr) return false;
  if (AnimationSet* old = current()) old->ClearAnimatedBits();
  current_set = index;
  sets[index]->CapturePose(owner != nullptr ? owner->figure : nullptr);
  return true;
}

bool EntityAnimation::SetDefaultRootMode(uint32_t mode) {
  AnimationSet* set = current();
  if (set == nullptr) return false;
  for (AnimationLayer* layer : set->layers) layer->default_root_mode = mode;
  return true;
}

bool EntityAnimation::DestroyAnimationSet(uint32_t index) {
  if (index >= set_count || sets[index] == nullptr) return false;
  AnimationSet* set = sets[index];
  if (index == current_set) {
    set->ClearAnimatedBits();
    current_set = 0;
  }
  set->Unbind();
  qor::memory::Delete(allocator, set);
  sets[index] = nullptr;
  return true;
}

void EntityAnimation::BindParameter(uint32_t index, uint32_t name, const float* value) {
  if (AnimationSet* set = GetSet(index)) set->BindParameter(name, value);
}

bool EntityAnimation::PlayLayer(uint32_t layer, uint32_t motion_id, bool force, uint32_t transition_flags,
                                uint32_t loop_mode, float fade_in_frames, float start_position) {
  AnimationSet* set = current();
  if (set == nullptr || layer >= set->layer_count) return false;
  if (!set->layers[layer]->Play(motion_id, force, transition_flags, loop_mode, fade_in_frames, start_position)) {
    return false;
  }
  if (set->timeline != nullptr) set->timeline->BindLayer(set, layer);
  set->MarkActive(layer);
  RequestStart();
  return true;
}

void EntityAnimation::FadeOutLayer(uint32_t layer, float frames) {
  AnimationSet* set = current();
  if (set == nullptr || layer >= set->layer_count) return;
  set->layers[layer]->FadeOut(frames);
  set->MarkActive(layer);
  if (std::fabs(frames) <= kEpsilon) RequestStart();
}

EntityAnimation::EventTimeline* EntityAnimation::CreateEventTimeline(uint32_t index, void* pack, uint64_t pack_size,
                                                                     EventReceiver receiver) {
  AnimationSet* set = GetSet(index);
  if (set == nullptr) return nullptr;
  if (set->timeline == nullptr) {
    set->timeline = qor::memory::New<EventTimeline>(allocator, pack, pack_size, receiver, set->layer_count);
    SelectMotionPackVariant(set->timeline, set->variant);
  }
  return set->timeline;
}

EntityAnimationFactory& EntityAnimationFactory::Instance() {
  static EntityAnimationFactory factory;
  return factory;
}

EntityAnimation* EntityAnimationFactory::Create(EntityAnimationManager* manager, uint32_t set_count, bool with_root) {
  if (manager == nullptr) {
    EntitySystem* system = EntitySystem::Get();
    if (system == nullptr) return nullptr;
    manager = &system->animation_manager;
  }
  return qor::memory::New<EntityAnimation>(Allocator(), manager, set_count, with_root);
}

void EntityAnimationFactory::Destroy(EntityUpdatableComponent* component) {
  if (component == nullptr) return;
  auto* animation = static_cast<EntityAnimation*>(component);
  qor::memory::Delete(animation->allocator, animation);
}

}  // namespace core
