#include "actors/actor.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "actors/param_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/animation/event_timeline.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

const zk::TypeTag Actor::kTypeTag{"app::actor::Actor"};

Actor::Actor(std::string_view name, bool with_body_node) : core::Entity(name, with_body_node) {}

Actor::~Actor() {
  // An actor that never joined a layer may be deleted without a discard: its id and parts
  // go back here. One in a layer is always detached before the release queue deletes it.
  if (!detached() && layer() == nullptr) Detach();
  for (uint32_t i = 0; i < component_count_; ++i) delete components_[i];
  component_count_ = 0;
}

void Actor::Discard() {
  if (detached()) return;
  if (no_notify == 0) {
    const ActorNotificationPayload payload{this, core::AcquireActorId(this)};
    PostWorldNotification(kNotifyActorDiscarded, &payload);
  }
  Detach();
}

void Actor::PostInstantiate() {
  if (instantiate_posted != 0 || no_notify != 0) return;
  instantiate_posted = 1;
  const ActorNotificationPayload payload{this, core::AcquireActorId(this)};
  PostWorldNotification(kNotifyActorInstantiated, &payload);
}

bool Actor::OnMessage(uint32_t, const void*, uint32_t) { return false; }
bool Actor::OnParamMessage(uint32_t, const void*, uint32_t) { return false; }
bool Actor::HandleEvent(uint32_t, uint32_t, const void*, uint32_t, uint32_t) { return false; }
bool Actor::AcceptStateChange(uint32_t) { return true; }
void Actor::OnStateEnter(uint32_t) {}
void Actor::OnStateExit(uint32_t) {}

void Actor::OnBehaviorBegin(float) {
  if (move_input_ != nullptr) move_input_->Reset();
  random_seed_ = qor::util::ThreadRandom::Get().NextU32();
}

void Actor::OnBehaviorUpdate(float) {
  // Frames of game time, as the state machine scales its own step; taken from the scales
  // rather than from the step in seconds so that whole frames stay whole.
  const core::EntitySystem* system = core::EntitySystem::Get();
  const float frames = GetTimeScale() * (system != nullptr ? system->time_scale() : 1.0f);
  if (IsTurning()) AdvanceTurns(frames);
  // The physics jobs update during the owner's update; a job that rewrites nodes does so
  // after the hierarchy refresh this asks for.
  if (UpdatePhysicsJobs(&physics_jobs, frames, frames / 60.0f)) RequestHierarchyUpdateOnce();
}

void Actor::OnHierarchyUpdated() { RunPhysicsJobsAfterHierarchy(&physics_jobs); }

bool Actor::ExecuteCommand(uint32_t category, uint32_t name, const void*) {
  if (category == ActionCategory::kBehavior) {
    if (state_machine == nullptr) return false;
    state_machine->next_behavior = name;
    return true;
  }
  if (category == ActionCategory::kTagAdd) return AddTag(name), true;
  if (category == ActionCategory::kTagRemove) return RemoveTag(name), true;
  return false;
}

bool Actor::TestCondition(uint32_t category, uint32_t name, const void*, uint32_t) {
  if (category != ActionCategory::kInteraction || name != qor::util::NameHashConst("requested")) return false;
  const auto* action = FindComponent<ActorComponentForStandardAction>();
  return action != nullptr && (action->flag_word & ActorComponentForStandardAction::kFlagRequest) != 0;
}

ActorComponent* Actor::GetComponent(uint32_t role_key) const {
#if defined(__SSE2__)
  // Four role keys per compare, over the groups in use only, the first hit answering. A
  // hit past the count (an empty slot of the last group) means no slot in use matched.
  const __m128i key = _mm_set1_epi32(static_cast<int>(role_key));
  const uint32_t count = component_count_;
  for (uint32_t i = 0; i < count; i += 4) {
    const __m128i roles = _mm_load_si128(reinterpret_cast<const __m128i*>(component_roles_ + i));
    const auto hits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(roles, key))));
    if (hits != 0) {
      const uint32_t at = i + static_cast<uint32_t>(__builtin_ctz(hits));
      return at < count ? components_[at] : nullptr;
    }
  }
  return nullptr;
#else
  for (uint32_t i = 0; i < component_count_; ++i)
    if (component_roles_[i] == role_key) return components_[i];
  return nullptr;
#endif
}

