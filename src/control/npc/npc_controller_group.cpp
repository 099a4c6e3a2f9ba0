#include "control/npc/npc_controller_group.h"

#include "characters/character.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_controller.h"
#include "entity/core/entity_operations.h"

namespace app::game::action {

NonPlayableCharacterControllerGroup::NonPlayableCharacterControllerGroup(uint8_t token_limit)
    : token_limit_(token_limit) {}

void NonPlayableCharacterControllerGroup::AddMember(NonPlayableCharacterController* controller) {
  qor::async::ScopedCriticalSection hold(lock_);
  ControllerListNode* n = &controller->group_node;
  n->prev = tail_;
  n->next = nullptr;
  if (tail_ != nullptr) tail_->next = n;
  else head_ = n;
  tail_ = n;
}

void NonPlayableCharacterControllerGroup::RemoveMember(NonPlayableCharacterController* controller) {
  qor::async::ScopedCriticalSection hold(lock_);
  ControllerListNode* n = &controller->group_node;
  if (n->prev == nullptr && n->next == nullptr && head_ != n) return;  // not a member
  if (n->prev != nullptr) n->prev->next = n->next;
  else head_ = n->next;
  if (n->next != nullptr) n->next->prev = n->prev;
  else tail_ = n->prev;
  n->prev = n->next = nullptr;
}

uint32_t NonPlayableCharacterControllerGroup::member_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (const ControllerListNode* p = head_; p != nullptr; p = p->next) ++n;
  return n;
}

bool NonPlayableCharacterControllerGroup::TakeToken() {
  uint32_t expected = 0;
  while (!token_lock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
  const bool taken = tokens_in_use_ < token_limit_;
  if (taken) ++tokens_in_use_;
  token_lock_.store(0, std::memory_order_release);
  return taken;
}

void NonPlayableCharacterControllerGroup::ReturnToken() {
  uint32_t expected = 0;
  while (!token_lock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
  if (tokens_in_use_ > 0) --tokens_in_use_;
  token_lock_.store(0, std::memory_order_release);
}

void NonPlayableCharacterControllerGroup::Update(bool hold) {
  const uint32_t previous = state_;
  uint32_t state = kStateCalm;
  // Destroy requests unlink members from any thread: the walk holds the member lock
  // (the missions are told after it is left).
  lock_.Enter();
  for (ControllerListNode* p = head_; p != nullptr; p = p->next) {
    NonPlayableCharacterController* m = p->controller;
    if (m == nullptr) continue;
    if (hold) m->flags_a |= NonPlayableCharacterController::kAHold;
    else m->flags_a &= ~NonPlayableCharacterController::kAHold;
    m->hold_id = hold_id;
    if (state == kStateFighting) continue;
    const bool fighting_mode = m->IsInPursuit();
    const bool searching_mode = m->mode == kModeSearch || m->mode == kModeReturn;
    if (m->alert > 0.0f && fighting_mode) {
      state = kStateFighting;
      fighter_profile = m->character()->profile_id;
      fighter_actor_id = m->self_id;
    } else if ((m->alert > 0.0f && searching_mode) || (m->alert == 0.0f && fighting_mode)) {
      state = kStateSearching;
    }
  }
  lock_.Leave();
  if (previous != kStateFighting && state == kStateFighting && discovery_code != 0) {
    if (ControlWorldHooks* hooks = GetControlWorldHooks()) hooks->OnGroupDiscovered(discovery_code);
  }
  state_ = state;
  if (state == kStateCalm && previous != kStateCalm) hold_id = 0;
}

}  // namespace app::game::action
