#include "entity/core/entity_state_machine.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "entity/core/entity.h"
#include "entity/core/entity_system.h"
#include "runtime/memory/allocator.h"

namespace core {

using namespace estm;

namespace {
constexpr float kFrameSeconds = 0.016666666f;

// What a transition's kind asks, by kind.
constexpr uint8_t kOnlyWhenEntered = 1;      // taken only when its level was just entered
constexpr uint8_t kNotWhenEntered = 2;       // never taken then
constexpr uint8_t kSkipInnermost = 4;        // skipped when its target is the innermost state
constexpr uint8_t kAncestor = 8;             // the ancestor rule applies
constexpr uint8_t kAncestorWhenEntered = 16;  // the ancestor rule applies when just entered
constexpr uint8_t kKindRules[16] = {
    kAncestor,                                          // 0
    kAncestor,                                          // 1
    kOnlyWhenEntered | kSkipInnermost | kAncestor,      // 2
    kNotWhenEntered | kSkipInnermost,                   // 3
    kSkipInnermost | kAncestorWhenEntered,              // 4
    kNotWhenEntered | kSkipInnermost | kAncestor,       // 5
    kNotWhenEntered,                                    // 6
    kAncestor, kAncestor, kAncestor, kAncestor, kAncestor, kAncestor, kAncestor, kAncestor, kAncestor};

// Shifts the four values back by one and puts value in front.
inline void PushFront(uint32_t (&values)[4], uint32_t value) {
#if defined(__SSE2__)
  auto* lanes = reinterpret_cast<__m128i*>(values);
  _mm_store_si128(lanes, _mm_or_si128(_mm_slli_si128(_mm_load_si128(lanes), 4),
                                      _mm_cvtsi32_si128(static_cast<int>(value))));
#else
  values[3] = values[2];
  values[2] = values[1];
  values[1] = values[0];
  values[0] = value;
#endif
}

// One bit per entry of the four whose hash equals hash.
inline uint32_t MatchHash(const uint32_t (&hashes)[4], uint32_t hash) {
#if defined(__SSE2__)
  const __m128i equal = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(hashes)),
                                        _mm_set1_epi32(static_cast<int>(hash)));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(equal)));
#else
  return static_cast<uint32_t>(hashes[0] == hash) | static_cast<uint32_t>(hashes[1] == hash) << 1 |
         static_cast<uint32_t>(hashes[2] == hash) << 2 | static_cast<uint32_t>(hashes[3] == hash) << 3;
#endif
}

// Moves the cache entry at position to the front (entries are kept most recent first);
// bits holds the valid bits (0-3) and the result bits (4-7). Answers the new bits.
uint32_t MoveToFront(EntityStateMachine::ConditionCache& cache, uint32_t position, uint32_t bits) {
  const uint32_t hash = cache.hash[position];
  const uint32_t argument = cache.argument[position];
  for (uint32_t i = position; i != 0; --i) {
    cache.hash[i] = cache.hash[i - 1];
    cache.argument[i] = cache.argument[i - 1];
  }
  cache.hash[0] = hash;
  cache.argument[0] = argument;
  const uint32_t results = bits >> 4;
  const uint32_t below = results & ((1u << position) - 1);
  const uint32_t above = results & ~((2u << position) - 1);
  return (bits & 0xFu) | (above | below << 1 | ((results >> position) & 1u)) << 4;
}

qor::memory::AllocatorBase* Allocator() {
  EntitySystem* system = EntitySystem::Get();
  return system != nullptr ? system->allocator() : qor::memory::GlobalAllocator();
}

template <typename T>
T* AllocateZeroed(uint64_t count) {
  auto* p = static_cast<T*>(qor::memory::AllocateFrom(Allocator(), count * sizeof(T)));
  std::memset(static_cast<void*>(p), 0, count * sizeof(T));
  return p;
}

void FreeArray(void* p) {
  if (p != nullptr) qor::memory::FreeTo(Allocator(), p);
}
}  // namespace

EntityStateMachineFactory& EntityStateMachineFactory::Instance() {
  static EntityStateMachineFactory factory;
  return factory;
}

