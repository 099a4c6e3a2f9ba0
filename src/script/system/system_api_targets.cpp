#include "script/system/system_api_targets.h"

#include <cstring>

#include "engine/assets/data_path.h"
#include "script/event/script_links.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/ui_manager.h"
#include "world/action/action_world.h"

namespace app::system {

Database* ScriptDatabase() { return UIManager::CurrentDatabase(); }

GameSoundController* ScriptSoundController() {
  ScriptEngineLink* link = GetScriptEngineLink();
  return link != nullptr ? link->sound_controller() : nullptr;
}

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