bool Actor::IsOnGround() const {
  const auto* m = static_cast<const core::EntityMove*>(move);
  if (m == nullptr) return true;
  const uint8_t bit = floor_ground != 0 ? core::EntityMove::kOnGround : core::EntityMove::kGrounded;
  return (m->move_flags & bit) != 0 && m->world_velocity[1] <= 1e-5f;
}

qor::node::ControlNode* Actor::FindBoneNode(uint32_t bone_key) {
  if (bone_key == 0 || bone_key == kRootBoneKey) return &control_node;
  // Bones are the nodes of a skeletal figure; other figures have none.
  auto* mesh = dynamic_cast<core::EntityFigureMesh*>(figure);
  return mesh != nullptr ? mesh->FindNodeById(bone_key) : nullptr;
}

float Actor::GetTimeScale() const {
  return follow_environment_scale != 0 ? GetEnvironmentTimeScale() : time_scale;
}

bool Actor::AddComponent(ActorComponent* component) {
  if (component == nullptr || component_count_ >= kMaxComponents) return false;
  component->owner = this;
  if (move_input_ == nullptr && component->role_key == ActorComponentForMoveInput::kRoleKey &&
      component->IsA(&ActorComponentForMoveInput::kTypeTag))
    move_input_ = static_cast<ActorComponentForMoveInput*>(component);
  component_roles_[component_count_] = component->role_key;
  components_[component_count_++] = component;
  return true;
}

bool Actor::AddTag(uint32_t tag) {
  if (tag_count >= kMaxTags || HasTag(tag)) return false;
  tags[tag_count++] = tag;
  return true;
}

bool Actor::RemoveTag(uint32_t tag) {
  for (uint32_t i = 0; i < tag_count; ++i) {
    if (tags[i] != tag) continue;
    tags[i] = tags[--tag_count];
    tags[tag_count] = 0;
    return true;
  }
  return false;
}

bool Actor::HasTag(uint32_t tag) const {
  for (uint32_t i = 0; i < tag_count; ++i)
    if (tags[i] == tag) return true;
  return false;
}

bool Actor::AttachMove() { return AttachEntityMove(this); }

bool AttachEntityMove(core::Entity* entity) {
  core::EntityMove* fresh = core::EntityMoveFactory::Instance().CreateMove();
  if (fresh == nullptr) return false;
  if (core::EntityUpdatableComponent* old = entity->move) {
    old->OnDetach();
    if ((entity->flags.load() & core::Entity::kMoveOwned) != 0 && old->manager != nullptr && old->manager->factory != nullptr)
      old->manager->factory->Destroy(old);
  }
  entity->move = fresh;
  entity->flags.fetch_or(core::Entity::kMoveOwned);
  fresh->OnAttach(entity);
  return true;
}

bool Actor::AttachAnimation(uint32_t layers, bool with_root) {
  core::EntityAnimation* fresh = core::EntityAnimationFactory::Instance().Create(nullptr, layers, with_root);
  if (fresh == nullptr) return false;
  if (animation != nullptr) {
    animation->OnDetach();
    if ((flags.load() & kAnimationOwned) != 0 && animation->manager != nullptr &&
        animation->manager->factory != nullptr)
      animation->manager->factory->Destroy(animation);
  }
  animation = fresh;
  flags.fetch_or(kAnimationOwned);
  fresh->OnAttach(this);
  return true;
}

namespace {
// Every timeline this receiver is given belongs to an actor's animation.
void ReceiveMotionEvent(core::Entity* owner, uint32_t layer, float, uint32_t category, uint32_t name, const void* data,
                        uint32_t size) {
  static_cast<Actor*>(owner)->HandleEvent(category, name, data, size, layer);
}
}  // namespace

bool Actor::SetMotionEventHandler(uint32_t set_index, void* timeline_pack, uint64_t size) {
  auto* anim = static_cast<core::EntityAnimation*>(animation);
  if (anim == nullptr) return false;
  core::EntityAnimation::EventTimeline* timeline =
      anim->CreateEventTimeline(set_index, timeline_pack, size, &ReceiveMotionEvent);
  if (timeline == nullptr) return false;
  timeline->receiver = &ReceiveMotionEvent;
  return true;
}

void SetActorFigure(Actor* actor, core::EntityFigure* figure) {
  if (actor->figure == figure) return;
  if (actor->figure != nullptr) actor->figure->OnDetach();
  actor->figure = figure;
  if (figure == nullptr) return;
  figure->Attach(actor, actor->body_node(), true);
  core::AdjustEntityPivot(actor);
}

