#include "script/system/system_script_host.h"

#include <atomic>
#include <cstring>

#include "engine/assets/data_path.h"
#include "script/event/script_links.h"
#include "script/ui/script_text_pointers.h"
#include "control/manager/character_ability_manager.h"
#include "script/ui/ui_manager.h"
#include "world/action/action_world.h"

namespace app::system {

namespace {
std::atomic<SystemScriptHost*> g_host{nullptr};
SystemScriptHost g_neutral_host;
}  // namespace

void SystemScriptHost::LearnAbility(uint32_t ability_id) {
  if (game::action::CharacterAbilityManager* abilities = ability_manager()) abilities->LearnAbility(ability_id);
}

void SetSystemScriptHost(SystemScriptHost* host) { g_host.store(host, std::memory_order_release); }

SystemScriptHost* GetSystemScriptHost() {
  SystemScriptHost* host = g_host.load(std::memory_order_acquire);
  return host != nullptr ? host : &g_neutral_host;
}

Database* ScriptDatabase() { return UIManager::CurrentDatabase(); }

namespace {
constexpr char16_t kEmptyText[] = u"";
uint64_t Value(const char16_t* text) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)); }
}  // namespace

uint64_t MessageTextValue(uint32_t id) {
  ScriptEngineLink* link = GetScriptEngineLink();
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  const char16_t* text = zk::FindMessageText(tables, id);
  NoteMessageText(tables.system, text);
  return Value(text);
}

uint64_t EmptyTextValue() {
  NoteMessageText(nullptr, kEmptyText);
  return Value(kEmptyText);
}

void StoreText(void* out, uint64_t value) { std::memcpy(out, &value, sizeof value); }

game::action::ActionWorld* CurrentActionWorld() {
  EngineLink* link = GetEngineLink();
  GameWorld* world = link != nullptr ? link->current_world() : nullptr;
  // The action world carries no type tag of its own, so its class is asked.
  return dynamic_cast<game::action::ActionWorld*>(world);
}

}  // namespace app::system
