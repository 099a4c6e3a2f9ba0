#include "characters/state_behavior_component.h"

#include <atomic>

#include "characters/character.h"

namespace app::actor {

const zk::TypeTag CharacterComponentForStateBehavior::kTypeTag{"app::actor::CharacterComponentForStateBehavior"};

namespace {
std::atomic<const CharacterComponentForStateBehavior::PlainBehavior*> g_plain{nullptr};
std::atomic<uint32_t> g_plain_count{0};
std::atomic<PlainConditionHandler> g_plain_conditions{nullptr};
std::atomic<PlainEventHandler> g_plain_events{nullptr};
}  // namespace

void SetPlainBehaviorHandlers(PlainConditionHandler conditions, PlainEventHandler events) {
  g_plain_conditions.store(conditions, std::memory_order_release);
  g_plain_events.store(events, std::memory_order_release);
}

void SetPlainBehaviorTable(const CharacterComponentForStateBehavior::PlainBehavior* table, uint32_t count) {
  g_plain_count.store(0, std::memory_order_release);
  g_plain.store(count != 0 ? table : nullptr, std::memory_order_release);
  g_plain_count.store(table != nullptr ? count : 0, std::memory_order_release);
}

CharacterComponentForStateBehavior::CharacterComponentForStateBehavior(Character* owner_character)
    : CharacterComponent(kRoleKey), owner_(owner_character) {
  owner = owner_character;
}

void CharacterComponentForStateBehavior::ResetBehaviorWorks() {
  primary_work = nullptr;
  character_work = nullptr;
}

bool CharacterComponentForStateBehavior::BeginBehavior(uint32_t key) {
  const PlainBehavior* table = g_plain.load(std::memory_order_acquire);
  const uint32_t count = g_plain_count.load(std::memory_order_acquire);
  if (table == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (table[i].key != key) continue;
    if (table[i].enter != nullptr) table[i].enter(this, table[i].flag);
    return true;
  }
  return false;
}

void CharacterComponentForStateBehavior::UnmarkBehaviorWorks() {
  keep_primary_work = 0;
  keep_character_work = 0;
}

void CharacterComponentForStateBehavior::ReleaseUnmarkedWorks(bool) {
  if (keep_primary_work == 0) primary_work = nullptr;
  if (keep_character_work == 0) character_work = nullptr;
}

bool CharacterComponentForStateBehavior::QueryBehaviorCondition(uint32_t category, uint32_t name, const void* data,
                                                                uint32_t size, bool* result) {
  const PlainConditionHandler handler = g_plain_conditions.load(std::memory_order_acquire);
  return handler != nullptr && handler(this, category, name, data, size, result);
}
bool CharacterComponentForStateBehavior::ExecuteBehaviorCommand(uint32_t, uint32_t, const void*) { return false; }
bool CharacterComponentForStateBehavior::HandleBehaviorEvent(uint32_t category, uint32_t name, const void* data,
                                                             uint32_t size, uint32_t layer) {
  const PlainEventHandler handler = g_plain_events.load(std::memory_order_acquire);
  return handler != nullptr && handler(this, category, name, data, size, layer);
}

void CharacterComponentForStateBehavior::LeaveBehavior(float) {
  if (needs_reset == 0) return;
  ResetBehaviorWorks();
  needs_reset = 0;
}

bool CharacterComponentForStateBehavior::UpdateBehavior(float step) {
  return update_function != nullptr && update_function(this, step);
}

void CharacterComponentForStateBehavior::EndBehavior() {
  if (exit_function != nullptr) exit_function(this);
  update_function = nullptr;
  exit_function = nullptr;
  needs_reset = 1;
}

void CharacterComponentForStateBehavior::EnterState(uint32_t key) {
  UnmarkBehaviorWorks();
  ReleaseUnmarkedWorks(BeginBehavior(key));
  needs_reset = 0;
}

CharacterComponentForStateBehavior* GetStateBehaviorComponent(const Actor* actor) {
  if (actor == nullptr) return nullptr;
  ActorComponent* c = actor->GetComponent(CharacterComponentForStateBehavior::kRoleKey);
  return c != nullptr && c->IsA(&CharacterComponentForStateBehavior::kTypeTag)
             ? static_cast<CharacterComponentForStateBehavior*>(c)
             : nullptr;
}

}  // namespace app::actor
