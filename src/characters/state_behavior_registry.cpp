#include "characters/state_behavior_registry.h"

#include <vector>

#include "characters/character.h"
#include "characters/state_behavior_component.h"
#include "runtime/async/critical_section.h"

namespace app::actor {

namespace {
struct TypeEntry {
  uint32_t hash;
  StateBehaviorFactory factory;
};
struct RecordEntry {
  uint32_t hash;
  uint32_t minimum_size;
  CharacterRecordHandler handler;
};
struct Registry {
  qor::async::CriticalSection lock{4000};
  std::vector<TypeEntry> types;
  std::vector<RecordEntry> records;
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
}  // namespace

bool RegisterStateBehaviorType(uint32_t type_hash, StateBehaviorFactory factory) {
  if (factory == nullptr) return false;
  Registry& r = TheRegistry();
  qor::async::ScopedCriticalSection hold(r.lock);
  for (const TypeEntry& e : r.types)
    if (e.hash == type_hash) return false;
  r.types.push_back({type_hash, factory});
  return true;
}

bool RegisterCharacterRecordHandler(uint32_t record_hash, uint32_t minimum_size, CharacterRecordHandler handler) {
  if (handler == nullptr) return false;
  Registry& r = TheRegistry();
  qor::async::ScopedCriticalSection hold(r.lock);
  for (const RecordEntry& e : r.records)
    if (e.hash == record_hash) return false;
  r.records.push_back({record_hash, minimum_size, handler});
  return true;
}

void ClearStateBehaviorRegistry() {
  Registry& r = TheRegistry();
  qor::async::ScopedCriticalSection hold(r.lock);
  r.types.clear();
  r.records.clear();
}

bool IsStateBehaviorTypeRegistered(uint32_t type_hash) {
  Registry& r = TheRegistry();
  qor::async::ScopedCriticalSection hold(r.lock);
  for (const TypeEntry& e : r.types)
    if (e.hash == type_hash) return true;
  return false;
}

bool CreateStateBehaviorComponent(Character* character, const void* record, uint32_t size) {
  // A record too short for its type hash names nothing.
  if (character == nullptr || record == nullptr || size < 4 || character->state_behavior() != nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(record);
  const uint32_t type = LoadU32(bytes);
  StateBehaviorFactory factory = nullptr;
  {
    Registry& r = TheRegistry();
    qor::async::ScopedCriticalSection hold(r.lock);
    for (const TypeEntry& e : r.types)
      if (e.hash == type) factory = e.factory;
  }
  if (factory == nullptr) return false;
  CharacterComponentForStateBehavior* component = factory(character, bytes + 4, size - 4);
  if (component == nullptr) return false;
  if (!character->SetStateBehaviorComponent(component)) {
    delete component;
    return false;
  }
  return true;
}

bool ApplyCharacterRecord(Character* character, uint32_t record_hash, const void* payload, uint32_t size) {
  if (character == nullptr) return false;
  CharacterRecordHandler handler = nullptr;
  {
    Registry& r = TheRegistry();
    qor::async::ScopedCriticalSection hold(r.lock);
    for (const RecordEntry& e : r.records) {
      if (e.hash != record_hash) continue;
      // Records shorter than their fields are ignored rather than read past.
      if (payload != nullptr && size >= e.minimum_size) handler = e.handler;
      break;
    }
  }
  if (handler == nullptr) return false;
  handler(character, static_cast<const uint8_t*>(payload), size);
  return true;
}

}  // namespace app::actor