EntityStateMachine* EntityStateMachineFactory::Create(EntityUpdatableComponentManager* manager, Condition condition,
                                                      Action action) {
  return qor::memory::New<EntityStateMachine>(Allocator(), manager, condition, action);
}

void EntityStateMachineFactory::Destroy(EntityUpdatableComponent* component) {
  if (component != nullptr) qor::memory::Delete(Allocator(), static_cast<EntityStateMachine*>(component));
}

// ---- players ----

EntityStateMachine::StatePlayer::StatePlayer(EntityStateMachine* machine, uint32_t player_id)
    : owner(machine), id(player_id) {}

EntityStateMachine::StatePlayer::~StatePlayer() {
  FreeArray(stack_);
  FreeArray(exit_list_);
  FreeArray(path_);
  FreeArray(tried_targets_);
  FreeArray(evaluated_levels_);
}

void EntityStateMachine::StatePlayer::Load(const void* data, uint64_t size) {
  if (stack_ != nullptr || !image_.Load(data, size)) return;
  capacity_ = 2 * image_.depth();
  stack_ = AllocateZeroed<Level>(capacity_);
  exit_list_ = AllocateZeroed<const uint8_t*>(capacity_);
  path_ = AllocateZeroed<int32_t>(capacity_);
  for (uint32_t i = 0; i < capacity_; ++i) path_[i] = -1;
  tried_words_ = (image_.state_count() + 31) / 32;
  if (tried_words_ == 0) tried_words_ = 1;
  evaluated_words_ = (capacity_ + 31) / 32;
  if (evaluated_words_ == 0) evaluated_words_ = 1;
  tried_targets_ = AllocateZeroed<uint32_t>(tried_words_);
  evaluated_levels_ = AllocateZeroed<uint32_t>(evaluated_words_);
}

int32_t EntityStateMachine::StatePlayer::FindStateIndex(uint32_t state_id) const { return image_.FindIndex(state_id); }

int32_t EntityStateMachine::StatePlayer::CurrentStateIndex() const {
  return top_ < 0 ? -1 : OwnIndex(stack_[top_].source);
}

uint32_t EntityStateMachine::StatePlayer::CurrentStateId() const { return top_ < 0 ? 0 : StateId(stack_[top_].source); }

void EntityStateMachine::StatePlayer::RunActions(const uint8_t* record, bool enter) {
  const uint8_t* action = enter ? EnterActions(record) : ExitActions(record);
  uint64_t left = enter ? EnterSize(record) : ExitSize(record);
  owner->active_state_id = StateId(record);
  while (left >= kEstmActionHead && ActionArgument(action) >= 0) {
    const uint64_t step = kEstmActionHead + ActionDataSize(action);
    if (owner->execute_action != nullptr) {
      owner->active_action_size = ActionDataSize(action);
      owner->execute_action(owner->owner, image_.Argument(static_cast<uint32_t>(ActionArgument(action))),
                            ActionHash(action), action + kEstmActionHead);
      owner->active_action_size = 0;
    }
    left -= step;
    action += step;
  }
  owner->active_state_id = 0;
}

void EntityStateMachine::StatePlayer::PopLevel() {
  Level& level = stack_[top_];
  // Only levels entered before this step can be queued, so the list never exceeds the
  // stack's capacity.
  if (level.entered != 0 && exit_count_ < capacity_) exit_list_[exit_count_++] = level.effective;
  level = {};
  --top_;
}

void EntityStateMachine::StatePlayer::PopAll() {
  while (top_ >= 0) PopLevel();
}

void EntityStateMachine::StatePlayer::RunPendingExits() {
  for (uint32_t i = 0; i < exit_count_; ++i) RunActions(exit_list_[i], false);
  exit_count_ = 0;
}

void EntityStateMachine::StatePlayer::ExitAll() {
  if (stack_ == nullptr) return;
  exit_count_ = 0;
  PopAll();
  RunPendingExits();
}