AttackHandle& Actor::RequestAttack(AttackHandle& out, uint32_t attack_id, const float origin[3],
                                   const float angles[3], const float vector[3], uint32_t target_shape_id,
                                   uint32_t group) {
  out = AttackHandle{};
  AttackSpawner* spawner = GetAttackSpawner();
  if (spawner == nullptr) return out;
  AttackSpawnRequest request;
  request.owner = this;
  request.owner_id = core::AcquireActorId(this);
  request.attack_id = attack_id;
  for (int i = 0; i < 3; ++i) {
    request.origin[i] = origin[i];
    request.angles[i] = angles[i];
    request.vector[i] = vector[i];
  }
  request.target_shape_id = target_shape_id;
  request.group = group != 0 ? group : team_mask;
  request.effect_group = effect_group;
  request.time_scale = GetTimeScale();
  out = spawner->QueueAttack(request);
  return out;
}

namespace {
struct EffectAttach {
  qor::node::ControlNode* node;
  core::Entity* actor;
  float scale[3];
  uint32_t owner_id;
};

void ConfigureAttached(void* context, app::system::EffectPlayOptions* options) {
  const auto* a = static_cast<const EffectAttach*>(context);
  options->attach_node = a->node;
  options->attach_actor = a->actor;
  options->owner_id = a->owner_id;
  for (int i = 0; i < 3; ++i) options->scale[i] *= a->scale[i];
}
}  // namespace

app::system::EffectHandle& Actor::PlayEffect(app::system::EffectHandle& out, uint32_t effect_id,
                                             const float offset[3], const float angles[3], float scale,
                                             uint32_t bone_key) {
  const float per_axis[3] = {scale, scale, scale};
  return PlayEffect(out, effect_id, offset, angles, per_axis, bone_key);
}

app::system::EffectHandle& Actor::PlayEffect(app::system::EffectHandle& out, uint32_t effect_id,
                                             const float offset[3], const float angles[3], const float scale[3],
                                             uint32_t bone_key) {
  out = app::system::EffectHandle{};
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr) return out;
  qor::node::ControlNode* node = FindBoneNode(bone_key);
  if (node == nullptr) node = &control_node;
  qor::math::Quaternion rotation = qor::math::kIdentityQuaternion;
  if (angles != nullptr) qor::math::EulerToQuaternion(rotation, angles[0], angles[1], angles[2]);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  EffectAttach attach{node, this, {scale[0], scale[1], scale[2]}, core::AcquireActorId(this)};
  return service->PlayEffect(out, effect_group, effect_id, offset != nullptr ? offset : zero, rotation,
                             {&attach, &ConfigureAttached});
}

app::system::EffectHandle& Actor::PlayEffectRotated(app::system::EffectHandle& out, uint32_t effect_id,
                                                    uint32_t bone_key, const float angles[3]) {
  return PlayEffect(out, effect_id, nullptr, angles, 1.0f, bone_key);
}

void GetActorForwardAxis(const Actor* actor, float out[3]) {
  const qor::math::Matrix34& world = *actor->control_node.world;
  const float s = actor->control_node.scale[0];
  const bool divide = std::fabs(s) >= 1e-7f;
  for (int r = 0; r < 3; ++r) out[r] = divide ? world.m[r][2] / s : world.m[r][2];
}

namespace {
template <typename Hand>
uint32_t ForEachRecord(const void* block, uint64_t size, Hand hand) {
  ParamSetReader reader(block, size);
  ParamSetRecord record;
  uint32_t handed = 0;
  while (reader.Next(&record)) {
    hand(record);
    ++handed;
  }
  return handed;
}
}  // namespace

uint32_t ApplyParamSet(Actor* actor, const void* block, uint64_t size) {
  return ForEachRecord(block, size, [actor](const ParamSetRecord& r) {
    actor->OnParamMessage(r.name_hash, r.payload, r.size);
  });
}

uint32_t ApplyFigureParamSet(Actor* actor, const void* block, uint64_t size) {
  return ForEachRecord(block, size,
                       [actor](const ParamSetRecord& r) { actor->OnMessage(r.name_hash, r.payload, r.size); });
}

float GetMotionRate(float frames, float motion_length, float scale) {
  const float span = motion_length * scale;
  // A zero length or scale has no rate; dividing would give infinity.
  if (span == 0.0f || !std::isfinite(span)) return 0.0f;
  return frames * 60.0f / span;
}

}  // namespace app::actor