bool EntityStateMachine::StatePlayer::IsAncestor(uint32_t ancestor_index, uint32_t index) const {
  const uint8_t* record = image_.Record(index);
  // Chains were checked at load to reach an outermost state.
  while (record != nullptr && ParentId(record) != 0) {
    const uint32_t parent = ParentIndex(record);
    if (parent == ancestor_index) return true;
    record = image_.Record(parent);
  }
  return false;
}

bool EntityStateMachine::StatePlayer::PushStates(int32_t k) {
  for (int32_t i = k; i >= 0; --i) {
    if (path_[i] < 0 || top_ >= static_cast<int32_t>(capacity_) - 1) return false;
    const uint8_t* record = image_.Record(static_cast<uint32_t>(path_[i]));
    const uint8_t* effective = record;
    if (i == 0) {
      const int32_t paired = image_.OverrideTarget(StateId(record));
      if (paired >= 0) effective = image_.Record(static_cast<uint32_t>(paired));
      if (owner->override_state != nullptr) {
        const uint32_t replaced = owner->override_state(owner->owner, StateId(record));
        const int32_t index = replaced != 0 && replaced != StateId(record) ? image_.FindIndex(replaced) : -1;
        if (index >= 0) effective = image_.Record(static_cast<uint32_t>(index));
      }
    }
    ++top_;
    ClearBit(evaluated_levels_, static_cast<uint32_t>(top_));
    const uint32_t transitions = TransitionCount(effective);
    const uint16_t effective_index = OwnIndex(effective);
    stack_[top_] = {effective,
                    record,
                    transitions != 0 ? Transitions(effective) : nullptr,
                    0,
                    static_cast<uint8_t>(transitions != 0 && image_.NeedsPriorityScan(effective_index)),
                    effective_index,
                    transitions};
  }
  return true;
}

bool EntityStateMachine::StatePlayer::Transition(const uint8_t* target, uint8_t mode, uint8_t flags) {
  const uint8_t kind = flags & 15;
  const uint32_t current = CurrentStateId();
  if (target == nullptr) {
    PopAll();
    return true;
  }
  const int32_t target_index = OwnIndex(target);
  if (kind == 5 && top_ >= 0 && StateId(target) == current) {
    PopLevel();
    path_[0] = target_index;
    return PushStates(0);
  }
  if (kind != 5 && kind != 6 && top_ >= 0 && StateId(target) == current) return false;
  if (kind != 6) {
    const bool child_of_current = ParentId(target) == current && top_ >= 0;
    if (child_of_current && top_ >= static_cast<int32_t>(capacity_) - 1) return false;
    if (child_of_current || mode == 1) {
      path_[0] = target_index;
      return PushStates(0);
    }
  }
  // The path from the target out to its outermost state.
  uint32_t length = 0;
  for (const uint8_t* record = target;; record = image_.Record(ParentIndex(record))) {
    if (length == capacity_) return false;  // deeper than the stack can hold
    path_[length++] = OwnIndex(record);
    if (ParentId(record) == 0) break;
  }
  for (uint32_t j = length; j < capacity_; ++j) path_[j] = -1;
  if (kind != 6) {
    for (uint32_t j = 1; j < length; ++j) {
      for (int32_t level = top_; level >= 0; --level) {
        if (OwnIndex(stack_[level].source) == static_cast<uint32_t>(path_[j])) {
          while (top_ > level) PopLevel();
          return PushStates(static_cast<int32_t>(j) - 1);
        }
      }
    }
  }
  PopAll();
  return PushStates(static_cast<int32_t>(length) - 1);
}

[[gnu::always_inline]] inline bool EntityStateMachine::StatePlayer::WalkConditions(uint32_t state_id,
                                                                                   const uint8_t* condition,
                                                                                   uint32_t count, uint32_t depth,
                                                                                   uint32_t& bits) {
  EntityStateMachine& m = *owner;
  ConditionCache& cache = m.condition_cache;
  const uint8_t* const arguments = image_.argument_table();
  for (; count != 0; --count, condition = NextCondition(condition)) {
    const int8_t argument_index = ConditionArgument(condition);
    if (argument_index < 0) continue;
    const uint32_t hash = ConditionHash(condition);
    const uint32_t argument = ConditionArgumentValue(condition);
    // Valid entries hold distinct hashes, so at most one bit is set.
    const uint32_t hits = MatchHash(cache.hash, hash) & bits;
    bool evaluate = true;
    if (hits == 0) {
      // A new front entry; the least recently used one (the last) drops out.
      PushFront(cache.hash, hash);
      PushFront(cache.argument, argument);
      bits = ((bits << 1) & 0xEEu) | 1u;
    } else {
      const uint32_t position = static_cast<uint32_t>(__builtin_ctz(hits));
      if (position != 0) bits = MoveToFront(cache, position, bits);
      evaluate = cache.argument[0] != argument;
      cache.argument[0] = argument;
    }
    if (evaluate) {
      m.active_state_id = state_id;
      ++m.condition_calls;
      const bool passed = m.evaluate_condition != nullptr &&
                          m.evaluate_condition(m.owner, LoadU32(arguments + 4 * static_cast<uint32_t>(argument_index)),
                                               hash, condition + kEstmConditionHead, ConditionDataSize(condition));
      m.active_state_id = 0;
      bits = passed ? (bits | 0x10u) : (bits & ~0x10u);
    }
    if ((bits & 0x10u) != 0) continue;
    const uint32_t alternatives = AlternativeCount(condition);
    if (alternatives == 0 || depth + 1 > kEstmMaxAlternativeDepth) return false;
    cache.bits = static_cast<uint8_t>(bits);
    const bool passed = EvaluateConditions(state_id, Alternatives(condition), alternatives, depth + 1);
    bits = cache.bits;
    if (!passed) return false;
  }
  return true;
}

bool EntityStateMachine::StatePlayer::EvaluateConditions(uint32_t state_id, const uint8_t* conditions, uint32_t count,
                                                         uint32_t depth) {
  uint32_t bits = owner->condition_cache.bits;
  const bool passed = WalkConditions(state_id, conditions, count, depth, bits);
  owner->condition_cache.bits = static_cast<uint8_t>(bits);
  return passed;
}

const uint8_t* EntityStateMachine::StatePlayer::FindTransition(const Level& level, bool own_level, bool just_entered,
                                                               bool priority) {
  const uint8_t* transition = level.transitions;
  const uint32_t count = level.transition_count;
  const uint32_t owning_index = level.effective_index;
  const uint32_t owning_id = StateId(level.effective);
  // Ids are unique, so the innermost state is recognised by its index.
  const uint32_t innermost = OwnIndex(stack_[top_].source);
  uint32_t* const tried = tried_targets_;
  const uint8_t skip_rule = just_entered ? kNotWhenEntered : kOnlyWhenEntered;
  // The ancestor rule concerns transitions of enclosing states only.
  const uint8_t ancestor_rule = own_level ? 0 : (just_entered ? kAncestor | kAncestorWhenEntered : kAncestor);
  // The cache's bits stay in a local across the callbacks, which never see the cache.
  uint32_t bits = owner->condition_cache.bits;
  uint32_t t = 0;
  for (; t < count; ++t, transition = NextTransition(transition)) {
    const uint32_t target = TransitionTarget(transition);
    if (TestBit(tried, target)) continue;
    const uint8_t flags = TransitionFlags(transition);
    if (flags == 0) {
      SetBit(tried, target);
      continue;
    }
    if (((flags & 0x10) != 0) != priority) continue;
    SetBit(tried, target);
    const uint8_t rule = kKindRules[flags & 15];
    if ((rule & skip_rule) != 0 || ((rule & kSkipInnermost) != 0 && target == innermost)) continue;
    if ((rule & ancestor_rule) != 0 && IsAncestor(owning_index, target)) continue;
    const uint32_t conditions = ConditionCount(transition);
    if (conditions == 0) break;
    if (WalkConditions(owning_id, transition + kEstmTransitionHead, conditions, 0, bits)) break;
  }
  owner->condition_cache.bits = static_cast<uint8_t>(bits);
  return t < count ? transition : nullptr;
}

EntityStateMachine::StatePlayer::Found EntityStateMachine::StatePlayer::EvaluateTransitions() {
  // Invalid entries are never compared, so clearing the valid bits empties the cache.
  owner->condition_cache.bits = 0;
  owner->cache_order = 0x3210;
  for (uint32_t w = 0; w < tried_words_; ++w) tried_targets_[w] = 0;
  const uint8_t* found = nullptr;
  if (changed_ == 0) {
    // Levels without disabled or priority transitions have nothing for this scan.
    for (int32_t level = top_; level >= 0 && found == nullptr; --level) {
      if (stack_[level].priority_scan != 0) found = FindTransition(stack_[level], level == top_, false, true);
    }
  }
  for (int32_t level = top_; level >= 0 && found == nullptr; --level) {
    if (stack_[level].transitions == nullptr) continue;
    bool just_entered = false;
    if (changed_ != 0) {
      if (TestBit(evaluated_levels_, static_cast<uint32_t>(level))) continue;
      SetBit(evaluated_levels_, static_cast<uint32_t>(level));
      just_entered = true;
    }
    found = FindTransition(stack_[level], level == top_, just_entered, false);
  }
  Found result;
  if (found == nullptr) return result;
  result.found = true;
  result.taken = Transition(image_.Record(TransitionTarget(found)), TransitionMode(found), TransitionFlags(found));
  if (result.taken) changed_ = 1;
  return result;
}

bool EntityStateMachine::StatePlayer::Step(float step, uint32_t start_id, bool restart, bool reenter) {
  if (stack_ == nullptr) return false;
  exit_count_ = 0;
  changed_ = 0;
  if (start_id != 0) {
    const int32_t index = image_.FindIndex(start_id);
    const uint8_t kind = restart ? 6 : (reenter ? 5 : 1);
    if (Transition(index >= 0 ? image_.Record(static_cast<uint32_t>(index)) : nullptr, 0, kind)) changed_ = 1;
  }
  if (top_ >= 0) {
    time_ += step;
    // A found transition that cannot be taken ends the step; chains (and cycles) of
    // transitions stop after twice the state count.
    const uint32_t limit = 2 * image_.state_count();
    for (uint32_t taken = 0; taken < limit; ++taken) {
      const Found found = EvaluateTransitions();
      if (!found.found || !found.taken) break;
    }
  }
  if (changed_ != 0) {
    RunPendingExits();
    for (int32_t level = 0; level <= top_; ++level) {
      if (stack_[level].entered != 0) continue;
      stack_[level].entered = 1;
      if (EnterSize(stack_[level].effective) != 0) RunActions(stack_[level].effective, true);
    }
    time_ = 0.0f;
  }
  return changed_ != 0;
}

// ---- component ----

EntityStateMachine::EntityStateMachine(EntityUpdatableComponentManager* machine_manager, Condition condition,
                                       Action action)
    : EntityUpdatableComponent("core::EntityStateMachine", machine_manager),
      behavior_task(this),
      evaluate_condition(condition),
      execute_action(action) {
  if (ParallelGroupTask* group = behavior_group()) group->AddTask(&behavior_task, true);
}

EntityStateMachine::~EntityStateMachine() {
  if (ParallelGroupTask* group = behavior_group()) group->RemoveTask(&behavior_task);
  while (StatePlayer* player = players) {
    players = player->next;
    qor::memory::Delete(Allocator(), player);
  }
  current_player = requested_player = nullptr;
}

ParallelGroupTask* EntityStateMachine::behavior_group() const {
  auto* machines = dynamic_cast<EntityStateMachineManager*>(manager);
  return machines != nullptr ? &machines->behavior_group : nullptr;
}

void EntityStateMachine::OnAttach(Entity* entity) {
  owner = entity;
  if (entity == nullptr) return;
  entity->ResumeIfNotSuspended(this);
  SetUpdateMask(entity->update_mask);
}

void EntityStateMachine::OnDetach() {
  Suspend();
  SetUpdateMask(0);
  owner = nullptr;
}

void EntityStateMachine::SetUpdateMask(uint64_t mask) {
  update_task.requirement_mask = mask;
  behavior_task.requirement_mask = mask;
}

void EntityStateMachine::OnLeaveGroup() {
  if (ParallelGroupTask* group = behavior_group()) group->SuspendTask(&behavior_task);
}

void EntityStateMachine::OnJoinGroup() {
  if (ParallelGroupTask* group = behavior_group()) group->ResumeTask(&behavior_task);
}

void EntityStateMachine::Update(uint64_t) {
  if (owner == nullptr) return;
  EntitySystem* system = EntitySystem::Get();
  const float step =
      owner->GetTimeScale() * (system != nullptr ? system->time_scale() : 1.0f);
  frame_step_ = step;
  const uint32_t old_id = current_player != nullptr ? current_player->CurrentStateId() : 0;
  if (on_update != nullptr) on_update(owner, step * kFrameSeconds, old_id, 0);
  if (switch_pending != 0) {
    if (current_player != nullptr) current_player->ExitAll();
    current_player = requested_player;
    requested_player = nullptr;
    switch_pending = 0;
  }
  if (current_player == nullptr) return;
  const bool changed = current_player->Step(step, requested_start, restart_request != 0, reenter_request != 0);
  if (changed && on_state_changed != nullptr) on_state_changed(owner, current_player->CurrentStateId(), old_id);
  requested_start = 0;
  if (current_player->top() >= 0 && is_behavior_ready != nullptr && next_behavior != 0) {
    if (current_behavior != 0) {
      if (on_behavior_exit != nullptr) on_behavior_exit(owner);
      current_behavior = 0;
    }
    current_behavior = next_behavior;
    behavior_starting = 1;
    behavior_hold = 0;
    next_behavior = 0;
    if (on_behavior_enter != nullptr) on_behavior_enter(owner);
  }
}

void EntityStateMachine::BehaviorStep() {
  if (owner == nullptr || current_player == nullptr || current_player->top() < 0) return;
  if (is_behavior_ready != nullptr && current_behavior != 0 && behavior_starting != 0 && behavior_hold == 0 &&
      is_behavior_ready(owner)) {
    behavior_starting = 0;
  }
  if (on_update != nullptr) on_update(owner, frame_step_ * kFrameSeconds, current_player->CurrentStateId(), 1);
}

EntityStateMachine::StatePlayer* EntityStateMachine::FindPlayer(uint32_t player_id) const {
  for (StatePlayer* player = players; player != nullptr; player = player->next) {
    if (player->id == player_id) return player;
  }
  return nullptr;
}

void EntityStateMachine::AddState(uint32_t player_id, const void* image, uint64_t size) {
  if (FindPlayer(player_id) != nullptr) return;
  StatePlayer* player = qor::memory::New<StatePlayer>(Allocator(), this, player_id);
  if (player == nullptr) return;
  player->Load(image, size);
  StatePlayer** tail = &players;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = player;
}

bool EntityStateMachine::RemoveState(uint32_t player_id) {
  StatePlayer** link = &players;
  while (*link != nullptr && (*link)->id != player_id) link = &(*link)->next;
  StatePlayer* player = *link;
  if (player == nullptr) return false;
  if (player == current_player) current_player = nullptr;
  if (player == requested_player) {
    // The switch must not reach the destroyed player.
    requested_player = nullptr;
    switch_pending = 0;
  }
  *link = player->next;
  qor::memory::Delete(Allocator(), player);
  return true;
}

bool EntityStateMachine::RequestState(uint32_t player_id, uint32_t start_state_id) {
  if (current_player != nullptr && current_player->id == player_id) return false;
  StatePlayer* player = FindPlayer(player_id);
  if (player == nullptr) return false;
  requested_player = player;
  requested_start = start_state_id != 0 ? start_state_id : player->image().initial_state();
  restart_request = reenter_request = 0;
  switch_pending = 1;
  return true;
}

bool EntityStateMachine::StateHasKey(uint32_t player_id, uint32_t state_id) const {
  const StatePlayer* player = FindPlayer(player_id);
  return player != nullptr && player->FindStateIndex(state_id) >= 0;
}

}  // namespace core
